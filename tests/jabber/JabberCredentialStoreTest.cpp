/*
 * Exercises a store that keeps one Jabber account as a JSON item in the system keyring and
 * publishes everything but the password through getters and change signals. The fixture gives a
 * test its own keyring service, through which the test can read or plant the raw item behind the
 * store's back. Checks therefore compare three views: the item's bytes, the published fields, and
 * the account details the store hands out on request. Reads and writes are answered through the
 * event loop, so tests either wait for the answer or assert what holds before it. The two cases
 * that need a broken or silent session bus run again in a child process, where the bus can be
 * replaced without touching the other tests.
 */
#include "jabber/JabberCredentialStore.h"
#include "jabber/JabberAccountWrites.h"
#include "support/ChildProcess.h"
#include "support/SilentSessionBus.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

// Runs against gnome-keyring on the private session bus of scripts/test-env; every test keeps
// its item under a service id of its own.
namespace {

using Kind = JabberAccountError::Kind;

// Each call yields a new id, so code that wants to reach the same item again must keep the
// SecretStore rather than call this twice.
QString uniqueService() {
  return QStringLiteral("org.quorvex.Quorvex5.tests.jabber.") +
         QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The published fields, for comparing a whole state at once.
struct Published {
  // The password is not part of the published state; tests check it by decoding the item or
  // through storedDetails.
  QString jid, server;
  int port = 0;
  bool isConfigured = false;
  bool operator==(const Published &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Published. Without it a failed comparison would print raw bytes.
void PrintTo(const Published &p, std::ostream *out) {
  *out << "{" << p.jid.toStdString() << ", " << p.server.toStdString() << ", " << p.port << ", "
       << (p.isConfigured ? "configured" : "not configured") << "}";
}

Published published(const JabberCredentialStore &store) {
  return {store.jid(), store.server(), store.port(), store.isConfigured()};
}

// What a store shows while it has no account: before the keyring answers, after a removal and for
// an unreadable item. The port is then 5222, not the 0 that a default Published holds.
const Published unconfigured{QString(), QString(), 5222, false};

// The names of the store's change signals in the order they are emitted while it lives.
struct SignalLog {
  QStringList names;
  QList<QMetaObject::Connection> connections;
  // The lambdas capture this log, while the store is both sender and context of the connections. A
  // store that outlives the log, as in the loops below, would otherwise append to a destroyed
  // list.
  ~SignalLog() {
    for (const QMetaObject::Connection &connection : connections)
      QObject::disconnect(connection);
  }
  explicit SignalLog(JabberCredentialStore &store) {
    // The order here is only the order of connecting; names is filled in the order the store
    // emits, which is what the tests compare.
    const std::pair<const char *, void (JabberCredentialStore::*)()> signalList[] = {
        {"jid", &JabberCredentialStore::jidChanged},
        {"server", &JabberCredentialStore::serverChanged},
        {"port", &JabberCredentialStore::portChanged},
        {"isConfigured", &JabberCredentialStore::isConfiguredChanged},
        {"revision", &JabberCredentialStore::revisionChanged},
    };
    for (const auto &[name, signal] : signalList)
      connections.append(
          QObject::connect(&store, signal, &store,
                           [this, text = QString::fromLatin1(name)] { names.append(text); }));
  }
};

// Expected after every successful save or removal, including for fields whose value stays the
// same. List comparison is ordered, so revision must come last, when the other fields have already
// been announced.
const QStringList everyField{"jid", "server", "port", "isConfigured", "revision"};

class JabberCredentialStoreTest : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture object for each test, so the service id is new each time,
  // while all stores opened within one test share the same item.
  SecretStore keyring{uniqueService()};

  // A store that has had the keyring's answer.
  std::unique_ptr<JabberCredentialStore> open() {
    auto opened = std::make_unique<JabberCredentialStore>(keyring);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(testsupport::loaded(*opened));
    return opened;
  }
  // Goes straight to the keyring, bypassing any store, so it shows what was really written;
  // nullopt means no secret came back.
  std::optional<QByteArray> item() {
    return keyring.read(QLatin1String(JabberCredentialStore::itemAccount)).secret;
  }
  // Plants bytes without any store taking part, which allows damaged records. A failing ASSERT
  // here leaves only this function; the calling test goes on.
  void seed(const QByteArray &bytes) {
    ASSERT_EQ(keyring.write(QLatin1String(JabberCredentialStore::itemAccount), bytes),
              std::nullopt);
  }
};

TEST_F(JabberCredentialStoreTest, SaveChecksTheFieldsInOrderAndStoresWhatWasTyped) {
  // Rows that break several rules at once pin down the order of the checks: "user@" with port "0"
  // and no password reports the address, and a good address with port "0" and no password reports
  // the password. The port rows sit on both sides of the limits: 1 and 65535 are taken, 0 and
  // 65536 refused.
  const struct {
    const char *name, *jid, *server, *port, *password;
    std::optional<Kind> error;
    JabberAccount stored; // when saved
  } cases[] = {
      {"trimmed and lower-cased",
       " \tUser@Example.COM\n",
       "  XMPP.Example.com ",
       "5222",
       "pw",
       std::nullopt,
       {"user@example.com", "xmpp.example.com", 5222, "pw"}},
      {"plus sign, empty server, password of spaces",
       "user@example.com",
       "",
       "+5223",
       "   ",
       std::nullopt,
       {"user@example.com", "", 5223, "   "}},
      {"lowest port",
       "user@example.com",
       "",
       "1",
       "pw",
       std::nullopt,
       {"user@example.com", "", 1, "pw"}},
      {"highest port",
       "user@example.com",
       "",
       "65535",
       "pw",
       std::nullopt,
       {"user@example.com", "", 65535, "pw"}},
      {"resource", "user@example.com/home", "", "5222", "pw", Kind::invalidJID, {}},
      {"domain alone", "example.com", "", "5222", "pw", Kind::invalidJID, {}},
      {"empty address", "", "", "5222", "pw", Kind::invalidJID, {}},
      {"address before password and port", "user@", "", "0", "", Kind::invalidJID, {}},
      {"password before port", "user@example.com", "", "0", "", Kind::missingPassword, {}},
      {"leading space in port", "user@example.com", "", " 5222", "pw", Kind::invalidPort, {}},
      {"trailing space in port", "user@example.com", "", "5222 ", "pw", Kind::invalidPort, {}},
      {"decimal point", "user@example.com", "", "5222.0", "pw", Kind::invalidPort, {}},
      {"port zero", "user@example.com", "", "0", "pw", Kind::invalidPort, {}},
      {"port above range", "user@example.com", "", "65536", "pw", Kind::invalidPort, {}},
      {"negative port", "user@example.com", "", "-5222", "pw", Kind::invalidPort, {}},
      {"empty port", "user@example.com", "", "", "pw", Kind::invalidPort, {}},
      {"port beyond 64 bits",
       "user@example.com",
       "",
       "99999999999999999999",
       "pw",
       Kind::invalidPort,
       {}},
  };
  auto store = open();
  // Starts from a configured account that differs from the first row in every field, so a save
  // that changed nothing would be noticed. Each later row starts from whatever the rows before it
  // left.
  ASSERT_EQ(jabbertest::saved(*store, "before@example.com", "old.example.com", "5269", "old"),
            std::nullopt);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray itemBefore = item().value_or("");
    const Published before = published(*store);
    const QUuid revisionBefore = store->revision();
    // Created after the state is recorded and destroyed at the end of the row, so it holds the
    // signals of this one save.
    SignalLog log(*store);

    const std::optional<JabberAccountError> error =
        jabbertest::saved(*store, QString::fromUtf8(c.jid), QString::fromUtf8(c.server),
                          QString::fromUtf8(c.port), QString::fromUtf8(c.password));
    // A refused save must leave no trace: same bytes in the keyring, same published fields, same
    // revision and no signal.
    if (c.error) {
      EXPECT_EQ(error, JabberAccountError::of(*c.error));
      EXPECT_EQ(item(), itemBefore);
      EXPECT_EQ(published(*store), before);
      EXPECT_EQ(store->revision(), revisionBefore);
      EXPECT_TRUE(log.names.isEmpty());
      continue;
    }
    EXPECT_EQ(error, std::nullopt);
    // Must be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(item());
    EXPECT_EQ(JabberCredentialStore::decode(*item()), c.stored);
    EXPECT_EQ(published(*store), (Published{c.stored.jid, c.stored.server, c.stored.port, true}));
    EXPECT_NE(store->revision(), revisionBefore);
    // All five signals are expected even if little changed. From "plus sign" to "lowest port" the
    // address and server stay the same and the port goes from 5223 to 1, yet jid, server and
    // isConfigured are announced too.
    EXPECT_EQ(log.names, everyField);
    EXPECT_EQ(jabbertest::storedDetails(*store), c.stored);
  }
}

TEST_F(JabberCredentialStoreTest, TheRecordIsTheDocumentedJson) {
  auto store = open();
  // The quote in the password shows that values are escaped rather than pasted into the JSON text.
  ASSERT_EQ(jabbertest::saved(*store, "user@example.com", "", "5222", "p\"w"), std::nullopt);
  const QJsonObject record = QJsonDocument::fromJson(item().value_or("")).object();
  // Object comparison ignores key order but is otherwise exact: an additional key, or a port
  // written as text, would fail.
  EXPECT_EQ(
      record,
      (QJsonObject{
          {"jid", "user@example.com"}, {"server", ""}, {"port", 5222}, {"password", "p\"w"}}));
}

TEST_F(JabberCredentialStoreTest, AnotherStoreReadsTheAccountAndTheKeyringOnEveryCall) {
  // The temporary store is destroyed at the end of this statement, so the store opened next can
  // know the account only from the keyring.
  ASSERT_EQ(jabbertest::saved(*open(), "user@example.com", "xmpp.example.com", "5223", "secret"),
            std::nullopt);
  auto store = open();
  EXPECT_EQ(published(*store), (Published{"user@example.com", "xmpp.example.com", 5223, true}));
  EXPECT_EQ(jabbertest::storedDetails(*store),
            (JabberAccount{"user@example.com", "xmpp.example.com", 5223, "secret"}));

  // The password comes from the item as it is now; the rest from what the store published.
  seed(JabberCredentialStore::encode({"other@example.com", "", 5222, "changed"}));
  // The planted item has another address, no server and port 5222, yet only its password "changed"
  // shows up in the answer.
  EXPECT_EQ(jabbertest::storedDetails(*store),
            (JabberAccount{"user@example.com", "xmpp.example.com", 5223, "changed"}));
  // Removed behind the store's back, so a nullopt answer can come only from asking the keyring
  // again, not from a remembered password.
  ASSERT_EQ(keyring.remove(QLatin1String(JabberCredentialStore::itemAccount)).error, std::nullopt);
  EXPECT_EQ(jabbertest::storedDetails(*store), std::nullopt);
}

TEST_F(JabberCredentialStoreTest, TheAccountIsAlsoReadWithoutWaiting) {
  ASSERT_EQ(jabbertest::saved(*open(), "user@example.com", "xmpp.example.com", "5223", "secret"),
            std::nullopt);
  auto store = open();
  // The outer optional tells whether the callback has run, the inner one whether it was given an
  // account. With a single optional, "no account" would look like "not answered yet".
  std::optional<std::optional<JabberAccount>> answer;
  // The returned handle has to be kept for as long as the answer is wanted; letting go of it
  // cancels the callback.
  auto call = store->accountDetailsLater(
      [&](const std::optional<JabberAccount> &account) { answer = account; });
  EXPECT_FALSE(answer.has_value()) << "answered before the call returned";
  ASSERT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, (JabberAccount{"user@example.com", "xmpp.example.com", 5223, "secret"}));

  // Dropping the call drops its answer.
  answer.reset();
  call = store->accountDetailsLater(
      [&](const std::optional<JabberAccount> &account) { answer = account; });
  call.reset();
  // Keeps the event loop running for a while, so that an answer which had not been dropped would
  // have had the chance to arrive.
  QTest::qWait(200);
  EXPECT_FALSE(answer.has_value());

  // Without an account: none.
  ASSERT_EQ(jabbertest::removed(*store), std::nullopt);
  call = store->accountDetailsLater(
      [&](const std::optional<JabberAccount> &account) { answer = account; });
  ASSERT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::nullopt);
}

