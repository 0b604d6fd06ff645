/*
 * Drives a JabberSession without a network: the factory handed to it makes scripted transports,
 * and the tests read what each one was given to send and report events back as a real stream
 * would. The fixture's goOnline takes the session through connecting, connected and roster loaded,
 * and openRequest then leaves one iq unanswered for a test to complete, fail or expire.
 * Completions are collected as text lines such as "ok: sent" or "failed: ...", so that order and
 * number are compared together. Incoming stanzas enter either as raw XML through receive() or as
 * transport events through report(). Time is real but shortened, so a test that needs a connection
 * has to report it before the connection watch ends.
 */
#include "jabber/JabberSession.h"
#include "JabberTestPeers.h"
#include "ScriptedJabberTransport.h"
#include "jabber/JabberMessages.h"
#include "jabber/JabberXml.h"
#include "platform/SystemWakeMonitor.h"
#include "support/MainThreadTurns.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <gtest/gtest.h>

// The session's own logic against a transport the test drives: validation, the life of an
// attempt, the back-off, stale events, the stanzas it answers and its open requests. The same
// session on a real server is in JabberSessionProsodyTest.
namespace {

using namespace std::chrono_literals;
using StateKind = JabberSession::State::Kind;
using EntryTable = JabberPendingRequests::Table;

// The empty server is deliberate: such an account is valid, as the emptyServer case below shows.
// Tests that need a different account change one field of this one.
const JabberAccount kSessionAccount{"alice@quorvex.test", "", 5222, "secret"};

// Delays are counted in back-off "seconds", here 2 ms each, so a first wait of 5 lasts 10 ms and
// the longest, 60, lasts 120 ms. The watch gives an attempt 80 ms to connect, an iq or presence
// expires after 60 ms, and a connection has to stand 100 ms before the back-off starts over.
// Changing one value can upset tests that rely on another elapsing first.
JabberSession::Timing shortTiming() {
  JabberSession::Timing timing;
  timing.requestTimeout = 60ms;
  timing.connectionWatch = 80ms;
  timing.backoffSecond = 2ms;
  timing.stableConnection = 100ms;
  return timing;
}

// A reply as the test compares it: its kind, id, addressee and error, whatever the attribute
// order.
QString describeReply(const QString &xml) {
  const std::optional<XmlElement> iq = JabberXml::parse(xml);
  if (!iq)
    return "unreadable: " + xml;
  // A missing attribute reads "(none)" while one that is present but empty reads as nothing, so
  // "id= to=(none)" means an empty id and no addressee at all. The unknownSetWithoutFromOrId case
  // depends on that difference.
  QString text =
      QStringLiteral("%1 %2 id=%3 to=%4")
          .arg(iq->name, iq->attribute("type"), JabberXml::attribute(*iq, "id").value_or("(none)"),
               JabberXml::attribute(*iq, "to").value_or("(none)"));
  // The namespace is written after each condition's name, so a right condition in a wrong
  // namespace still fails the comparison.
  if (const XmlElement *error = iq->child("error")) {
    text += " error " + error->attribute("type");
    for (const XmlElement &condition : error->children)
      text += " " + condition.name + " " + condition.ns;
  }
  // The error element is already described above, so it alone does not count as extra content. A
  // bare result has to have no children: a reply that echoed the request's payload would end in
  // "with children" and fail its case.
  if (iq->children.size() > (iq->child("error") ? 1 : 0))
    text += " with children";
  return text;
}

// Each test gets a fixture of its own, so stored preferences, transports and timers do not carry
// over from one test to the next.
class JabberSessionTest : public ::testing::Test {
protected:
  testsupport::TempPreferences preferences;
  // Has to outlive the session, which gets its transports from this object's factory. Its made
  // list keeps the transports in the order of the attempts, and last() is the newest one.
  ScriptedTransports transports;
  // Declared after the preferences and the transports it uses, because members are destroyed in
  // reverse order and the session has to go first. There is no wake monitor here; the waking test
  // replaces this session with one that has it.
  std::unique_ptr<JabberSession> session =
      std::make_unique<JabberSession>(*preferences, transports.factory(), nullptr, shortTiming());

