/*
 * Drives a Telegram session through its whole life: opening the library, sending, receiving and
 * closing. In most tests a scripted TDLib stands in for the real one, holding queued objects for
 * the session to read and recording what is sent to it. A session opens the library on a worker
 * thread, creates its client when that is done, reads in limited portions on a timer, and on
 * teardown sends a close request and reads on until its client reports that it is closed. The last
 * two tests run the same path against the real library.
 */
#include "telegram/TelegramSession.h"
#include "support/ChildProcess.h"
#include "support/MainThreadTurns.h"
#include "support/TestSupport.h"
#include "support/telegram/ScriptedTdjson.h"
#include "support/telegram/SessionStart.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using Step = TelegramSession::Step;

// One request as a session's sender function receives it, before any type has been written into
// the fields.
struct SentRequest {
  QString type;
  QJsonObject fields;
  bool operator==(const SentRequest &) const = default;
};

void PrintTo(const SentRequest &value, std::ostream *os) {
  *os << value.type.toStdString() << ' '
      << QJsonDocument(value.fields).toJson(QJsonDocument::Compact).toStdString();
}

// Input that is not a JSON object gives an empty object, without a parse error.
QJsonObject object(const char *json) {
  return QJsonDocument::fromJson(json).object();
}

QString typeOf(const QJsonObject &value) {
  return value.value(QLatin1String("@type")).toString();
}

// A session on the scripted TDLib that records every object it is handed.
struct ScriptedSession {
  // Declared first and so destroyed last: the session's teardown still sends its close request and
  // reads the answers from here.
  ScriptedTdjson tdlib;
  // Before the session: its teardown still reports what it receives.
  QList<QJsonObject> received;
  // Held by pointer so that a test can end the session at a chosen moment and then look at what
  // was sent and received.
  std::unique_ptr<TelegramSession> session = std::make_unique<TelegramSession>();

  // The folder and the observer are set before start, so the scripted library is the one opened
  // and the very first read is already recorded.
  ScriptedSession() {
    session->setLibraryFolder(ScriptedTdjson::folder());
    session->setReceiveObserver([this](const QJsonObject &value) { received.append(value); });
  }
  // Waits until the library has been opened, since start itself returns earlier. A failed
  // assertion leaves only this function; the calling test goes on.
  void start() { ASSERT_TRUE(startAndOpen(*session, 12345, QStringLiteral("hash"))); }
};

} // namespace

// A step carries a text besides its kind, and equality includes it: two password steps with
// different hints are different steps.
TEST(TelegramSessionStepTest, EqualityAndReadinessFollowTheStepAndItsText) {
  EXPECT_EQ(Step(), Step::idle());
  EXPECT_EQ(Step::password(QStringLiteral("pet")), Step::password(QStringLiteral("pet")));
  EXPECT_NE(Step::password(QStringLiteral("pet")), Step::password(QString()));
  EXPECT_NE(Step::unavailable(QStringLiteral("a")), Step::unavailable(QStringLiteral("b")));
  EXPECT_EQ(Step::password(QStringLiteral("pet")).hint(), QStringLiteral("pet"));
  EXPECT_EQ(Step::unavailable(QStringLiteral("why")).reason(), QStringLiteral("why"));

  const Step notReady[] = {Step::idle(),
                           Step::starting(),
                           Step::phoneNumber(),
                           Step::verificationCode(),
                           Step::password(QString()),
                           Step::password(QStringLiteral("hint")),
                           Step::unavailable(QStringLiteral("gone"))};
  TelegramSession session;
  // Goes through the steps before and beside ready, with and without a hint, since requests such
  // as the connection preferences depend on this answer.
  for (const Step &step : notReady) {
    session.setStep(step);
    EXPECT_FALSE(session.isReady()) << int(step.kind());
  }
  session.setStep(Step::ready());
  EXPECT_TRUE(session.isReady());
}