TEST_F(JabberCredentialStoreTest, RemoveDeletesTheItemAndPublishesTheEmptyAccount) {
  auto store = open();
  ASSERT_EQ(jabbertest::saved(*store, "user@example.com", "xmpp.example.com", "5223", "secret"),
            std::nullopt);
  // The second round removes an account that is already gone. That still counts as success, gives
  // a new revision and emits every signal.
  for (const char *round : {"with an item", "without an item"}) {
    SCOPED_TRACE(round);
    const QUuid revisionBefore = store->revision();
    SignalLog log(*store);
    EXPECT_EQ(jabbertest::removed(*store), std::nullopt);
    EXPECT_EQ(item(), std::nullopt);
    EXPECT_EQ(published(*store), unconfigured);
    EXPECT_NE(store->revision(), revisionBefore);
    EXPECT_EQ(log.names, everyField);
    EXPECT_EQ(jabbertest::storedDetails(*store), std::nullopt);
  }
  EXPECT_EQ(published(*open()), unconfigured);
}

TEST_F(JabberCredentialStoreTest, ADamagedItemLooksAbsentUntilTheNextSave) {
  // Each row breaks the record in one way. Types are checked strictly: 5222.5 is not rounded,
  // "5222" is not converted, and a null server is refused although an empty one is valid.
  const struct {
    const char *name;
    QByteArray bytes;
  } cases[] = {
      {"no port", R"({"jid":"user@example.com","server":"","password":"pw"})"},
      {"port as text", R"({"jid":"user@example.com","server":"","port":"5222","password":"pw"})"},
      {"fractional port",
       R"({"jid":"user@example.com","server":"","port":5222.5,"password":"pw"})"},
      {"jid as number", R"({"jid":5,"server":"","port":5222,"password":"pw"})"},
      {"server null", R"({"jid":"user@example.com","server":null,"port":5222,"password":"pw"})"},
      {"not JSON", "user@example.com:pw"},
      {"an array", R"(["user@example.com","",5222,"pw"])"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Overwrites the good record that the previous round's save left behind.
    seed(c.bytes);
    auto store = open();
    EXPECT_EQ(published(*store), unconfigured);
    EXPECT_EQ(jabbertest::storedDetails(*store), std::nullopt);
    // Damage must not block the way out: a plain save replaces the unreadable item with a complete
    // record.
    ASSERT_EQ(jabbertest::saved(*store, "user@example.com", "", "5222", "pw"), std::nullopt);
    EXPECT_EQ(JabberCredentialStore::decode(item().value_or("")),
              (JabberAccount{"user@example.com", "", 5222, "pw"}));
  }
}

TEST_F(JabberCredentialStoreTest, ARecordWithoutPasswordOrAddressIsNotConfigured) {
  // Unlike a damaged item, this record is well formed, so its address, server and port are
  // published; the empty password alone keeps isConfigured false and the details empty.
  seed(R"({"jid":"user@example.com","server":"xmpp.example.com","port":5223,"password":""})");
  auto store = open();
  EXPECT_EQ(published(*store), (Published{"user@example.com", "xmpp.example.com", 5223, false}));
  EXPECT_EQ(jabbertest::storedDetails(*store), std::nullopt);

  seed(R"({"jid":"","server":"","port":5222,"password":"pw","extra":true})");
  // Needs a newly opened store, because one that is already loaded keeps its published fields when
  // the item changes underneath it.
  EXPECT_EQ(published(*open()), (Published{"", "", 5222, false}));
}

// The keyring cannot be made to fail on demand: the child process looks for the Secret Service
// on a bus that does not exist.
TEST(JabberCredentialStoreKeyringFailure, ReadsAreSilentAndFailedWritesChangeNothing) {
  // The first run only starts this test again in a child process and reports how it ended; the
  // body below runs where the variable is set.
  if (!qEnvironmentVariableIsSet("QUORVEX_TEST_CHILD")) {
    EXPECT_TRUE(
        testsupport::exitsCleanlyInChild(QStringLiteral("JabberCredentialStoreKeyringFailure.*")));
    return;
  }
  // Has to come before the first use of the keyring, so that the connection is looked for at the
  // bad address from the start.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvex-test-bus");
  const SecretStore keyring(uniqueService());
  // A probe write both proves that the keyring really fails here and supplies the error code
  // expected in the store's message further down.
  const std::optional<SecretStore::Error> refusal = keyring.write("probe", "x");
  ASSERT_TRUE(refusal);

  JabberCredentialStore store(keyring);
  // A failed read still ends the loading; the store then looks as if there were no account.
  ASSERT_TRUE(testsupport::loaded(store));
  EXPECT_EQ(published(store), unconfigured);
  const QUuid revision = store.revision();
  const std::optional<JabberAccountError> error =
      jabbertest::saved(store, "user@example.com", "", "5222", "pw");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(),
            QStringLiteral("The system keyring could not update the Jabber account (error %1).")
                .arg(refusal->code));
  EXPECT_EQ(published(store), unconfigured);
  EXPECT_EQ(store.revision(), revision);

  // The helper returns the error, so true means that the removal failed, as it must on this bus.
  ASSERT_TRUE(jabbertest::removed(store));
  EXPECT_EQ(store.revision(), revision);
}