  // Connects the account, reports the stream online and answers the roster request with an
  // empty roster; what was sent is forgotten.
  void goOnline(const JabberAccount &account = kSessionAccount) {
    // The assertions return from the function they stand in, which is why this helper returns void
    // and hands nothing back to its caller.
    session->connect(account);
    ASSERT_EQ(session->state().kind, StateKind::connecting);
    transports.last().report(JabberTransportEvent::connected());
    ASSERT_EQ(session->state().kind, StateKind::connected);
    // The roster request is the first stanza sent on going online. value(0) gives an empty string
    // if nothing was sent, where indexing would go out of range.
    const std::optional<XmlElement> rosterGet = JabberXml::parse(transports.last().sent.value(0));
    ASSERT_TRUE(rosterGet.has_value());
    // The reply has to carry the id of the request just sent, since a result with an unknown id
    // completes nothing and the roster would stay unloaded.
    session->receive("<iq type='result' id='" + rosterGet->attribute("id") +
                     "'><query xmlns='jabber:iq:roster'/></iq>");
    ASSERT_TRUE(session->rosterLoaded());
    // Drops the roster request and the initial presence, so that whatever a test finds in sent
    // afterwards was caused by its own steps.
    transports.last().sent.clear();
  }
  // Opens an iq request and returns its id.
  QString openRequest(JabberOutcomes &outcomes) {
    session->sendIQ("get", JabberSession::namespacedElement("query", "jabber:iq:roster"),
                    outcomes.completion());
    // Taking the request out of the list, not just reading it, keeps sent empty for the tests that
    // go on to check whether the session replied. If the stanza cannot be parsed the id comes back
    // empty.
    const std::optional<XmlElement> iq = JabberXml::parse(transports.last().sent.takeLast());
    return iq ? iq->attribute("id") : QString();
  }
};

struct AccountCase {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters and digits only.
  const char *name;
  JabberAccount account;
  bool valid;
};

// GoogleTest finds this by argument type and uses it when it prints a parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const AccountCase &c, std::ostream *out) {
  *out << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one the fixture already has.
class JabberSessionAccountTest : public JabberSessionTest,
                                 public ::testing::WithParamInterface<AccountCase> {};

// The outcome is there as soon as connect() returns, so nothing is waited for. An invalid account
// fails before a transport is made and schedules no retry, since trying the same account again
// could not end differently.
TEST_P(JabberSessionAccountTest, OnlyAValidAccountStartsAnAttempt) {
  session->connect(GetParam().account);
  if (GetParam().valid) {
    EXPECT_EQ(session->state(), JabberSession::State::connecting());
    ASSERT_EQ(transports.made.size(), 1u);
    EXPECT_EQ(transports.last().account, GetParam().account);
  } else {
    EXPECT_EQ(session->state(),
              JabberSession::State::failed(QLatin1String(JabberSession::invalidAccountText)));
    EXPECT_TRUE(transports.made.empty());
    EXPECT_FALSE(session->retryScheduled());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JabberSessionAccountTest,
    ::testing::Values(AccountCase{"emptyServer", {"alice@quorvex.test", "", 5222, "pw"}, true},
                      AccountCase{"highestPort", {"alice@quorvex.test", "h", 65535, "pw"}, true},
                      AccountCase{"portZero", {"alice@quorvex.test", "h", 0, "pw"}, false},
                      AccountCase{"portAbove", {"alice@quorvex.test", "h", 65536, "pw"}, false},
                      AccountCase{"emptyPassword", {"alice@quorvex.test", "h", 5222, ""}, false},
                      AccountCase{"noNode", {"quorvex.test", "h", 5222, "pw"}, false},
                      AccountCase{
                          "withResource", {"alice@quorvex.test/home", "h", 5222, "pw"}, false}),
    [](const ::testing::TestParamInfo<AccountCase> &caseInfo) { return caseInfo.param.name; });

TEST_F(JabberSessionTest, TheSameAccountWhileConnectingChangesNothingWhileFailedStartsAfresh) {
  session->connect(kSessionAccount);
  // A repeated connect with an unchanged account must not tear down the attempt in progress; the
  // count of transports below stays at one.
  session->connect(kSessionAccount);
  EXPECT_EQ(transports.made.size(), 1u);
  // The second argument says whether the session may try again: true schedules a retry, while the
  // false used for a refused sign-in further down does not.
  transports.last().report(JabberTransportEvent::disconnected("Jabber disconnected. x", true));
  EXPECT_EQ(session->state(), JabberSession::State::failed("Jabber disconnected. x"));
  EXPECT_TRUE(session->retryScheduled());
  // After a failure the same account is no longer a repeat. It starts an attempt at once and
  // cancels the waiting retry, which would otherwise start another one on top of it.
  session->connect(kSessionAccount);
  EXPECT_EQ(session->state().kind, StateKind::connecting);
  EXPECT_FALSE(session->retryScheduled());
  EXPECT_EQ(transports.made.size(), 2u);
  EXPECT_TRUE(transports.made[0]->disconnected);
}

TEST_F(JabberSessionTest, GoingOnlineAsksForTheRosterSendsThePresenceAndARefusalIsRetried) {
  session->connect(kSessionAccount);
  transports.last().report(JabberTransportEvent::connected());
  // A copy of the list, so the checks below keep looking at the first connection even after a
  // second transport is made.
  const QStringList sent = transports.last().sent;
  ASSERT_EQ(sent.size(), 2);
  const std::optional<XmlElement> rosterGet = JabberXml::parse(sent[0]);
  ASSERT_TRUE(rosterGet.has_value());
  EXPECT_EQ(rosterGet->attribute("type"), "get");
  EXPECT_NE(JabberSession::rosterQuery(*rosterGet), nullptr);
  // The order matters here: the roster request goes out first and the presence second.
  EXPECT_EQ(sent[1], JabberSession::initialPresence);

  // Set before the next connect, so the refusal meets the stanzas the session sends on going
  // online. The changed password makes this a different account, which replaces the running
  // connection. A refusal at that point ends the connection with the transport's own text and is
  // retried like a lost one.
  transports.refuseSend = JabberError{"No room in the stream."};
  session->connect(JabberAccount{kSessionAccount.jid, "", 5222, "other"});
  transports.last().report(JabberTransportEvent::connected());
  EXPECT_EQ(session->state(), JabberSession::State::failed("No room in the stream."));
  EXPECT_TRUE(session->retryScheduled());
}

TEST_F(JabberSessionTest, StoppingFailsEveryOpenEntryQuietlyAndForgetsTheAccount) {
  goOnline();
  JabberOutcomes outcomes;
  openRequest(outcomes);
  // One entry of each kind is open now, an iq awaiting its reply and a message awaiting the
  // transport's report, so stopping has to empty both tables.
  session->sendTracked(XmlElement::make("message").withAttribute("id", "M1"),
                       outcomes.completion());
  // No account means stop: the state becomes notConfigured, not failed, and no retry is left
  // behind.
  session->connect(std::nullopt);
  const QString failed = "failed: " + QLatin1String(JabberSession::disconnectedText);
  EXPECT_EQ(outcomes.lines, QStringList({failed, failed}));
  EXPECT_EQ(session->state(), JabberSession::State::notConfigured());
  EXPECT_TRUE(transports.last().disconnected);
  // The transport's own word no longer counts once it was told to disconnect.
  if (const auto late = transports.last().callbackAtDisconnect) {
    late(JabberTransportEvent::connected());
    late(JabberTransportEvent::disconnected("Jabber disconnected. Late.", true));
    late(JabberTransportEvent::sendFailed("M1", "late"));
  }
  EXPECT_EQ(session->pendingRequests().count(EntryTable::requests), 0);
  EXPECT_EQ(session->pendingRequests().count(EntryTable::sends), 0);
  EXPECT_FALSE(session->retryScheduled());
  EXPECT_EQ(session->loadedAddress(), std::nullopt);
}

TEST_F(JabberSessionTest, RetriesWaitLongerEachTimeUpToAMinuteAndStartOverOnceAConnectionStood) {
  transports.refuseConnect = JabberError{"The stream cannot start."};
  QList<int> delays;
  // retryDelay() is read while the failure is being announced, when it still holds the wait this
  // failure gets. Read after connect() has returned, it already gives the next one: 10 after a
  // first failure, as the sign-in test below shows.
  QObject::connect(session.get(), &JabberSession::stateChanged, [&] {
    if (session->state().kind == StateKind::failed)
      delays.append(session->retryDelay());
  });
  session->connect(kSessionAccount);
  // The wait each failure is given, seen as the session shows the failure.
  ASSERT_TRUE(testsupport::waitUntil([&] { return delays.size() >= 7; }));
  // The wait doubles from 5 to 40, and the next doubling, 80, is cut to 60, where it stays. At 2
  // ms a "second" the six waits before the seventh failure add up to 390 ms.
  EXPECT_EQ(delays.mid(0, 7), QList<int>({5, 10, 20, 40, 60, 60, 60}));
  EXPECT_EQ(session->state(), JabberSession::State::failed("The stream cannot start."));

  // Only attempts made from here on can start; the wait already running is left to end by itself.
  transports.refuseConnect.reset();
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return session->state().kind == StateKind::connecting; }));
  // A connection that ends again at once (a server handing over what ends it at each sign-in)
  // keeps backing off.
  transports.last().report(JabberTransportEvent::connected());
  // Being connected is not enough to reset the wait. It stays at 60 until the connection has stood
  // for the stable time, so the disconnect that follows at once is given 60 again.
  EXPECT_EQ(session->retryDelay(), 60);
  delays.clear();
  transports.last().report(JabberTransportEvent::disconnected("Jabber disconnected. x", true));
  EXPECT_EQ(delays, QList<int>{60});
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return session->state().kind == StateKind::connecting; }));
  transports.last().report(JabberTransportEvent::connected());
  // Nothing is reported meanwhile, so the delay falls back only because the connection has
  // outlived its 100 ms. The disconnect after it is then given 5, like a first failure.
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return session->retryDelay() == JabberSession::firstRetryDelay; }));
  delays.clear();
  transports.last().report(JabberTransportEvent::disconnected("Jabber disconnected. y", true));
  EXPECT_EQ(delays, QList<int>{5});
}

