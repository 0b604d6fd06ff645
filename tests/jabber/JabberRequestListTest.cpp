#include "jabber/JabberRequestList.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

// The requests changed in place, and their encoding from the first changed one on, against the
// list as it was kept before: a copy searched and changed whole, encoded whole.
namespace {

TEST(JabberRequestList, ChangesInPlaceKeepTheListAndItsEncodingAsWholeOnesWould) {
  const QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
  // A stored list may hold an address twice; both go together.
  QList<JabberSubscriptionRequest> expected{
      {"a3@example.org", start, "stored"}, {"a1@example.org", start, "first"},
      {"a3@example.org", start.addSecs(1), "again"}};
  JabberRequestList list;
  list.assign(expected);
  ASSERT_EQ(list.encoded(), JabberRosterCodec::encodeRequests(expected));

  QRandomGenerator random(7);
  for (int step = 0; step < 400; ++step) {
    const QString jid = QStringLiteral("a%1@example.org").arg(random.bounded(12));
    const QDateTime at = start.addSecs(step);
    const auto known =
        std::find_if(expected.begin(), expected.end(),
                     [&](const JabberSubscriptionRequest &request) { return request.jid == jid; });
    if (random.bounded(3) == 0) {
      const bool had = known != expected.end();
      expected.removeIf([&](const JabberSubscriptionRequest &request) { return request.jid == jid; });
      EXPECT_EQ(list.remove(jid), had);
    } else {
      const QString message = QStringLiteral("step %1 \"quoted\"").arg(step);
      if (known != expected.end())
        known->message = message;
      else
        expected.append({jid, at, message});
      list.receive(jid, at, message);
    }
    ASSERT_EQ(list.requests(), expected) << "after step " << step;
    for (const JabberSubscriptionRequest &request : expected)
      ASSERT_TRUE(list.contains(request.jid));
    // Encoded now and then, so that several changes fall between two encodings.
    if (random.bounded(4) == 0) {
      ASSERT_EQ(list.encoded(), JabberRosterCodec::encodeRequests(expected))
          << "after step " << step;
    }
  }
  EXPECT_EQ(list.encoded(), JabberRosterCodec::encodeRequests(expected));
  list.assign({});
  EXPECT_EQ(list.encoded(), "[]");
}

} // namespace
