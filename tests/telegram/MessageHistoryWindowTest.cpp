/*
 * Checks the rules that keep a chat's window of recent messages: which are kept and in what order,
 * which deletions count, and where the next older page starts. The tests hand plain JSON objects
 * to the window's functions and compare ids, so no session is needed.
 */
#include "telegram/MessageHistoryWindow.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

// A value not given leaves its key out altogether, rather than writing null or 0, so tests can
// tell how absent fields are treated.
QJsonObject windowMessage(std::optional<qint64> id, std::optional<qint64> date) {
  QJsonObject object{{"@type", "message"}, {"chat_id", 5}};
  if (id)
    object.insert("id", *id);
  if (date)
    object.insert("date", *date);
  return object;
}

QList<qint64> ids(const QList<QJsonObject> &messages) {
  QList<qint64> result;
  // A message without an id shows as -1 here, which keeps it visible in a comparison.
  for (const QJsonObject &object : messages)
    result.append(object.value("id").toInteger(-1));
  return result;
}

} // namespace

TEST(MessageHistoryWindow, LatestKeepsTheFifteenNewestOldestFirst) {
  // Goes in newest first, so the expected order can't come from leaving the input as it is. Of ids
  // 16 down to 1, the oldest, 1, falls out.
  QList<QJsonObject> sixteen;
  for (qint64 id = 16; id >= 1; --id)
    sixteen.append(windowMessage(id, 1000 + id));
  QList<qint64> expected;
  for (qint64 id = 2; id <= 16; ++id)
    expected.append(id);
  EXPECT_EQ(ids(MessageHistoryWindow::latest(sixteen)), expected);
}

TEST(MessageHistoryWindow, LatestOrdersByDateThenIdAndAMissingDateIsOldest) {
  // Message 40 has the largest id but no date, so it comes first; 10 has the smallest id given but
  // the latest date, 600, so it comes last. The three dated 500 are settled by id.
  const QList<QJsonObject> messages{windowMessage(30, 500), windowMessage(20, 500),
                                    windowMessage(40, std::nullopt), windowMessage(10, 600),
                                    windowMessage(std::nullopt, 500)};
  // The message without an id counts as id 0 within its date.
  EXPECT_EQ(ids(MessageHistoryWindow::latest(messages)), (QList<qint64>{40, -1, 20, 30, 10}));
}

TEST(MessageHistoryWindow, OnlyDeletionsNotFromTheCacheRemoveMessages) {
  // The deletion is ignored just for a boolean true: the text "true" and an absent key both count
  // as not from the cache.
  const struct {
    const char *name;
    QJsonValue fromCache;
    bool removes;
  } cases[] = {
      {"from cache", true, false},
      {"not from cache", false, true},
      {"missing", QJsonValue::Undefined, true},
      {"text true", "true", true},
  };
  for (const auto &c : cases) {
    QJsonObject update{{"@type", "updateDeleteMessages"},
                       {"chat_id", 5},
                       {"message_ids", QJsonArray{1}},
                       {"is_permanent", true}};
    if (!c.fromCache.isUndefined())
      update.insert("from_cache", c.fromCache);
    EXPECT_EQ(MessageHistoryWindow::shouldRemoveMessages(update), c.removes) << c.name;
  }
}

TEST(MessageHistoryWindow, NextCursorIsTheOldestIdWhileItMovesBackwards) {
  // The smallest id, 118, stands in the middle, so taking the first or last message would give a
  // wrong cursor.
  const QList<QJsonObject> page{windowMessage(120, 1), windowMessage(118, 1),
                                windowMessage(119, 1)};
  // A previous cursor of 0 stands for none yet. After 119 the page's 118 is a step back; after 118
  // it is not, and an empty result keeps the same page from being asked for again.
  const struct {
    const char *name;
    QList<QJsonObject> page;
    qsizetype loaded;
    qint64 previous;
    std::optional<qint64> cursor;
  } cases[] = {
      {"first page", page, 3, 0, 118},
      {"older than the previous cursor", page, 3, 119, 118},
      {"nothing older than the cursor", page, 3, 118, std::nullopt},
      {"window full", page, 15, 0, std::nullopt},
      {"empty page", {}, 0, 0, std::nullopt},
      {"smallest id zero", {windowMessage(0, 1), windowMessage(7, 1)}, 2, 0, std::nullopt},
      {"no ids at all", {windowMessage(std::nullopt, 1)}, 0, 0, std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(MessageHistoryWindow::nextCursor(c.page, c.loaded, c.previous), c.cursor) << c.name;
}

// Adding one message gives what sorting the window with it gives, whether it is the newest (the
// fast way), older, tied, or pushes the oldest out of a full window.
TEST(MessageHistoryWindow, AddingAMessageMatchesSortingTheWindowWithIt) {
  // Full to capacity with ids from 1 up. Adding 99, dated 500, pushes out 1, while message 0,
  // dated 1, is older than the rest and is itself dropped.
  QList<QJsonObject> full;
  for (qint64 id = 1; id <= MessageHistoryWindow::capacity; ++id)
    full.append(windowMessage(id, 100 + id));
  const struct {
    const char *name;
    QList<QJsonObject> window;
    QJsonObject message;
  } cases[] = {
      {"IntoEmpty", {}, windowMessage(5, 10)},
      {"Newest", {windowMessage(1, 10), windowMessage(2, 20)}, windowMessage(3, 30)},
      {"Older", {windowMessage(1, 10), windowMessage(2, 30)}, windowMessage(3, 20)},
      {"SameDateSmallerId", {windowMessage(4, 10)}, windowMessage(3, 10)},
      {"SameDateLargerId", {windowMessage(4, 10)}, windowMessage(5, 10)},
      {"NewestIntoFull", full, windowMessage(99, 500)},
      {"OlderThanAllIntoFull", full, windowMessage(0, 1)},
  };
  for (const auto &c : cases) {
    QList<QJsonObject> added = c.window;
    MessageHistoryWindow::add(added, c.message);
    // Starts again from the case's own window, as add has changed the other copy.
    QList<QJsonObject> sorted = c.window;
    sorted.append(c.message);
    EXPECT_EQ(ids(added), ids(MessageHistoryWindow::latest(sorted))) << c.name;
    EXPECT_LE(added.size(), MessageHistoryWindow::capacity) << c.name;
  }
}