// The first refused start is given a wait of 5 and moves the next one to 10. Connecting by hand
// cancels that retry but keeps the 10, and the refused sign-in neither schedules a retry nor moves
// the delay on, so it still reads 10 at the end.
TEST_F(JabberSessionTest, ARefusedSignInIsNotRetriedAndKeepsTheBackOff) {
  transports.refuseConnect = JabberError{"The stream cannot start."};
  session->connect(kSessionAccount);
  EXPECT_EQ(session->retryDelay(), 10);
  transports.refuseConnect.reset();
  session->connect(kSessionAccount);
  transports.last().report(JabberTransportEvent::disconnected("Jabber sign-in failed.", false));
  EXPECT_EQ(session->state(), JabberSession::State::failed("Jabber sign-in failed."));
  EXPECT_FALSE(session->retryScheduled());
  EXPECT_EQ(session->retryDelay(), 10);
}

// A chat message the stream could not read says so, naming its sender; what was never a chat's
// message (an error, a headline, no sender) says nothing.
TEST_F(JabberSessionTest, AnUnreadableMessageSaysSoInTheChatError) {
  goOnline();
  // An empty sender leaves the attribute out altogether, which is how the third event below comes
  // to have no from.
  const auto unreadable = [](const QString &type, const QString &from) {
    XmlElement message = XmlElement::make("message").withAttribute("type", type);
    if (!from.isEmpty())
      message = std::move(message).withAttribute("from", from);
    return JabberTransportEvent::unreadable(message);
  };
  for (const auto &event : {unreadable("error", "bob@example.org/x"),
                            unreadable("headline", "example.org"), unreadable("chat", "")}) {
    transports.last().report(event);
    EXPECT_EQ(session->chatError(), std::nullopt);
  }
  transports.last().report(unreadable("chat", "Bob@Example.org/phone"));
  EXPECT_EQ(session->chatError(), QLatin1String(JabberMessages::unreadablePrefix) +
                                      "bob@example.org" +
                                      QLatin1String(JabberMessages::unreadableSuffix));
}

