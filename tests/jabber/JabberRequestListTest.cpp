#include "jabber/JabberRequestList.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

// The requests changed in place, and their encoding from the first changed one on, against the
// list as it was kept before: a copy searched and changed whole, encoded whole.
namespace {

QByteArray joined(JabberRequestList &list) {
  return list.encoded().join().value_or("(not joined)");
}

// With runs of the usual size, and with runs of a request or two each, so that changes reach
// runs before the last.
class JabberRequestListRuns : public ::testing::TestWithParam<qsizetype> {};

TEST_P(JabberRequestListRuns, ChangesInPlaceKeepTheListAndItsEncodingAsWholeOnesWould) {
  const QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
  // A stored list may hold an address twice; both go together.
  QList<JabberSubscriptionRequest> expected{{"a3@example.org", start, "stored"},
                                            {"a1@example.org", start, "first"},
                                            {"a3@example.org", start.addSecs(1), "again"}};
  JabberRequestList list(GetParam());
  list.assign(expected);
  ASSERT_EQ(joined(list), JabberRosterCodec::encodeRequests(expected));

  QRandomGenerator random(7);
  for (int step = 0; step < 400; ++step) {
    const QString jid = QStringLiteral("a%1@example.org").arg(random.bounded(12));
    const QDateTime at = start.addSecs(step);
    const auto known =
        std::find_if(expected.begin(), expected.end(),
                     [&](const JabberSubscriptionRequest &request) { return request.jid == jid; });
    if (random.bounded(3) == 0) {
      const bool had = known != expected.end();
      expected.removeIf(
          [&](const JabberSubscriptionRequest &request) { return request.jid == jid; });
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
      ASSERT_EQ(joined(list), JabberRosterCodec::encodeRequests(expected)) << "after step " << step;
    }
  }
  EXPECT_EQ(joined(list), JabberRosterCodec::encodeRequests(expected));
  list.assign({});
  EXPECT_EQ(joined(list), "[]");
}

INSTANTIATE_TEST_SUITE_P(RunSizes, JabberRequestListRuns,
                         ::testing::Values(JabberRequestList::defaultRunBytes, qsizetype(64)));

// The pieces of each encoding, by where their bytes are.
QList<const char *> pieceData(const DataPieces &pieces) {
  QList<const char *> data;
  pieces.forEach([&data](QByteArrayView piece) {
    data.append(piece.data());
    return true;
  });
  return data;
}

// A save while the last encoding is still held (by the store's writer) copies the run a new
// request reaches, not the list.
TEST(JabberRequestList, ANewRequestLeavesTheEarlierRunsShared) {
  const QDateTime at = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
  JabberRequestList list(256);
  QList<JabberSubscriptionRequest> requests;
  for (int i = 0; i < 40; ++i)
    requests.append({QStringLiteral("p%1@example.org").arg(i), at, QStringLiteral("hello")});
  list.assign(requests);
  const DataPieces before = list.encoded();
  list.receive(QStringLiteral("new@example.org"), at, QStringLiteral("hi"));
  const DataPieces after = list.encoded();

  const QList<const char *> held = pieceData(before);
  const QList<const char *> now = pieceData(after);
  ASSERT_GT(held.size(), 8); // several runs
  ASSERT_GE(now.size(), held.size());
  // Every run but the last is the very same bytes.
  EXPECT_EQ(now.first(held.size() - 2), held.first(held.size() - 2));
  requests.append({QStringLiteral("new@example.org"), at, QStringLiteral("hi")});
  EXPECT_EQ(after.join(), JabberRosterCodec::encodeRequests(requests));
  EXPECT_EQ(before.join(), JabberRosterCodec::encodeRequests(requests.first(40)));
}

} // namespace
