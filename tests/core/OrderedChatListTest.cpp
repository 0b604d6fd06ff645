#include "core/OrderedChatList.h"

#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <gtest/gtest.h>
#include <algorithm>
#include <map>

// The list as it must be: every chat, the latest activity first, then by key.
namespace {

struct ChatListCase {
  const char *name;
  int keys;             // how many conversations there are
  int timestamps;       // how many distinct activity times they share (few: many ties)
  int changesPerApply;  // how many changes each apply() gets
  int removeOneIn;      // every n-th change deletes its conversation
};

void PrintTo(const ChatListCase &c, std::ostream *out) {
  *out << c.name;
}

class OrderedChatListTest : public ::testing::TestWithParam<ChatListCase> {};

Chat listedChat(const QString &key, double timestamp, int version) {
  Chat chat;
  chat.id = QStringLiteral("jabber:me@example.org:") + key;
  chat.lastActivityTimestamp = timestamp;
  chat.preview = QString::number(version);
  return chat;
}

// Keys and chats as a full sort orders them.
std::pair<QStringList, QStringList> sortedReference(const QMap<QString, Chat> &reference) {
  QList<const Chat *> chats;
  for (const Chat &chat : reference)
    chats.append(&chat);
  std::sort(chats.begin(), chats.end(), [](const Chat *a, const Chat *b) {
    return a->lastActivityTimestamp > b->lastActivityTimestamp ||
           (a->lastActivityTimestamp == b->lastActivityTimestamp && a->id < b->id);
  });
  QStringList ids, previews;
  for (const Chat *chat : chats) {
    ids.append(chat->id);
    previews.append(chat->preview);
  }
  return {ids, previews};
}

TEST_P(OrderedChatListTest, EveryChangeLeavesTheListAsAFullSortWould) {
  const ChatListCase &c = GetParam();
  QRandomGenerator random(20261214);
  OrderedChatList list;
  QMap<QString, Chat> reference;
  int version = 0;
  for (int round = 0; round < 60; ++round) {
    QList<Chat> built; // kept alive through apply()
    built.reserve(c.changesPerApply);
    QList<OrderedChatList::Change> changes;
    QStringList touched;
    while (changes.size() < c.changesPerApply) {
      const QString key = QStringLiteral("c%1@example.org").arg(random.bounded(c.keys), 4, 10,
                                                                   QLatin1Char('0'));
      if (touched.contains(key))
        continue; // each key at most once per apply()
      touched.append(key);
      if (++version % c.removeOneIn == 0) {
        reference.remove(key);
        changes.append({key, nullptr});
        continue;
      }
      built.append(listedChat(key, 1000.0 + random.bounded(c.timestamps), version));
      reference.insert(key, built.last());
      changes.append({key, &built.last()});
    }
    list.apply(changes);

    const auto [ids, previews] = sortedReference(reference);
    QStringList listedIds, listedPreviews;
    for (const Chat &chat : list.chats()) {
      listedIds.append(chat.id);
      listedPreviews.append(chat.preview);
    }
    ASSERT_EQ(listedIds, ids) << "after round " << round;
    ASSERT_EQ(listedPreviews, previews) << "after round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OrderedChatListTest,
    ::testing::Values(
        // Few changes at a time: each chat is moved to its place on its own.
        ChatListCase{"OneByOneWithDistinctTimes", 400, 100000, 3, 7},
        ChatListCase{"OneByOneAmongTies", 400, 3, 3, 5},
        // Many at once: merged into the list in one pass.
        ChatListCase{"MergedWithDistinctTimes", 120, 100000, 40, 6},
        ChatListCase{"MergedAmongTies", 120, 2, 40, 4},
        ChatListCase{"EveryChatRemovedAndAddedAgain", 12, 5, 12, 2}),
    [](const ::testing::TestParamInfo<ChatListCase> &row) { return row.param.name; });

TEST(OrderedChatList, RemovingAnUnlistedChatOrClearingLeavesNothingBehind) {
  OrderedChatList list;
  const Chat ann = listedChat("ann", 5, 1);
  list.apply({{"ann", &ann}, {"bob", nullptr}});
  ASSERT_EQ(list.chats().size(), 1);
  list.clear();
  EXPECT_TRUE(list.chats().isEmpty());
  // A chat listed before the clear is new again: it is added, not looked for.
  list.apply({{"ann", &ann}});
  EXPECT_EQ(list.chats().size(), 1);
}

// A list keyed by chat id, as an IRC session keeps it: batches of every size take both ways
// through the list (moving a few chats, merging many); activity times are drawn from a few values
// so that ties are common.
TEST(OrderedChatList, KeyedByIdKeptInTheOrderOfAFreshSort) {
  QRandomGenerator random(7);
  OrderedChatList list;
  std::map<QString, Chat> current;
  for (int step = 0; step < 400; ++step) {
    QList<Chat> changed;
    QStringList removed;
    QSet<QString> touched;
    const int batch = 1 + int(random.bounded(step % 5 == 0 ? 40 : 6));
    for (int i = 0; i < batch; ++i) {
      const QString id = QStringLiteral("chat%1").arg(random.bounded(60));
      if (touched.contains(id))
        continue;
      touched.insert(id);
      if (random.bounded(8) == 0) {
        removed.append(id);
        current.erase(id);
      } else {
        Chat updated;
        updated.id = id;
        updated.lastActivityTimestamp = double(random.bounded(12));
        updated.preview = QString::number(step);
        changed.append(updated);
        current[id] = updated;
      }
    }
    if (random.bounded(10) == 0)
      removed.append(QStringLiteral("never listed"));
    QList<OrderedChatList::Change> changes;
    for (const Chat &chat : std::as_const(changed))
      changes.append({chat.id, &chat});
    for (const QString &id : std::as_const(removed))
      changes.append({id, nullptr});
    list.apply(changes);

    QList<Chat> expected;
    for (const auto &[id, listed] : current)
      expected.append(listed);
    std::sort(expected.begin(), expected.end(), [](const Chat &a, const Chat &b) {
      return a.lastActivityTimestamp != b.lastActivityTimestamp
                 ? a.lastActivityTimestamp > b.lastActivityTimestamp
                 : a.id < b.id;
    });
    ASSERT_EQ(list.chats(), expected) << "step " << step;
  }
  list.clear();
  EXPECT_TRUE(list.isEmpty());
}

} // namespace