TEST_F(JabberSessionTest, EventsOfAnEarlierAttemptChangeNothing) {
  session->connect(kSessionAccount);
  // Taken before the second connect, after which last() means the new attempt's transport.
  ScriptedTransportRecord &first = transports.last();
  // Another server makes it another account, so the attempt in progress is given up even though
  // the address is the same.
  session->connect(JabberAccount{kSessionAccount.jid, "other.host", 5222, "secret"});
  // Were it believed, this would turn the new attempt connected while its own stream is still
  // starting; the disconnect after it would fail that attempt and schedule a retry.
  first.report(JabberTransportEvent::connected());
  first.report(JabberTransportEvent::disconnected("Jabber disconnected. old", true));
  EXPECT_EQ(session->state().kind, StateKind::connecting);
  EXPECT_FALSE(session->retryScheduled());
}

// The transport never reports anything, so only the 80 ms watch can end the attempt. The session
// then disconnects the transport itself before a retry makes another.
TEST_F(JabberSessionTest, TheWatchFailsAnAttemptThatNeverConnectsAndSchedulesARetry) {
  session->connect(kSessionAccount);
  ASSERT_TRUE(testsupport::waitUntil([&] { return session->state().kind == StateKind::failed; }));
  EXPECT_EQ(session->state(),
            JabberSession::State::failed(QLatin1String(JabberSession::timedOutText)));
  EXPECT_TRUE(transports.made[0]->disconnected);
  // The retry comes after 5 "seconds" of 2 ms: a new attempt with a transport of its own.
  ASSERT_TRUE(testsupport::waitUntil([&] { return transports.made.size() == 2; }));
  EXPECT_EQ(session->state().kind, StateKind::connecting);
}

// What a connection still hands on after its account was signed out waits for the account; once
// it is back, the backlog reaches the chat in short turns, and a message of the new connection
// comes after it.
TEST_F(JabberSessionTest, MessagesHeldForASignedOutAccountComeBackInTurnsBeforeNewOnes) {
  // Large enough that handing over the whole backlog in one go would show up as a long turn in the
  // measurement at the end.
  constexpr int held = 20000;
  goOnline();
  session->connect(std::nullopt);
  // The way a stream that was told to disconnect can still deliver. Unlike the late events of the
  // stopping test, messages that arrive this way must not be lost.
  const auto late = transports.last().callbackAtDisconnect;
  ASSERT_TRUE(late);
  const auto message = [](const QString &text) {
    return JabberTransportEvent::received(XmlElement::make("message")
                                              .withAttribute("from", "bob@quorvex.test/desk")
                                              .withAttribute("type", "chat")
                                              .withChild(XmlElement::make("body").withText(text)));
  };
  for (int i = 0; i < held; ++i)
    late(message(QStringLiteral("held %1").arg(i)));
  const auto texts = [&] {
    QStringList all;
    const JabberConversationTable &table = session->conversations().conversations();
    if (const auto bob = table.constFind("bob@quorvex.test"); bob != table.cend())
      for (const JabberStoredMessage &stored : bob->messages)
        all.append(stored.text.toString());
    return all;
  };
  EXPECT_TRUE(texts().isEmpty());

  goOnline();
  // Reported directly after going online, so it could overtake whatever part of the backlog is
  // still waiting. It has to end up last all the same.
  transports.last().report(message("live"));
  const testsupport::TurnCost longest =
      testsupport::longestTurnUntil([&] { return texts().size() == held + 1; }, 60000);
  const QStringList shown = texts();
  // Stops the test here if the count is off, since first() and last() must not be called on an
  // empty list.
  ASSERT_EQ(shown.size(), held + 1);
  EXPECT_EQ(shown.first(), "held 0");
  // With 20000 held messages this is the one at index 19999. Together with the first text, the
  // last text and the total it shows that none was dropped and that the live one came after them.
  EXPECT_EQ(shown.value(held - 1), QStringLiteral("held %1").arg(held - 1));
  EXPECT_EQ(shown.last(), "live");
  EXPECT_TRUE(testsupport::withinTurnBounds(longest)) << longest.text();
}