// A keyring that waits (for the user to unlock it) holds nothing up: the store is made at once
// and publishes nothing while the event loop keeps turning.
TEST(JabberCredentialStoreKeyringWait, TheEventLoopTurnsWhileTheKeyringHasNotAnswered) {
  if (!qEnvironmentVariableIsSet("QUORVEX_TEST_CHILD")) {
    EXPECT_TRUE(testsupport::exitsCleanlyInChild(QStringLiteral(
        "JabberCredentialStoreKeyringWait.TheEventLoopTurnsWhileTheKeyringHasNotAnswered")));
    return;
  }
  // Must exist before the store, whose construction already starts the first keyring read.
  const testsupport::SilentSessionBus bus;
  ASSERT_TRUE(bus.isListening());
  // With parentheses instead of the outer braces this line would declare a function.
  JabberCredentialStore store{SecretStore(uniqueService())};
  SignalLog log(store);
  EXPECT_TRUE(store.isLoading());

  ASSERT_TRUE(testsupport::letTheLoopTurn(5));
  EXPECT_TRUE(store.isLoading());
  EXPECT_EQ(published(store), unconfigured);
  EXPECT_TRUE(log.names.isEmpty());

  // Nor does a save wait: it is with the keyring, and nothing changes until it has answered.
  bool answered = false;
  // The returned value covers only the check of the fields: nullopt means the save was accepted,
  // not stored. The outcome of the write goes to the callback.
  ASSERT_EQ(store.save("user@example.com", "", "5222", "pw",
                       [&answered](const std::optional<JabberAccountError> &) { answered = true; }),
            std::nullopt);
  EXPECT_TRUE(store.isWriting());
  ASSERT_TRUE(testsupport::letTheLoopTurn(5));
  EXPECT_TRUE(store.isWriting());
  EXPECT_FALSE(answered);
  EXPECT_EQ(published(store), unconfigured);
  EXPECT_TRUE(log.names.isEmpty());
}

