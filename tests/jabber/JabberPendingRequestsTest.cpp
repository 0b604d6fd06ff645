#include "jabber/JabberPendingRequests.h"
#include "JabberTestPeers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using PendingTable = JabberPendingRequests::Table;

TEST(JabberPendingRequests, EachEntryEndsOnceAndThoseLeftExpireInTurn) {
  JabberPendingRequests pending(40ms);
  JabberOutcomes a, b, c, d;
  pending.open("A", PendingTable::requests, a.completion());
  pending.open("B", PendingTable::sends, b.completion());
  pending.open("C", PendingTable::requests, c.completion());
  EXPECT_TRUE(pending.complete("A", PendingTable::requests, XmlElement::make("iq")));
  EXPECT_FALSE(pending.complete("A", PendingTable::requests, XmlElement::make("iq")));
  // A send is not found among the requests, but completeAny finds it among the sends.
  EXPECT_FALSE(pending.complete("B", PendingTable::requests, JabberError{"x"}));
  EXPECT_TRUE(pending.completeAny("B", JabberError{"x"}));
  pending.forget({"C"}, PendingTable::requests);
  // Opened again under an id that was open before: only its own deadline counts.
  pending.open("A", PendingTable::requests, d.completion());

  ASSERT_TRUE(testsupport::waitUntil([&] { return !d.lines.isEmpty(); }));
  EXPECT_EQ(a.lines, QStringList{"ok: iq"});
  EXPECT_EQ(b.lines, QStringList{"failed: x"});
  EXPECT_TRUE(c.lines.isEmpty());
  EXPECT_EQ(d.lines, QStringList{"failed: " + QLatin1String(JabberPendingRequests::timeoutText)});
  EXPECT_EQ(pending.count(PendingTable::requests) + pending.count(PendingTable::sends), 0);
}

TEST(JabberPendingRequests, FailingAllEndsTheRequestsFirstAndMayReenter) {
  JabberPendingRequests pending(1h);
  QStringList order;
  pending.open("S", PendingTable::sends, [&](const JabberResult &) { order.append("S"); });
  pending.open("R", PendingTable::requests, [&](const JabberResult &) {
    order.append("R");
    // A requester that asks again at once gets a new entry, untouched by this round.
    pending.open("R2", PendingTable::requests, {});
  });
  pending.failAll(JabberError{"gone"});
  EXPECT_EQ(order, QStringList({"R", "S"}));
  EXPECT_TRUE(pending.contains("R2", PendingTable::requests));
}

} // namespace