// After a sleep the stream may still believe it is connected while its socket is dead: waking
// starts a new attempt whatever the state, and at once instead of after the back-off.
TEST_F(JabberSessionTest, WakingConnectsAgainWhateverTheState) {
  SystemWakeMonitor monitor(QDBusConnection::sessionBus());
  JabberSession::Timing slowRetry = shortTiming();
  // The first retry would come after 5 of these, five hours, so a new attempt within this test can
  // only come from waking.
  slowRetry.backoffSecond = 1h;
  session =
      std::make_unique<JabberSession>(*preferences, transports.factory(), &monitor, slowRetry);
  emit monitor.woke(); // no account: nothing
  // Waking is no reason to connect on its own; without an account not even a transport is made.
  EXPECT_TRUE(transports.made.empty());
  goOnline();
  emit monitor.woke(); // connected: the old stream goes, a new one starts
  ASSERT_EQ(transports.made.size(), 2u);
  EXPECT_TRUE(transports.made[0]->disconnected);
  EXPECT_EQ(session->state().kind, StateKind::connecting);
  transports.last().report(JabberTransportEvent::disconnected("Jabber disconnected. z", true));
  ASSERT_TRUE(session->retryScheduled());
  emit monitor.woke(); // failed with a retry far off: now
  EXPECT_EQ(session->state().kind, StateKind::connecting);
  EXPECT_EQ(transports.made.size(), 3u);
  // The attempt started by waking takes the place of the scheduled retry, which must not fire
  // later and replace it.
  EXPECT_FALSE(session->retryScheduled());
}

// The conversations stored for an address, as a fresh reader finds them in the store.
QStringList storedConversationAddresses(Preferences &store, const QString &address) {
  JabberConversations reader(store);
  // The address comes first, since it decides whose conversations loadConversations() reads.
  reader.setAccountAddress(address);
  reader.loadConversations();
  QStringList addresses = reader.conversations().keys();
  // Makes the result independent of the order in which the table gives its keys.
  addresses.sort();
  return addresses;
}

TEST_F(JabberSessionTest, AHistoryIsLoadedForAnAddressRefusedBeforeAndNeverCoveredUnloaded) {
  {
    // Puts one conversation into the store before the session reads it. The block ends the
    // writer's life first, so it and the session never work on the same history at once.
    JabberConversations writer(*preferences);
    writer.setAccountAddress(kSessionAccount.jid);
    writer.loadConversations();
    writer.updateConversation(
        "bob@quorvex.test", [](JabberConversation &conversation) { conversation.draft = "kept"; });
    writer.saveConversations();
  }
  // The right address with port 0: enough to make it the session's address, not enough to start an
  // attempt or read a history.
  const JabberAccount refused{kSessionAccount.jid, "", 0, "secret"};
  // Refused before its history was read: stopping must not save the empty table over it.
  session->connect(refused);
  session->connect(std::nullopt);
  // Refused a second time so that the session already holds this address when the valid account
  // arrives. Loading only on a change of address would then skip the history.
  session->connect(refused);
  EXPECT_EQ(session->conversations().historyLoadedFor(), std::nullopt);
  // The same address, now valid, counts as unchanged and still has its history read.
  int chatsAnnounced = 0;
  QObject::connect(session.get(), &JabberSession::chatsChanged, [&] { ++chatsAnnounced; });
  session->connect(kSessionAccount);
  EXPECT_GT(chatsAnnounced, 0);
  EXPECT_EQ(session->conversations().historyLoadedFor(), kSessionAccount.jid);
  EXPECT_EQ(session->loadedAddress(), kSessionAccount.jid);
  ASSERT_EQ(session->chats().size(), 1);
  // The empty password makes this account invalid, but its address is new, so alice's history is
  // let go and none is loaded in its place.
  session->connect(JabberAccount{"carol@quorvex.test", "", 5222, ""});
  EXPECT_EQ(session->loadedAddress(), std::nullopt);
  // The session has to be gone before the store is opened again, so that whatever it still saves
  // on its way out is part of what the reader finds.
  session.reset();
  EXPECT_EQ(storedConversationAddresses(*preferences.reopen(), kSessionAccount.jid),
            QStringList{"bob@quorvex.test"});
}

