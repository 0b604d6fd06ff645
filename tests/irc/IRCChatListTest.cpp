#include "irc/IRCChatList.h"

#include <QRandomGenerator>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace {

Chat chat(const QString &id, double activity, int version) {
  Chat made;
  made.id = id;
  made.lastActivityTimestamp = activity;
  made.preview = QString::number(version);
  return made;
}

// The list kept by changes equals the chats sorted afresh: latest activity first, equal times
// by id. Batches of every size take both ways through the list (moving a few chats, merging
// many); activity times are drawn from a few values so that ties are common.
TEST(IRCChatList, KeptInTheOrderOfAFreshSort) {
  QRandomGenerator random(7);
  IRCChatList list;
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
        const Chat updated = chat(id, double(random.bounded(12)), step);
        changed.append(updated);
        current[id] = updated;
      }
    }
    if (random.bounded(10) == 0)
      removed.append(QStringLiteral("never listed"));
    list.update(changed, removed);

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
