#include "TelegramCaseName.h"
#include "support/telegram/TdlibRequestShape.h"
#include "telegram/TelegramHistory.h"
#include "telegram/TelegramSession.h"

#include <QJsonArray>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr qint64 shapeChat = -1001234;
const QString shapeChatKey = QStringLiteral("-1001234");

struct HistoryCaptured {
  QString type;
  QJsonObject fields;
};

// One request as the history builds it, captured through the session's request sender.
struct HistoryShapeCase {
  const char *name;
  const char *type;
  std::function<void(TelegramHistory &)> operation;
};

void PrintTo(const HistoryShapeCase &c, std::ostream *out) {
  *out << c.name;
}

// A message of the chat answering message 12, which is not stored.
QJsonObject replyingMessage() {
  return {{"@type", "message"},
          {"id", 4098},
          {"chat_id", shapeChat},
          {"sender_id", QJsonObject{{"@type", "messageSenderChat"}, {"chat_id", shapeChat}}},
          {"is_outgoing", false},
          {"date", 1700000000},
          {"content", QJsonObject{{"@type", "messageText"},
                                  {"text", QJsonObject{{"@type", "formattedText"},
                                                       {"text", "quoted"},
                                                       {"entities", QJsonArray{}}}}}},
          {"reply_to", QJsonObject{{"@type", "messageReplyToMessage"},
                                   {"chat_id", shapeChat},
                                   {"message_id", 12}}}};
}

class TelegramHistoryRequestShape : public testing::TestWithParam<HistoryShapeCase> {};

TEST_P(TelegramHistoryRequestShape, FitsTdlib) {
  QList<HistoryCaptured> sent;
  TelegramSession session([&sent](const QString &type, const QJsonObject &fields) {
    sent.append({type, fields});
  });
  GetParam().operation(session.history());
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].type, QLatin1String(GetParam().type));
  EXPECT_TRUE(fitsTdlib(sent[0].type, sent[0].fields));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, TelegramHistoryRequestShape,
    testing::Values(
        HistoryShapeCase{"newestPage", "getChatHistory",
                         [](TelegramHistory &h) { h.loadMessages(shapeChatKey); }},
        HistoryShapeCase{"nextPage", "getChatHistory",
                         [](TelegramHistory &h) { h.requestInitialHistory(shapeChat, 4096); }},
        HistoryShapeCase{
            "olderPage", "getChatHistory",
            [](TelegramHistory &h) { h.loadOlderMessages(shapeChatKey, QStringLiteral("4096")); }},
        HistoryShapeCase{"readReport", "viewMessages",
                         [](TelegramHistory &h) {
                           Message incoming;
                           incoming.id = QStringLiteral("4097");
                           h.markMessagesRead({incoming}, shapeChatKey);
                         }},
        HistoryShapeCase{"repliedMessage", "getRepliedMessage",
                         [](TelegramHistory &h) { h.requestReplyTargets({replyingMessage()}); }}),
    conversiontest::CaseName());

} // namespace