TEST_F(JabberSessionTest, TheRosterShowsInItsChatsAndIsForgottenWithTheAddress) {
  // Stored as online and "Busy" on purpose: what is loaded below has to show her offline with no
  // status, because presence belongs to a connection and not to the store.
  const JabberContact carol{"carol@quorvex.test", "Carol", "Busy", true, "both", false, {}};
  const JabberSubscriptionRequest dave{"dave@quorvex.test",
                                       QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC), "Hi"};
  preferences->setBytes(QLatin1String(JabberRoster::rosterKeyPrefix) + kSessionAccount.jid,
                        JabberRosterCodec::encodeContacts({carol}));
  preferences->setBytes(QLatin1String(JabberRoster::requestsKeyPrefix) + kSessionAccount.jid,
                        JabberRosterCodec::encodeRequests({dave}));
  int contactsAnnounced = 0;
  QObject::connect(session.get(), &JabberSession::contactsChanged, [&] { ++contactsAnnounced; });
  // Gives the title and only the second of the subtitle's parts, the one that tells whether the
  // contact is online.
  const auto subtitle = [&](const QString &chatID) {
    for (const Chat &chat : session->chats())
      if (chat.id == chatID)
        return chat.title + " | " + chat.subtitle.section(" · ", 1, 1);
    return QString("no chat");
  };

  // What was stored shows, offline, before the connection brings the roster.
  session->connect(kSessionAccount);
  EXPECT_GT(contactsAnnounced, 0);
  EXPECT_EQ(session->contacts(),
            QList<JabberContact>({{carol.jid, "Carol", "", false, "both", false, {}}}));
  EXPECT_EQ(session->requests(), QList<JabberSubscriptionRequest>{dave});
  EXPECT_FALSE(session->rosterLoaded());
  // The address is given in another case than the stored contact, and still finds her name.
  const std::optional<QString> chatID = session->openChat("Carol@Quorvex.test");
  ASSERT_TRUE(chatID.has_value());
  EXPECT_EQ(subtitle(*chatID), "Carol | Offline");

  // Online: the roster's name and her presence reach the chat; the end of the connection takes
  // her offline there too.
  transports.last().report(JabberTransportEvent::connected());
  const std::optional<XmlElement> rosterGet = JabberXml::parse(transports.last().sent.value(0));
  ASSERT_TRUE(rosterGet.has_value());
  // The item brings a new name, "Caroline", so the title checked below shows that the server's
  // roster replaced the stored one.
  session->receive("<iq type='result' id='" + rosterGet->attribute("id") +
                   "'><query xmlns='jabber:iq:roster'><item jid='carol@quorvex.test' "
                   "name='Caroline' subscription='both'/></query></iq>");
  EXPECT_TRUE(session->rosterLoaded());
  session->receive("<presence from='carol@quorvex.test/phone'><status>Busy</status></presence>");
  QCoreApplication::processEvents(); // what the stream brings shows at the end of the turn
  EXPECT_EQ(subtitle(*chatID), "Caroline | Online");
  transports.last().report(JabberTransportEvent::disconnected("Jabber disconnected. x", true));
  // No turn of the event loop is needed here: the end of the connection reaches the chat before
  // report() returns, unlike the presence above.
  EXPECT_EQ(subtitle(*chatID), "Caroline | Offline");
  EXPECT_FALSE(session->contacts()[0].isOnline);

  // Another address: nothing of this one's roster or requests stays.
  session->connect(JabberAccount{"bob@quorvex.test", "", 5222, "secret"});
  EXPECT_TRUE(session->contacts().isEmpty());
  EXPECT_TRUE(session->requests().isEmpty());
}

TEST_F(JabberSessionTest, TrackedSendsCompleteOnTheTransportsReports) {
  goOnline();
  JabberOutcomes outcomes;
  const QString iqID = openRequest(outcomes);
  session->sendTracked(XmlElement::make("message").withAttribute("id", "M1"),
                       outcomes.completion());
  // Uses the id of the open iq again, so one id now stands in both tables and each report has to
  // pick the right one.
  session->sendTracked(XmlElement::make("presence").withAttribute("id", iqID),
                       outcomes.completion());
  ScriptedTransportRecord &transport = transports.last();
  transport.report(JabberTransportEvent::sent(iqID)); // the presence, never the iq
  transport.report(JabberTransportEvent::sent("M1"));
  // The first report closed the entry, so the second finds nothing and adds no line, just like the
  // unknown id after it. Four reports therefore leave two lines, the presence's and M1's.
  transport.report(JabberTransportEvent::sent("M1"));
  transport.report(JabberTransportEvent::sendFailed("unknown", "gone"));
  EXPECT_EQ(outcomes.lines, QStringList({"ok: sent", "ok: sent"}));
  // Opens a second send under the shared id, since the first one was completed above while the iq
  // stayed open.
  session->sendTracked(XmlElement::make("presence").withAttribute("id", iqID),
                       outcomes.completion());
  // An id open in both tables: the request is failed, the send stays open.
  transport.report(JabberTransportEvent::sendFailed(iqID, "Broken pipe"));
  EXPECT_EQ(outcomes.lines.last(), "failed: Broken pipe");
  EXPECT_TRUE(session->pendingRequests().contains(iqID, EntryTable::sends));
  EXPECT_FALSE(session->pendingRequests().contains(iqID, EntryTable::requests));
}

