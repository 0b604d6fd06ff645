#include "TelegramCaseName.h"
#include "support/telegram/TdlibRequestShape.h"
#include "telegram/TelegramMessageConverter.h"
#include "telegram/TelegramSession.h"
#include "telegram/TelegramSessionHelpers.h"

#include <functional>

namespace {

struct Captured {
  QString type;
  QJsonObject fields;
};

// One request as the session's helper operations build it, captured through the request sender.
struct ShapeCase {
  const char *name;
  std::function<void(TelegramSession &)> operation;
};

void PrintTo(const ShapeCase &c, std::ostream *out) {
  *out << c.name;
}

QJsonObject senderMessage(qint64 userID) {
  return QJsonObject{{u"@type"_qs, u"message"_qs},
                     {u"id"_qs, 1},
                     {u"sender_id"_qs, QJsonObject{{u"@type"_qs, u"messageSenderUser"_qs},
                                                   {u"user_id"_qs, userID}}}};
}

class TelegramHelperRequestShape : public testing::TestWithParam<ShapeCase> {};

TEST_P(TelegramHelperRequestShape, FitsTdlib) {
  QList<Captured> sent;
  TelegramSession session([&sent](const QString &type, const QJsonObject &fields) {
    sent.append({type, fields});
  });
  GetParam().operation(session);
  ASSERT_EQ(sent.size(), 1);
  EXPECT_TRUE(fitsTdlib(sent[0].type, sent[0].fields));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, TelegramHelperRequestShape,
    testing::Values(
        ShapeCase{"downloadFile", [](TelegramSession &s) { s.helpers().downloadFile(31); }},
        ShapeCase{"getUser",
                  [](TelegramSession &s) { s.helpers().requestMissingUsers({senderMessage(9)}); }},
        ShapeCase{
            "downloadFileOfAMessageSticker",
            [](TelegramSession &s) {
              s.messageConverter().makeMessage(QJsonObject{
                  {u"@type"_qs, u"message"_qs},
                  {u"id"_qs, 2},
                  {u"chat_id"_qs, 5},
                  {u"content"_qs,
                   QJsonObject{{u"@type"_qs, u"messageSticker"_qs},
                               {u"sticker"_qs,
                                QJsonObject{{u"@type"_qs, u"sticker"_qs},
                                            {u"sticker"_qs, QJsonObject{{u"@type"_qs, u"file"_qs},
                                                                        {u"id"_qs, 8},
                                                                        {u"size"_qs, 4000}}}}}}}});
            }}),
    conversiontest::CaseName());

} // namespace