// Observers re-read on each notification, so assigning an equal value notifies too.
TEST(TelegramSessionTest, EveryPublishedFieldNotifiesOnEveryAssignment) {
  TelegramSession session;
  const QMetaObject *meta = session.metaObject();
  int published = 0;
  // Begins at the session's own properties and leaves out those inherited from QObject.
  for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    ASSERT_TRUE(property.hasNotifySignal()) << property.name();
    // Each property gets its own spy and is written with the value just read. The one expected
    // notification therefore comes from the assignment alone, not from a change.
    QSignalSpy spy(&session, property.notifySignal());
    const QVariant initial = property.read(&session);
    ASSERT_TRUE(property.write(&session, initial)) << property.name();
    EXPECT_EQ(spy.count(), 1) << property.name();
    ++published;
  }
  // Keeps the loop from passing on an empty or shortened list. A new published property has to be
  // counted here.
  EXPECT_EQ(published, 15);

  QSignalSpy chats(&session, &TelegramSession::chatsChanged);
  Chat chat;
  chat.id = QStringLiteral("42");
  chat.title = QStringLiteral("Ada");
  const QList<Chat> list{chat};
  session.setChats(list);
  session.setChats(list);
  EXPECT_EQ(chats.count(), 2);
  EXPECT_EQ(session.chats(), list);
}

TEST(TelegramSessionTest, StartsOnceWritesTheVersionRequestAndDrainsAtOnce) {
  ScriptedSession s;
  // Both objects wait before the session starts, so they can be received only by the drain that
  // start brings about.
  s.tdlib.queue(object(R"({"@type":"updateOption","name":"version"})"));
  s.tdlib.queue(object(R"({"@type":"updateAuthorizationState"})"));
  QSignalSpy steps(s.session.get(), &TelegramSession::stepChanged);

  s.start();
  EXPECT_EQ(s.session->step(), Step::starting());
  EXPECT_EQ(steps.count(), 1);
  EXPECT_EQ(s.session->state().apiID, 12345);
  EXPECT_EQ(s.session->state().apiHash, QStringLiteral("hash"));
  // The version request is the first and only text sent on starting, compared character by
  // character.
  EXPECT_EQ(s.tdlib.sentTexts(),
            QStringList{QStringLiteral(R"({"@type":"getOption","name":"version"})")});
  EXPECT_EQ(s.tdlib.sentClientIDs(), QList<int>{1});
  EXPECT_EQ(s.session->state().clientID, 1);
  EXPECT_EQ(s.received.size(), 2) << "the first drain does not wait for the timer";
  ASSERT_TRUE(s.session->state().receiveTimer);
  EXPECT_EQ(s.session->state().receiveTimer->interval(), TelegramSession::receiveIntervalMs);
  EXPECT_TRUE(s.session->state().receiveTimer->isActive());

  // A second start must change nothing: no second client, no second request, no step change, and
  // the first credentials stay in place.
  s.session->start(1, QStringLiteral("other"));
  EXPECT_EQ(s.tdlib.clientsCreated(), 1);
  EXPECT_EQ(s.tdlib.sentTexts().size(), 1);
  EXPECT_EQ(s.session->state().apiID, 12345);
  EXPECT_EQ(s.session->state().apiHash, QStringLiteral("hash"));
  EXPECT_EQ(steps.count(), 1);
}

TEST(TelegramSessionTest, StartWithoutTdlibLeavesTheSessionUnavailableForGood) {
  QTemporaryDir empty;
  TelegramSession session;
  session.setLibraryFolder(empty.path());
  ASSERT_TRUE(startAndOpen(session, 7, QStringLiteral("hash")));
  EXPECT_EQ(session.step(),
            Step::unavailable(QStringLiteral("TDLib is not bundled in this build.")));
  EXPECT_FALSE(session.state().runtime);
  EXPECT_FALSE(session.state().clientID);
  EXPECT_FALSE(session.state().receiveTimer);
  // The credentials are recorded even though the library could not be opened, which lets the check
  // below tell that the later start did not replace them.
  EXPECT_EQ(session.state().apiID, 7);

  // The folder now holds a usable library, yet the failed first start counts, so no client is
  // created.
  session.setLibraryFolder(ScriptedTdjson::folder());
  ScriptedTdjson tdlib;
  session.start(8, QStringLiteral("again"));
  EXPECT_EQ(tdlib.clientsCreated(), 0);
  EXPECT_EQ(session.state().apiID, 7);
}

