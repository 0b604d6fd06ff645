#include "core/OrderedChatList.h"

#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

// The list as it must be: every chat, the latest activity first, then by key.
namespace {

struct ChatListCase {
  const char *name;
  int keys;            // how many conversations there are
  int timestamps;      // how many distinct activity times they share (few: many ties)
  int changesPerApply; // how many changes each apply() gets
  int removeOneIn;     // every n-th change deletes its conversation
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
      const QString key =
          QStringLiteral("c%1@example.org").arg(random.bounded(c.keys), 4, 10, QLatin1Char('0'));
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

INSTANTIATE_TEST_SUITE_P(Cases, OrderedChatListTest,
                         ::testing::Values(
                             // Few changes at a time: each chat is moved to its place on its own.
                             ChatListCase{"OneByOneWithDistinctTimes", 400, 100000, 3, 7},
                             ChatListCase{"OneByOneAmongTies", 400, 3, 3, 5},
                             // Many at once: merged into the list in one pass.
                             ChatListCase{"MergedWithDistinctTimes", 120, 100000, 40, 6},
                             ChatListCase{"MergedAmongTies", 120, 2, 40, 4},
                             ChatListCase{"EveryChatRemovedAndAddedAgain", 12, 5, 12, 2}),
                         [](const ::testing::TestParamInfo<ChatListCase> &row) {
                           return row.param.name;
                         });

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

namespace {

struct OrderCase {
  const char *name;
  OrderedChatList::Order order;
  int maxBatch; // each apply() changes 1..maxBatch chats
};

void PrintTo(const OrderCase &c, std::ostream *out) {
  *out << c.name;
}

class OrderedChatListOrders : public ::testing::TestWithParam<OrderCase> {};

// The order each kind of list is to have, written out plainly.
bool referenceFirst(OrderedChatList::Order order, const Chat &a, const Chat &b) {
  if (order == OrderedChatList::Order::archivedLast && a.isArchived != b.isArchived)
    return b.isArchived;
  if (order != OrderedChatList::Order::activity && a.isPinned != b.isPinned)
    return a.isPinned;
  if (a.lastActivityTimestamp != b.lastActivityTimestamp)
    return a.lastActivityTimestamp > b.lastActivityTimestamp;
  return a.id < b.id;
}

// Every order, batches small and large (chats moved one by one, or merged in one pass), few
// distinct times (many ties), chats pinned and archived at random; edits in place between. A
// reader who takes only the ids changed since the revision it saw ends with the list's chats.
TEST_P(OrderedChatListOrders, EveryChangeLeavesTheListAsAFullSortAndAReaderUpToDate) {
  const OrderCase &c = GetParam();
  QRandomGenerator random(20261215);
  OrderedChatList list(c.order);
  std::map<QString, Chat> current;
  std::map<QString, Chat> reader;
  quint64 seen = list.revision();
  for (int step = 0; step < 300; ++step) {
    QList<Chat> built;
    QList<OrderedChatList::Change> changes;
    QSet<QString> touched;
    const int batch = 1 + int(random.bounded(c.maxBatch));
    built.reserve(batch);
    for (int i = 0; i < batch; ++i) {
      const QString id = QStringLiteral("chat%1").arg(random.bounded(80), 2, 10, QLatin1Char('0'));
      if (touched.contains(id))
        continue;
      touched.insert(id);
      if (random.bounded(7) == 0) {
        current.erase(id);
        changes.append({id, nullptr});
        continue;
      }
      Chat chat;
      chat.id = id;
      chat.lastActivityTimestamp = double(random.bounded(6));
      chat.isPinned = random.bounded(5) == 0;
      chat.isArchived = random.bounded(4) == 0;
      chat.preview = QString::number(step);
      built.append(chat);
      current[id] = chat;
      changes.append({id, &built.last()});
    }
    list.apply(changes);
    if (!current.empty() && step % 3 == 0) {
      auto edited = current.begin();
      std::advance(edited, random.bounded(int(current.size())));
      edited->second.draftText = QStringLiteral("draft %1").arg(step);
      list.edit(edited->first)->draftText = edited->second.draftText;
    }

    QList<Chat> expected;
    for (const auto &[id, chat] : current)
      expected.append(chat);
    std::sort(expected.begin(), expected.end(),
              [&](const Chat &a, const Chat &b) { return referenceFirst(c.order, a, b); });
    ASSERT_EQ(list.chats(), expected) << "step " << step;
    for (const Chat &chat : expected)
      ASSERT_EQ(list.position(chat.id), expected.indexOf(chat)) << "step " << step;

    const std::optional<QStringList> changed = list.changedSince(seen);
    ASSERT_TRUE(changed) << "step " << step;
    for (const QString &id : *changed) {
      if (const Chat *chat = list.find(id))
        reader[id] = *chat;
      else
        reader.erase(id);
    }
    seen = list.revision();
    ASSERT_EQ(reader, current) << "step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, OrderedChatListOrders,
    ::testing::Values(OrderCase{"ByActivityFewAtATime", OrderedChatList::Order::activity, 4},
                      OrderCase{"ByActivityManyAtATime", OrderedChatList::Order::activity, 40},
                      OrderCase{"PinnedFirstFewAtATime", OrderedChatList::Order::pinnedFirst, 4},
                      OrderCase{"PinnedFirstManyAtATime", OrderedChatList::Order::pinnedFirst, 40},
                      OrderCase{"ArchivedLastFewAtATime", OrderedChatList::Order::archivedLast, 4},
                      OrderCase{"ArchivedLastManyAtATime", OrderedChatList::Order::archivedLast,
                                40}),
    [](const ::testing::TestParamInfo<OrderCase> &row) { return row.param.name; });

// Bursts into a long list, as a flood of new senders brings them: hundreds of new chats tied in
// time with each other and with listed ones, in the same burst listed chats moving and leaving;
// bursts that add more than leave, and bursts that leave more than add. Each is taken in one
// pass and leaves the list as a full sort would, a reader up to date, and a copy of the list
// taken before it as it was.
TEST(OrderedChatList, BurstsTakenInOnePassKeepTheOrderAndEarlierCopies) {
  struct Burst {
    int added;
    int moved;
    int removed;
  };
  constexpr Burst bursts[] = {{3000, 0, 0},   {600, 0, 0},  {400, 50, 20}, {10, 30, 500},
                              {300, 300, 300}, {1, 0, 400}, {0, 700, 0}};
  QRandomGenerator random(20261216);
  OrderedChatList list;
  std::map<QString, Chat> current;
  std::map<QString, Chat> reader;
  quint64 seen = list.revision();
  int nextID = 0;
  for (const Burst &burst : bursts) {
    std::vector<QString> listed;
    for (const auto &[id, chat] : current)
      listed.push_back(id);
    std::shuffle(listed.begin(), listed.end(), random);
    ASSERT_GE(listed.size(), size_t(burst.moved + burst.removed));
    QList<Chat> built;
    built.reserve(burst.added + burst.moved);
    QList<OrderedChatList::Change> changes;
    const auto change = [&](const QString &id) {
      Chat chat;
      chat.id = id;
      chat.lastActivityTimestamp = 1000.0 + random.bounded(3);
      chat.preview = QStringLiteral("hello from %1").arg(id);
      built.append(chat);
      current[id] = chat;
      changes.append({id, &built.last()});
    };
    for (int index = 0; index < burst.added; ++index)
      change(QStringLiteral("stranger%1").arg(nextID++));
    for (int index = 0; index < burst.moved; ++index)
      change(listed[size_t(index)]);
    for (int index = burst.moved; index < burst.moved + burst.removed; ++index) {
      current.erase(listed[size_t(index)]);
      changes.append({listed[size_t(index)], nullptr});
    }
    std::shuffle(changes.begin(), changes.end(), random);

    const QList<Chat> before = list.chats();
    const QList<Chat> beforeCopy(before.cbegin(), before.cend());
    list.apply(changes);
    ASSERT_EQ(before, beforeCopy);

    QList<Chat> expected;
    for (const auto &[id, chat] : current)
      expected.append(chat);
    std::sort(expected.begin(), expected.end(), [](const Chat &a, const Chat &b) {
      return referenceFirst(OrderedChatList::Order::activity, a, b);
    });
    ASSERT_EQ(list.chats(), expected);
    for (qsizetype index = 0; index < expected.size(); index += 97)
      ASSERT_EQ(list.position(expected[index].id), index);

    if (const std::optional<QStringList> changed = list.changedSince(seen)) {
      for (const QString &id : *changed) {
        if (const Chat *chat = list.find(id))
          reader[id] = *chat;
        else
          reader.erase(id);
      }
    } else {
      // Only the first burst, into an empty list, is more than the list remembers.
      ASSERT_EQ(&burst, &bursts[0]);
      for (const Chat &chat : list.chats())
        reader[chat.id] = chat;
    }
    seen = list.revision();
    ASSERT_EQ(reader, current);
  }
}

Chat chatAt(const QString &id, double timestamp) {
  Chat chat;
  chat.id = id;
  chat.lastActivityTimestamp = timestamp;
  return chat;
}

// What a reader cannot take change by change, it is told to read whole: a revision from before
// the list was assigned or cleared, older than the changes it remembers, or not the list's own.
TEST(OrderedChatList, AReaderTooFarBehindIsToldToReadTheWholeList) {
  OrderedChatList list;
  const Chat ann = chatAt("ann", 5);
  list.apply({{"ann", &ann}});
  const quint64 early = list.revision();
  const Chat bob = chatAt("bob", 6);
  list.apply({{"bob", &bob}});
  EXPECT_EQ(list.changedSince(early), QStringList{"bob"});
  EXPECT_EQ(list.changedSince(list.revision()), QStringList());

  OrderedChatList other;
  EXPECT_FALSE(other.changedSince(early));

  const quint64 beforeAssign = list.revision();
  list.assign({chatAt("cid", 1), chatAt("ann", 9)}, {"cid", "ann"});
  EXPECT_FALSE(list.changedSince(beforeAssign));
  // Assigned out of order, the chats keep the order given until the first change sorts them.
  EXPECT_EQ(list.chats().first().id, "cid");
  const quint64 assigned = list.revision();
  list.apply({{"cid", nullptr}});
  EXPECT_EQ(list.changedSince(assigned), QStringList{"cid"});
  list.assign({chatAt("cid", 1), chatAt("ann", 9)}, {"cid", "ann"});
  const quint64 unsorted = list.revision();
  list.apply({{"bob", &bob}});
  EXPECT_EQ(list.chats().first().id, "ann");
  EXPECT_FALSE(list.changedSince(unsorted));

  const quint64 beforeClear = list.revision();
  list.clear();
  EXPECT_FALSE(list.changedSince(beforeClear));

  // Three chats changed over and over: the list remembers no more than it must.
  const quint64 start = list.revision();
  QList<Chat> many;
  for (int index = 0; index < 3 * OrderedChatList::remembered; ++index)
    many.append(chatAt(QString::number(index % 3), index));
  for (const Chat &chat : std::as_const(many))
    list.apply({{chat.id, &chat}});
  EXPECT_FALSE(list.changedSince(start));
  EXPECT_EQ(list.changedSince(list.revision() - 1), QStringList{"2"});
}

} // namespace
