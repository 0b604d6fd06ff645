#include "irc/IRCHistoryKeyOrder.h"

#include <QRandomGenerator>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Code units whose order is easy to get wrong: letters in both cases, signs that sort before
// and after them, Latin-1 and wider letters, the replacement character, a private-use one past
// the surrogates, and a character beyond the basic plane (a surrogate pair, which sorts below
// U+E000 by code units and above it by code points).
const QString pieces[] = {
    u"a"_qs,      u"A"_qs,      u"b"_qs,      u"#"_qs,
    u"$"_qs,      u"~"_qs,      u"\""_qs,     u"\\"_qs,
    u"\u007f"_qs, u"\u0080"_qs, u"\u00e9"_qs, u"\u00c9"_qs,
    u"\u0100"_qs, u"\uE000"_qs, u"\uFFFD"_qs, QString::fromUtf8("\xf0\x9f\x98\x80"),
};

// Up to four pieces, so that many keys are prefixes of others or differ only in case.
QString randomKey(QRandomGenerator &random) {
  QString key;
  for (int length = int(random.bounded(5)); length > 0; --length)
    key += pieces[random.bounded(int(std::size(pieces)))];
  return key;
}

// The order QJsonObject gives the keys when it is filled at once, in the order given.
QStringList freshOrder(const QSet<QString> &keys) {
  QJsonObject object;
  for (const QString &key : keys)
    object.insert(key, QJsonValue(QJsonValue::Null));
  return object.keys();
}

// How the keys of a batch reach their places: at once, or given to be placed later, a part at
// a time, with keys going meanwhile.
struct Placing {
  const char *name;
  bool later;
};

class IRCHistoryKeyOrderPlacing : public ::testing::TestWithParam<Placing> {};

// Keys come in batches (mostly one at a time, as senders write, and every so often more than
// are placed one by one) and go, in many steps: every time the kept order, value for value, is
// the order of the same keys ordered afresh.
TEST_P(IRCHistoryKeyOrderPlacing, KeptThroughChangesAsOrderedAfresh) {
  using Order = IRCHistoryKeyOrder<QString>;
  constexpr qsizetype part = 40;
  const qsizetype batchSizes[] = {1, 1, 1, 2, 3, 8};
  constexpr int largeBatchEvery = 50;
  QRandomGenerator random(7);
  Order order;
  QSet<QString> held;
  for (int step = 0; step < 300; ++step) {
    const qsizetype size = step % largeBatchEvery == largeBatchEvery - 1
                               ? Order::largestPlacedBatch + 1
                               : batchSizes[random.bounded(int(std::size(batchSizes)))];
    QList<Order::Entry> batch;
    QSet<QString> inBatch;
    while (batch.size() < size) {
      const QString key = randomKey(random);
      if (!held.contains(key) && !inBatch.contains(key)) {
        batch.append({key, key});
        inBatch.insert(key);
      }
    }
    held += inBatch;
    const auto removeSome = [&] {
      for (qsizetype gone = random.bounded(3); gone > 0 && !held.isEmpty(); --gone) {
        const QString key = *std::next(held.cbegin(), random.bounded(int(held.size())));
        EXPECT_TRUE(order.remove(key));
        held.remove(key);
      }
    };
    if (GetParam().later) {
      order.addLater(batch);
      // Keys go between the parts, while the order is being made; now and then the rest is
      // placed at once, as a save does.
      while (order.placeSome(part)) {
        removeSome();
        if (random.bounded(4) == 0)
          order.finish();
      }
    } else {
      order.add(batch);
    }
    removeSome();
    EXPECT_FALSE(order.remove(u"never held"_qs));
    EXPECT_FALSE(order.placing());
    ASSERT_EQ(order.values(), freshOrder(held)) << "step " << step;
  }
  EXPECT_GT(held.size(), 1000);
}

INSTANTIATE_TEST_SUITE_P(, IRCHistoryKeyOrderPlacing,
                         ::testing::Values(Placing{"AtOnce", false}, Placing{"APartAtATime", true}),
                         [](const auto &test) { return std::string(test.param.name); });

} // namespace