// The library opens on a worker thread: start returns in starting, and a session that goes
// away or shuts down before the library is handed back drops it without creating a client.
TEST(TelegramSessionTest, TheLibraryOpensOffTheMainThreadAndALateOneIsDropped) {
  ScriptedTdjson tdlib;
  {
    // This session is destroyed while its library may still be opening, so the result has nobody
    // left to go to.
    TelegramSession gone;
    gone.setLibraryFolder(ScriptedTdjson::folder());
    gone.start(1, QStringLiteral("hash"));
    EXPECT_EQ(gone.step(), Step::starting());
    EXPECT_FALSE(gone.state().runtime);
  }
  TelegramSession closed;
  closed.setLibraryFolder(ScriptedTdjson::folder());
  closed.start(2, QStringLiteral("hash"));
  // Here the session object lives on but has been shut down, and the late library must not bring
  // it back to life.
  closed.shutDown();
  TelegramSession session;
  session.setLibraryFolder(ScriptedTdjson::folder());
  ASSERT_TRUE(startAndOpen(session, 3, QStringLiteral("hash")));
  // Waiting for the pool lets the workers of all three sessions finish, and processing events then
  // delivers what they posted. Without both steps the checks could run before a late library had a
  // chance to arrive.
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  EXPECT_FALSE(closed.state().runtime);
  // Three sessions were started, but only the third may have created a client.
  EXPECT_EQ(tdlib.clientsCreated(), 1);
  EXPECT_TRUE(session.state().runtime);
}

TEST(TelegramSessionTest, StartWithALibraryLackingAnEntryPointNamesIt) {
  TelegramSession session;
  // The library in this folder loads but lacks one function, so the reason must name that function
  // instead of calling TDLib absent.
  session.setLibraryFolder(ScriptedTdjson::folderWithoutExecute());
  ASSERT_TRUE(startAndOpen(session, 7, QStringLiteral("hash")));
  EXPECT_EQ(session.step(), Step::unavailable(QStringLiteral(
                                "TDLib is missing the required function td_execute.")));
}

TEST(TelegramSessionTest, SendWritesCompactJsonWithTheTypeArgument) {
  ScriptedSession s;
  s.session->send(QStringLiteral("getMe"), {});
  EXPECT_TRUE(s.tdlib.sentTexts().isEmpty()) << "not started: dropped";

  s.start();
  // The fields carry a type of their own on purpose: the type argument must win, while the other
  // fields, including the extra object, go through unchanged.
  s.session->send(
      QStringLiteral("getChatHistory"),
      object(R"({"@type":"wrong","chat_id":-100,"@extra":{"purpose":"initial_history"}})"));
  s.session->send(QStringLiteral("sendMessage"), object(R"({"text":"Zoë \u263a"})"));
  const QStringList sent = s.tdlib.sentTexts();
  // The version request from starting is at index 0, so the two requests made here are at 1 and 2.
  ASSERT_EQ(sent.size(), 3);
  EXPECT_EQ(
      QJsonDocument::fromJson(sent[1].toUtf8()).object(),
      object(
          R"({"@type":"getChatHistory","chat_id":-100,"@extra":{"purpose":"initial_history"}})"));
  EXPECT_FALSE(sent[1].contains(u' ')) << sent[1].toStdString();
  EXPECT_EQ(s.tdlib.sentRequests()[2].value(QLatin1String("text")).toString(),
            QStringLiteral("Zoë ☺"));

  // JSON cannot hold these numbers: the request is dropped rather than sent with nulls.
  s.session->send(QStringLiteral("setOption"), {{"value", std::nan("")}});
  // The infinity sits in an array inside an object, so a check of the top level alone would let it
  // pass. The count below stays at 3 when both requests are dropped.
  s.session->send(QStringLiteral("setOption"),
                  {{"value", QJsonObject{{"list", QJsonArray{1, INFINITY}}}}});
  EXPECT_EQ(s.tdlib.sentTexts().size(), 3);
}

