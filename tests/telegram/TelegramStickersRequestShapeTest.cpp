/*
 * Runs sticker operations on a session whose sender records the requests, then holds every
 * recorded request against TDLib's shape and the sequence of types against the expected one. The
 * cases cover both kinds of search, a load from all sources and the fetch of a whole set.
 */
#include "TelegramCaseName.h"
#include "support/telegram/TdlibRequestShape.h"
#include "telegram/TelegramSession.h"
#include "telegram/TelegramStickers.h"

#include <QJsonArray>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct StickerShapeRequest {
  QString type;
  QJsonObject fields;
};

// The requests one sticker operation builds, captured through the session's request sender.
struct StickerShapeCase {
  const char *name;
  // In sending order, as the comparison is between whole lists.
  QStringList types;
  std::function<void(TelegramStickers &)> operation;
};

void PrintTo(const StickerShapeCase &c, std::ostream *out) {
  *out << c.name;
}

// A set as "stickerSets" lists it, its id written as text the way TDLib writes 64-bit ids.
QJsonObject shapeStickerSet() {
  return {{"@type", "stickerSetInfo"},
          {"id", "1234567890123"},
          {"title", "Cats"},
          {"name", "cats"},
          {"covers", QJsonArray{}}};
}

class TelegramStickersRequestShape : public testing::TestWithParam<StickerShapeCase> {};

TEST_P(TelegramStickersRequestShape, FitsTdlib) {
  // Declared before the session, which keeps a reference to it through the lambda.
  QList<StickerShapeRequest> sent;
  TelegramSession session([&sent](const QString &type, const QJsonObject &fields) {
    sent.append({type, fields});
  });
  GetParam().operation(session.stickers());
  QStringList types;
  for (const StickerShapeRequest &request : sent) {
    types.append(request.type);
    // Not fatal, so one bad request doesn't hide the state of those after it.
    EXPECT_TRUE(fitsTdlib(request.type, request.fields));
  }
  // Catches a lost, extra or reordered request; with nothing sent, the loop above would pass
  // without checking a thing.
  EXPECT_EQ(types, GetParam().types);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, TelegramStickersRequestShape,
    testing::Values(
        StickerShapeCase{"keywordSearch",
                         {"searchStickers"},
                         [](TelegramStickers &s) { s.loadStickers("cats", "all"); }},
        StickerShapeCase{
            "emojiSearch",
            {"searchStickers"},
            [](TelegramStickers &s) { s.loadStickers(QString::fromUtf8("😺"), "all"); }},
        StickerShapeCase{"allSources",
                         {"getRecentStickers", "getInstalledStickerSets", "getTrendingStickerSets"},
                         [](TelegramStickers &s) { s.loadStickers("", "all"); }},
        StickerShapeCase{"wholeSet",
                         {"getStickerSet"},
                         [](TelegramStickers &s) { s.requestStickerSets({shapeStickerSet()}); }}),
    conversiontest::CaseName());

} // namespace
