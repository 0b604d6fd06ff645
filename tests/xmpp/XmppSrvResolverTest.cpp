#include "xmpp/XmppSrvResolver.h"

#include <gtest/gtest.h>

namespace {

QStringList srvTargets(const QList<XmppSrvRecord> &records) {
  QStringList names;
  for (const XmppSrvRecord &record : records)
    names.append(record.target);
  return names;
}

TEST(XmppSrvResolverTest, OrdersByPriorityThenByWeightedChoice) {
  struct Case {
    const char *name;
    QList<XmppSrvRecord> records;
    std::function<quint32(quint32)> random;
    QStringList expected;
  };
  const auto lowest = [](quint32) { return quint32(0); };
  const auto highest = [](quint32 bound) { return bound; };
  const auto middle = [](quint32 bound) { return bound / 2; };
  const Case cases[] = {
      {"lower priority first whatever the weight",
       {{"b", 5222, 20, 100}, {"a", 5222, 10, 1}, {"c", 5222, 30, 0}},
       highest,
       {"a", "b", "c"}},
      {"zero weight first when the draw is zero",
       {{"heavy", 5222, 10, 90}, {"zero", 5222, 10, 0}, {"light", 5222, 10, 10}},
       lowest,
       {"zero", "heavy", "light"}},
      {"the draw picks by running sum",
       {{"zero", 5222, 10, 0}, {"light", 5222, 10, 10}, {"heavy", 5222, 10, 90}},
       highest,
       {"heavy", "light", "zero"}},
      {"a middle draw lands in the heavy record",
       {{"light", 5222, 10, 10}, {"heavy", 5222, 10, 90}, {"zero", 5222, 10, 0}},
       middle,
       {"heavy", "light", "zero"}},
      {"weights only compete within a priority",
       {{"p2-heavy", 5222, 2, 1000}, {"p1-light", 5222, 1, 1}, {"p1-zero", 5222, 1, 0}},
       highest,
       {"p1-light", "p1-zero", "p2-heavy"}},
      {"all zero weights keep their order",
       {{"x", 5222, 5, 0}, {"y", 5222, 5, 0}},
       highest,
       {"x", "y"}},
      {"nothing", {}, lowest, {}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(srvTargets(orderSrvRecords(c.records, c.random)), c.expected) << c.name;
}

TEST(XmppSrvResolverTest, WeightsSetHowOftenARecordComesFirst) {
  // With a uniform draw, a record of weight 3 beside one of weight 1 leads three times as often;
  // a zero-weight record leads only when the draw is exactly zero.
  const QList<XmppSrvRecord> records = {
      {"one", 5222, 0, 1}, {"three", 5222, 0, 3}, {"zero", 5222, 0, 0}};
  QHash<QString, int> first;
  for (quint32 draw = 0; draw <= 4; ++draw)
    ++first[orderSrvRecords(records, [draw](quint32) { return draw; }).first().target];
  EXPECT_EQ(first.value("zero"), 1);
  EXPECT_EQ(first.value("one"), 1);
  EXPECT_EQ(first.value("three"), 3);
}

} // namespace