TEST_F(JabberSessionTest, ADeletedConversationsSendsAreDroppedWithoutAnAnswer) {
  goOnline();
  JabberOutcomes outcomes;
  // Only M4 belongs to a stored conversation. M5 is tracked without one, which shows that deleting
  // the chat drops the sends of that chat and no others.
  session->conversations().updateConversation("bob@quorvex.test", [](JabberConversation &c) {
    c.messages.append(
        {"M4", "M4", "hi", QDateTime::currentDateTimeUtc(), true, MessageDeliveryState::sending});
  });
  session->sendTracked(XmlElement::make("message").withAttribute("id", "M4"),
                       outcomes.completion());
  session->sendTracked(XmlElement::make("message").withAttribute("id", "M5"),
                       outcomes.completion());
  session->conversations().deleteChat(session->conversations().chatID("bob@quorvex.test"));
  EXPECT_FALSE(session->pendingRequests().contains("M4", EntryTable::sends));
  EXPECT_TRUE(session->pendingRequests().contains("M5", EntryTable::sends));
  // The transport may still report a send whose entry was dropped; its completion must not be
  // called, neither by the deletion nor now.
  transports.last().report(JabberTransportEvent::sent("M4"));
  EXPECT_TRUE(outcomes.lines.isEmpty());
}

TEST_F(JabberSessionTest, RequestsExpireAndALateReplyFindsNothing) {
  goOnline();
  JabberOutcomes outcomes;
  const QString id = openRequest(outcomes);
  session->sendTracked(XmlElement::make("presence").withAttribute("id", "P2"),
                       outcomes.completion());
  // A message waits as long as its connection lives.
  JabberOutcomes message;
  session->sendTracked(XmlElement::make("message").withAttribute("id", "M2"), message.completion());
  ASSERT_TRUE(testsupport::waitUntil([&] { return outcomes.lines.size() == 2; }));
  const QString expired = "failed: " + QLatin1String(JabberPendingRequests::timeoutText);
  EXPECT_EQ(outcomes.lines, QStringList({expired, expired}));
  // Emptied first, so the check below shows that the late result is passed over in silence and not
  // answered with an error.
  transports.last().sent.clear();
  session->receive("<iq type='result' id='" + id + "'/>");
  transports.last().report(JabberTransportEvent::sent("P2"));
  EXPECT_EQ(outcomes.lines.size(), 2);
  EXPECT_TRUE(transports.last().sent.isEmpty());
  EXPECT_TRUE(message.lines.isEmpty());
  transports.last().report(JabberTransportEvent::sent("M2"));
  EXPECT_EQ(message.lines, QStringList{"ok: sent"});
}

TEST_F(JabberSessionTest, ASendTheTransportRefusesFailsAtOnce) {
  goOnline();
  // Set on the transport already in use, so going online has succeeded and only what is sent from
  // here on is refused.
  transports.last().refuseSend = JabberError{"Connect to Jabber before changing contacts."};
  JabberOutcomes outcomes;
  session->sendIQ("get", JabberSession::namespacedElement("query", "jabber:iq:roster"),
                  outcomes.completion());
  session->sendTracked(XmlElement::make("message").withAttribute("id", "M3"),
                       outcomes.completion());
  const QString refused = "failed: Connect to Jabber before changing contacts.";
  EXPECT_EQ(outcomes.lines, QStringList({refused, refused}));
  // A refused entry is taken out again at once; left open, it would be completed a second time
  // when its timeout ran out.
  EXPECT_EQ(session->pendingRequests().count(EntryTable::requests), 0);
  EXPECT_EQ(session->pendingRequests().count(EntryTable::sends), 0);
}

TEST_F(JabberSessionTest, StanzasAreDroppedUntilConnected) {
  session->connect(kSessionAccount);
  // The same kind of ping is answered once the session is connected, as the pingFromAPeer case
  // shows, so the silence here comes from the state alone.
  session->receive("<iq type='get' id='p' from='x@y/z'><ping xmlns='urn:xmpp:ping'/></iq>");
  EXPECT_TRUE(transports.last().sent.isEmpty());
}

// One stanza received while a request is open ("{id}" stands for its id): the reply the
// session sends (empty: none) and what became of the request (empty: still open).
struct ReceivedCase {
  const char *name;
  const char *stanza;
  const char *reply;
  // Written as the completion's line. For an error it names the first condition that is not the
  // text element, "item-not-found" even when text comes before it; with no condition at all it
  // says that the request was rejected.
  const char *request;
};

void PrintTo(const ReceivedCase &c, std::ostream *out) {
  *out << c.name;
}

class JabberSessionReceiveTest : public JabberSessionTest,
                                 public ::testing::WithParamInterface<ReceivedCase> {};

// A result completes the request only if it has the right id and comes from no one named, from the
// account's domain or from the bare account. With a resource or from another server it leaves the
// request open, so a peer that guesses an id cannot answer in the server's place.
TEST_P(JabberSessionReceiveTest, AnswersAndCompletesAsTheSenderAndKindDemand) {
  goOnline();
  JabberOutcomes outcomes;
  // Opened in every case, including those that only look at the reply, so each stanza is also
  // shown to leave an unrelated request alone.
  const QString id = openRequest(outcomes);
  session->receive(QString::fromUtf8(GetParam().stanza).replace("{id}", id));
  const QStringList sent = transports.last().sent;
  EXPECT_EQ(sent.isEmpty() ? QString() : describeReply(sent.join(" | ")),
            QString::fromUtf8(GetParam().reply));
  EXPECT_LE(sent.size(), 1);
  EXPECT_EQ(outcomes.lines.isEmpty() ? QString() : outcomes.lines.join(" | "),
            QString::fromUtf8(GetParam().request));
}