// Nothing is published before the keyring has taken a change; the changes reach it one at a time
// in the order they were asked for, each answered in turn. A store gone before its answer is
// not answered.
TEST_F(JabberCredentialStoreTest, ChangesArePublishedOnceStoredAndReachTheKeyringInOrder) {
  auto store = open();
  // Two emissions are expected for three changes: one when the first is queued and one when the
  // last is done. The flag does not drop in between.
  QSignalSpy writing(store.get(), &JabberCredentialStore::isWritingChanged);
  QStringList answers;
  // Builds a callback that adds its own name on success and "failed" otherwise, so one list shows
  // both order and outcome.
  const auto answer = [&answers](const char *name) {
    return [&answers, name](const std::optional<JabberAccountError> &error) {
      answers << (error ? QStringLiteral("failed") : QString::fromLatin1(name));
    };
  };
  // These calls go to the store directly rather than through the waiting helpers, so all three are
  // queued before the event loop turns.
  ASSERT_EQ(store->save("first@example.com", "", "5222", "pw", answer("saved first")),
            std::nullopt);
  store->remove(answer("removed"));
  ASSERT_EQ(store->save("last@example.com", "", "5269", "pw", answer("saved last")), std::nullopt);
  EXPECT_TRUE(store->isWriting());
  EXPECT_EQ(writing.count(), 1);
  EXPECT_EQ(published(*store), unconfigured);
  EXPECT_TRUE(answers.isEmpty());

  ASSERT_TRUE(testsupport::waitUntil([&] { return !store->isWriting(); }, 30000));
  EXPECT_EQ(answers, (QStringList{"saved first", "removed", "saved last"}));
  EXPECT_EQ(writing.count(), 2);
  EXPECT_EQ(published(*store), (Published{"last@example.com", "", 5269, true}));
  EXPECT_EQ(JabberCredentialStore::decode(item().value_or("")),
            (JabberAccount{"last@example.com", "", 5269, "pw"}));

  answers.clear();
  {
    // Destroyed at the end of the block with its removal still unanswered.
    JabberCredentialStore gone(keyring);
    gone.remove(answer("removed"));
  }
  // One more trip to the keyring, then turns of the loop, give a late answer time to show up.
  // Whether the removal itself took effect is not checked.
  item();
  ASSERT_TRUE(testsupport::letTheLoopTurn(5));
  EXPECT_TRUE(answers.isEmpty());
}