// A sender function takes the place of TDLib for everything passed to send, even before start, and
// sees the fields as given, so the type inside them is not overwritten. Starting still opens the
// library and sends it the version request directly.
TEST(TelegramSessionTest, RequestSenderTakesRequestsUnchangedAndTdlibGetsOnlyTheVersionRequest) {
  ScriptedTdjson tdlib;
  QList<SentRequest> captured;
  TelegramSession session([&](const QString &type, const QJsonObject &fields) {
    captured.append({type, fields});
  });
  session.setLibraryFolder(ScriptedTdjson::folder());
  session.send(QStringLiteral("viewMessages"), object(R"({"chat_id":5,"@type":"kept"})"));
  ASSERT_TRUE(startAndOpen(session, 1, QStringLiteral("hash")));
  session.send(QStringLiteral("getMe"), {});
  EXPECT_EQ(captured,
            (QList<SentRequest>{{"viewMessages", object(R"({"chat_id":5,"@type":"kept"})")},
                                {"getMe", {}}}));
  EXPECT_EQ(tdlib.sentTexts(),
            QStringList{QStringLiteral(R"({"@type":"getOption","name":"version"})")});
}

// Pairs a settings profile and the online choice with the network type name that TDLib should be
// given.
struct ConnectionCase {
  const char *name;
  QString profile;
  bool appearOnline;
  QString networkType;
};

void PrintTo(const ConnectionCase &value, std::ostream *os) {
  *os << value.name;
}

class TelegramConnectionPreferencesTest : public testing::TestWithParam<ConnectionCase> {};

TEST_P(TelegramConnectionPreferencesTest, SendsNetworkTypeThenOnlineOption) {
  QList<SentRequest> captured;
  TelegramSession session([&](const QString &type, const QJsonObject &fields) {
    captured.append({type, fields});
  });
  // The same call is made before and after the session is ready. The first must be dropped and not
  // kept for later, or the list below would hold four requests.
  session.applyConnectionPreferences(GetParam().profile, GetParam().appearOnline);
  EXPECT_TRUE(captured.isEmpty()) << "not ready: nothing is sent";

  session.setStep(Step::ready());
  session.applyConnectionPreferences(GetParam().profile, GetParam().appearOnline);
  const QJsonObject online{{"@type", "optionValueBoolean"}, {"value", GetParam().appearOnline}};
  // The list comparison fixes the order as well: network type first, online option second.
  EXPECT_EQ(captured,
            (QList<SentRequest>{
                {"setNetworkType", {{"type", QJsonObject{{"@type", GetParam().networkType}}}}},
                {"setOption", {{"name", "online"}, {"value", online}}}}));
}