constexpr char kUnavailable[] =
    " error cancel service-unavailable urn:ietf:params:xml:ns:xmpp-stanzas";

// A get or set nobody handles still gets an answer, the service-unavailable error, while results,
// errors, messages and presence get none. Roster pushes are stricter than results: they count
// without a sender or from the bare account, not from the domain, and need exactly one item. Those
// that do not qualify are dropped without even an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, JabberSessionReceiveTest,
    ::testing::Values(
        ReceivedCase{"pingFromAPeer",
                     "<iq type='get' id='p1' from='bob@quorvex.test/x'>"
                     "<ping xmlns='urn:xmpp:ping'/></iq>",
                     "iq result id=p1 to=bob@quorvex.test/x", ""},
        ReceivedCase{"pingInAnotherNamespace",
                     "<iq type='get' id='p2' from='bob@quorvex.test/x'><ping xmlns='urn:x'/></iq>",
                     "iq error id=p2 to=bob@quorvex.test/x error cancel service-unavailable "
                     "urn:ietf:params:xml:ns:xmpp-stanzas",
                     ""},
        ReceivedCase{"unknownGet",
                     "<iq type='get' id='v1' from='bob@quorvex.test/x'>"
                     "<query xmlns='jabber:iq:version'/></iq>",
                     "iq error id=v1 to=bob@quorvex.test/x error cancel service-unavailable "
                     "urn:ietf:params:xml:ns:xmpp-stanzas",
                     ""},
        ReceivedCase{"unknownSetWithoutFromOrId", "<iq type='set'><x xmlns='urn:y'/></iq>",
                     "iq error id= to=(none) error cancel service-unavailable "
                     "urn:ietf:params:xml:ns:xmpp-stanzas",
                     ""},
        ReceivedCase{"resultFromTheDomain", "<iq type='result' id='{id}' from='quorvex.test'/>", "",
                     "ok: iq"},
        ReceivedCase{"resultFromTheBareAccountInAnotherCase",
                     "<iq type='result' id='{id}' from='ALICE@Quorvex.test'/>", "", "ok: iq"},
        ReceivedCase{"resultWithoutFrom", "<iq type='result' id='{id}'/>", "", "ok: iq"},
        ReceivedCase{"resultFromTheAccountWithAResource",
                     "<iq type='result' id='{id}' from='alice@quorvex.test/other'/>", "", ""},
        ReceivedCase{"resultFromAnotherServer", "<iq type='result' id='{id}' from='evil.test'/>",
                     "", ""},
        ReceivedCase{"resultMatchingNothing", "<iq type='result' id='nothing'/>", "", ""},
        ReceivedCase{"errorWithoutErrorChild", "<iq type='error' id='{id}'/>", "",
                     "failed: Jabber server: request rejected."},
        ReceivedCase{"errorWithOnlyText",
                     "<iq type='error' id='{id}'><error type='cancel'><text "
                     "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>no</text></error></iq>",
                     "", "failed: Jabber server: request rejected."},
        ReceivedCase{"errorWithTextThenCondition",
                     "<iq type='error' id='{id}'><error type='cancel'><text "
                     "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>no</text><item-not-found "
                     "xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error></iq>",
                     "", "failed: Jabber server: item-not-found."},
        ReceivedCase{"rosterPushWithoutFrom",
                     "<iq type='set' id='r1'><query xmlns='jabber:iq:roster'>"
                     "<item jid='bob@quorvex.test'/></query></iq>",
                     "iq result id=r1 to=(none)", ""},
        ReceivedCase{"rosterPushFromTheBareAccount",
                     "<iq type='set' id='r2' from='Alice@quorvex.test'><query "
                     "xmlns='jabber:iq:roster'><item jid='bob@quorvex.test'/></query></iq>",
                     "iq result id=r2 to=Alice@quorvex.test", ""},
        ReceivedCase{"rosterPushFromTheDomain",
                     "<iq type='set' id='r3' from='quorvex.test'><query xmlns='jabber:iq:roster'>"
                     "<item jid='bob@quorvex.test'/></query></iq>",
                     "", ""},
        ReceivedCase{"rosterPushFromAPeer",
                     "<iq type='set' id='r4' from='bob@quorvex.test/x'><query "
                     "xmlns='jabber:iq:roster'><item jid='eve@quorvex.test'/></query></iq>",
                     "", ""},
        ReceivedCase{"rosterPushWithTwoItems",
                     "<iq type='set' id='r5'><query xmlns='jabber:iq:roster'><item jid='a@b'/>"
                     "<item jid='c@d'/></query></iq>",
                     "", ""},
        ReceivedCase{"messageAndPresenceAreNotAnswered",
                     "<message from='bob@quorvex.test/x' type='chat'><body>hi</body></message>", "",
                     ""},
        ReceivedCase{"otherElement", "<stream:features/>", "", ""},
        ReceivedCase{"unreadable", "<iq type='get'", "", ""}),
    [](const ::testing::TestParamInfo<ReceivedCase> &caseInfo) { return caseInfo.param.name; });

} // namespace