// The stored account comes with the answer, before the loading ends; an account saved or removed
// while the keyring is still being read is newer than what the read finds, and stays.
TEST_F(JabberCredentialStoreTest, TheStoredAccountComesWithTheAnswerAndASaveBeforeItWins) {
  seed(JabberCredentialStore::encode({"old@example.com", "old.example.com", 5269, "old"}));
  {
    JabberCredentialStore store(keyring);
    ASSERT_TRUE(store.isLoading());
    EXPECT_EQ(published(store), unconfigured);
    std::optional<Published> atTheEnd;
    // Takes a copy at the very moment the loading ends. If the fields were published only after
    // this signal, the copy would still be the unconfigured state.
    QObject::connect(&store, &JabberCredentialStore::isLoadingChanged,
                     [&] { atTheEnd = published(store); });
    ASSERT_TRUE(testsupport::loaded(store));
    EXPECT_EQ(atTheEnd, (Published{"old@example.com", "old.example.com", 5269, true}));
  }
  for (const bool removing : {false, true}) {
    SCOPED_TRACE(removing ? "removed" : "saved");
    JabberCredentialStore store(keyring);
    // Guards the premise of the round: the read begun by the constructor must still be pending
    // when the change is made.
    ASSERT_TRUE(store.isLoading());
    const Published expected =
        removing ? unconfigured : Published{"new@example.com", "", 5222, true};
    ASSERT_EQ(removing ? jabbertest::removed(store)
                       : jabbertest::saved(store, "new@example.com", "", "5222", "new"),
              std::nullopt);
    // The change itself ends the loading, since the result of the pending read is no longer
    // wanted.
    EXPECT_FALSE(store.isLoading());
    // Connected after the change has been announced, so any signal it records would come from the
    // outdated read.
    SignalLog log(store);
    // Whatever the dropped read would have answered has had its time.
    item();
    ASSERT_TRUE(testsupport::letTheLoopTurn(5));
    EXPECT_TRUE(log.names.isEmpty());
    EXPECT_EQ(published(store), expected);
    seed(JabberCredentialStore::encode({"old@example.com", "old.example.com", 5269, "old"}));
  }
}

} // namespace