// Profile names are matched exactly, including their case, and whatever is not recognised, even an
// empty name, becomes networkTypeOther.
INSTANTIATE_TEST_SUITE_P(
    Profiles, TelegramConnectionPreferencesTest,
    testing::Values(ConnectionCase{"WifiOnline", "wifi", true, "networkTypeWiFi"},
                    ConnectionCase{"LowDataHidden", "low-data", false, "networkTypeMobile"},
                    ConnectionCase{"Automatic", "automatic", true, "networkTypeOther"},
                    ConnectionCase{"Empty", "", true, "networkTypeOther"},
                    ConnectionCase{"WifiInCapitals", "WIFI", false, "networkTypeOther"}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(TelegramSessionDrainTest, TakesAtMostFortyObjectsPerTick) {
  ScriptedSession s;
  s.start();
  for (int i = 0; i < 100; ++i) {
    s.tdlib.queue(QJsonObject{{"@type", "updateNumber"}, {"n", i}});
  }
  // A hundred objects at forty per tick give 40, 40 and then the remaining 20. The limit keeps a
  // long queue from holding the main thread in a single turn.
  const int taken[] = {40, 40, 20};
  for (int expected : taken) {
    s.received.clear();
    // Called directly, without turning the event loop, so the session's timer cannot take objects
    // in between.
    s.session->drain();
    EXPECT_EQ(s.received.size(), expected);
  }
  EXPECT_EQ(s.received.last().value(QLatin1String("n")).toInt(), 99);
  EXPECT_EQ(s.tdlib.pending(), 0);
}

// An object that cannot be read ends the tick just as an empty queue would, but it has been taken
// off the queue, so the next tick carries on behind it.
TEST(TelegramSessionDrainTest, JunkEndsTheTickAndIsLost) {
  ScriptedSession s;
  s.start();
  s.tdlib.queue(object(R"({"@type":"first"})"));
  // Invalid UTF-8 is replaced, not refused.
  s.tdlib.queue(QByteArray("{\"@type\":\"second\",\"name\":\"A\xff\"}"));
  s.tdlib.queue(QByteArray("[1,2]"));
  s.tdlib.queue(object(R"({"@type":"third"})"));
  s.tdlib.queue(QByteArray("{not json"));
  s.tdlib.queue(object(R"({"@type":"fourth"})"));

  QStringList types;
  QString secondName;
  // The first tick reads first and second and stops at the array, the second reads third and stops
  // at the broken text, and the third reads fourth.
  for (int tick = 0; tick < 3; ++tick) {
    s.received.clear();
    s.session->drain();
    QStringList tickTypes;
    for (const QJsonObject &value : s.received) {
      tickTypes.append(typeOf(value));
      if (typeOf(value) == u"second") {
        secondName = value.value(QLatin1String("name")).toString();
      }
    }
    types.append(tickTypes.join(u','));
  }
  EXPECT_EQ(types, (QStringList{"first,second", "third", "fourth"}));
  EXPECT_EQ(secondName, QStringLiteral("A\uFFFD"));
}

TEST(TelegramSessionDrainTest, TheTimerDrainsThroughTheEventLoop) {
  ScriptedSession s;
  // A short interval, set before start creates the timer, keeps the wait brief.
  s.session->setReceiveInterval(5);
  s.start();
  for (int i = 0; i < 100; ++i) {
    s.tdlib.queue(QJsonObject{{"@type", "updateNumber"}, {"n", i}});
  }
  // With forty objects at most per tick, all hundred arrive only if the timer fires repeatedly.
  EXPECT_TRUE(testsupport::waitUntil([&] { return s.received.size() == 100; }));
}

TEST(TelegramSessionTeardownTest, ClosesTheClientAndDrainsUntilClosed) {
  ScriptedSession s;
  s.start();
  // Still unread when the session goes away; the teardown must hand it to the observer before the
  // answers to the close request.
  s.tdlib.queue(object(R"({"@type":"updateOption"})"));
  s.session.reset();

  const QList<QJsonObject> sent = s.tdlib.sentRequests();
  // The version request from starting and the close request, nothing else.
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(s.tdlib.sentTexts().last(), QStringLiteral(R"({"@type":"close"})"));
  EXPECT_EQ(s.tdlib.sentClientIDs().last(), 1);
  QStringList types;
  for (const QJsonObject &value : s.received) {
    // Joins the type and the authorization state, so an object without a state ends in a bare
    // slash, as in \"ok/\".
    types.append(
        typeOf(value) + u'/' +
        value.value(QLatin1String("authorization_state")).toObject().value("@type").toString());
  }
  EXPECT_EQ(types, (QStringList{"updateOption/", "ok/",
                                "updateAuthorizationState/authorizationStateClosing",
                                "updateAuthorizationState/authorizationStateClosed"}));
}

TEST(TelegramSessionTeardownTest, StopsReadingAtOurClientsClosedState) {
  ScriptedSession s;
  // Turns off the scripted answer to the close request, so that the states queued below are the
  // only ones the teardown reads.
  s.tdlib.answerClose(false);
  s.start();
  const auto state = [](const char *authorizationState, int client) {
    return QJsonObject{{"@type", "updateAuthorizationState"},
                       {"authorization_state", QJsonObject{{"@type", authorizationState}}},
                       {"@client_id", client}};
  };
  // A closed state ends the teardown only if it carries this session's client id, which is 1. This
  // one is read and passed over.
  s.tdlib.queue(state("authorizationStateClosed", 2)); // another client's
  s.tdlib.queue(state("authorizationStateClosing", 1));
  s.tdlib.queue(state("authorizationStateClosed", 1));
  s.tdlib.queue(object(R"({"@type":"late"})"));
  s.session->shutDown();
  // Two closed states and the closing one between them are read; the late object behind them stays
  // in the queue.
  EXPECT_EQ(s.received.size(), 3);
  EXPECT_EQ(s.tdlib.pending(), 1) << "nothing is read after the closed state";
  EXPECT_FALSE(s.session->state().runtime);
  EXPECT_FALSE(s.session->state().receiveTimer);

  // Draining after the shutdown and then destroying the session must both find the work done:
  // nothing more is read, and the close request is not sent a second time.
  s.session->drain();
  s.session.reset();
  EXPECT_EQ(s.tdlib.pending(), 1) << "nothing is read after the runtime is released";
  EXPECT_EQ(s.tdlib.sentTexts().count(QStringLiteral(R"({"@type":"close"})")), 1);
}

TEST(TelegramSessionTeardownTest, GivesUpWaitingForAClientThatDoesNotClose) {
  ScriptedSession s;
  // With no answer to the close request, only the time limit can end the teardown.
  s.tdlib.answerClose(false);
  s.session->setCloseWait(300);
  s.start();
  QElapsedTimer clock;
  clock.start();
  // Past the wait by the clock (a starved thread only waits longer), and within it by what the
  // thread itself spent: its work and its waits for TDLib, apart from the time it waited for a
  // processor. A teardown that waited longer than it was told would be held that long by TDLib.
  const testsupport::TurnCost teardown = testsupport::costOf([&] { s.session.reset(); });
  EXPECT_GE(clock.elapsed(), 300);
  // The bound is ten times the wait, which leaves room for the thread's own work and still catches
  // a teardown that does not keep to its limit.
  EXPECT_LT(teardown.workMs + teardown.blockedMs, 3000) << teardown.text();
  EXPECT_EQ(s.tdlib.sentTexts().last(), QStringLiteral(R"({"@type":"close"})"));
}

TEST(TelegramSessionTeardownTest, NeverStartedSessionSendsNothing) {
  ScriptedTdjson tdlib;
  {
    TelegramSession session;
    // The folder holds a usable library, so the silence comes from the missing start and not from
    // a library that could not be found.
    session.setLibraryFolder(ScriptedTdjson::folder());
  }
  EXPECT_TRUE(tdlib.sentTexts().isEmpty());
}

// The real TDLib, offline: the version request is answered through the receive loop, and the
// client closes when the session goes away.
TEST(TelegramSessionRealTdlibTest, VersionArrivesThroughTheReceiveLoopAndTheClientCloses) {
  // No library folder is set, so the session looks for TDLib where it does by default.
  auto session = std::make_unique<TelegramSession>();
  QList<QJsonObject> received;
  session->setReceiveObserver([&](const QJsonObject &value) { received.append(value); });
  session->start(1, QStringLiteral("hash"));
  ASSERT_EQ(session->step(), Step::starting());
  // Searches everything received so far, because other updates may come before the answer to the
  // version request.
  const auto versionAnswer = [&] {
    for (const QJsonObject &value : received) {
      if (typeOf(value) == u"optionValueString") {
        return value.value(QLatin1String("value")).toString();
      }
    }
    return QString();
  };
  EXPECT_TRUE(testsupport::waitUntil([&] { return !versionAnswer().isEmpty(); }));
  // Ties the test to the TDLib version in use; a change of that version has to be repeated here.
  EXPECT_EQ(versionAnswer(), QStringLiteral("1.8.65"));

  // Emptied so that whatever is found afterwards was received during the teardown.
  received.clear();
  session.reset();
  ASSERT_FALSE(received.isEmpty());
  // The last object must be the closed state, which shows that the teardown waited for the client
  // instead of leaving it open.
  EXPECT_EQ(received.last().value(QLatin1String("authorization_state")).toObject().value("@type"),
            QStringLiteral("authorizationStateClosed"));
}

// TDLib aborts the process exit when one of its clients is still open; the session closes its
// client when it goes away. The child signs nothing in: it starts, hears the version and exits.
TEST(TelegramSessionRealTdlibTest, ProcessExitsCleanlyAfterTheSessionGoesAway) {
  // The same test plays both parts: with this variable set it is the child that runs a session,
  // otherwise it is the parent that starts the children.
  if (qEnvironmentVariableIsSet("QUORVEX_TEST_CHILD")) {
    TelegramSession session;
    bool answered = false;
    session.setReceiveObserver([&](const QJsonObject &value) {
      answered = answered || typeOf(value) == u"optionValueString";
    });
    session.start(1, QStringLiteral("hash"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return answered; }));
    // Returning destroys the session and so closes its client before the child process exits,
    // which is the order the parent checks for.
    return;
  }
  for (int run = 0; run < 3; ++run) {
    // The child is told which test to run by this text, so renaming the suite or the test means
    // changing it here as well.
    EXPECT_TRUE(testsupport::exitsCleanlyInChild(
        QStringLiteral("TelegramSessionRealTdlibTest.ProcessExitsCleanlyAfterTheSessionGoesAway")));
  }
}
