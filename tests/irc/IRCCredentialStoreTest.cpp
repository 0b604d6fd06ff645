/*
 * The tests drive the account store over keyring storage and compare three things: the answer to
 * each call, the list and revision the store publishes, and the raw bytes kept under the current
 * and older keys. The fixture's stores share one keyring, so a second store opened on it sees what
 * a later launch would see. Invalid input is refused in the return value of the call itself, while
 * the outcome of a write arrives later through the event loop. The irctest helpers fold that later
 * outcome into their result. A store has to finish loading before it accepts changes, so the tests
 * wait for that first unless waiting is what they test.
 */
#include "irc/IRCCredentialStore.h"
#include "irc/IRCAccountWrites.h"
#include "support/ChildProcess.h"
#include "support/SilentSessionBus.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

// Runs against gnome-keyring on the private session bus of scripts/test-env; every test keeps
// its items under a service id of its own.
namespace {

using Kind = IRCAccountError::Kind;
using Details = IRCCredentialStore::StoredAccount;

// Each call gives a new id, so stores that should see the same items must be built from one
// SecretStore rather than from a second call.
QString uniqueService() {
  return QStringLiteral("org.quorvex.Quorvex5.tests.irc.") +
         QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The keyring cannot be made to fail on demand, so keyring failures come from this wrapper
// around the real storage.
class FailingStorage : public IRCAccountStorage {
public:
  explicit FailingStorage(SecretStore store) : real_(std::move(store)) {}
  // A read or write of the key named here fails, and other keys go through to the keyring. Set
  // these before the object is moved into a store, which owns it from then on.
  QString failReadKey, failWriteKey;
  void readLater(const QString &key, ReadDone done) override {
    if (key == failReadKey) {
      // The failure is delivered from a zero timer, so it comes after readLater has returned, as a
      // keyring answer would. The callback is copied into the lambda because it has to outlive
      // this call.
      QTimer::singleShot(0, [done] { done({std::nullopt, IRCAccountError::keychain(-4)}); });
      return;
    }
    real_.readLater(key, std::move(done));
  }
  void writeLater(const QByteArray &data, const QString &key, WriteDone done) override {
    if (key == failWriteKey) {
      // The write is not passed on, so the keyring keeps its former bytes. The code differs from
      // the one for reads, which lets a test tell from the error text which of the two failed.
      QTimer::singleShot(0, [done] { done(IRCAccountError::keychain(-25299)); });
      return;
    }
    real_.writeLater(data, key, std::move(done));
  }

private:
  IRCKeychainStorage real_;
};

class IRCCredentialStoreTest : public ::testing::Test {
protected:
  // GoogleTest builds a new fixture for each test, so this id lasts for one test. The tests also
  // use it directly, to plant items before a store opens and to check bytes afterwards.
  SecretStore keyring{uniqueService()};

  // Returns once loading has ended, whether or not it succeeded: a store with a storage error is
  // handed back too, and the caller has to check for it. A failed wait is only an EXPECT, since
  // ASSERT cannot be used in a function that returns a value.
  std::unique_ptr<IRCCredentialStore> open() {
    auto store =
        std::make_unique<IRCCredentialStore>(true, std::make_unique<IRCKeychainStorage>(keyring));
    EXPECT_TRUE(testsupport::loaded(*store));
    return store;
  }
  // A missing item and an empty one both come back as empty bytes. Tests that must prove an item
  // is absent read the secret themselves and compare it with nullopt.
  QByteArray stored(const char *key) {
    return keyring.read(QLatin1String(key)).secret.value_or("");
  }

  // Leaves username, real name and password blank and turns TLS on. Without an id it adds an
  // account; with one it edits that account. The result's error covers the keyring write as well
  // as the checks.
  static IRCCredentialStore::SaveResult add(IRCCredentialStore &store, const QString &server,
                                            const QString &nickname, const QString &port = "6697",
                                            const QString &channels = {},
                                            std::optional<QUuid> id = std::nullopt) {
    return irctest::saved(store, id, server, port, nickname, {}, {}, channels, {}, true);
  }
};

// The refused rows run first on an empty store, so one check after the loop can show that none of
// them left an account or a keyring item behind.
TEST_F(IRCCredentialStoreTest, SaveChecksAndNormalisesInOrder) {
  auto store = open();
  // The first row has a blank server, a bad port and a blank nickname, and must report the server.
  // The port rows cover both ends of the range: 0 and 65536 are refused, as is a number too large
  // for an integer.
  const struct {
    const char *server, *port, *nickname, *username, *realName, *channels, *password;
    std::optional<Kind> error;
  } cases[] = {
      {"", "x", "", "", "", "", "", Kind::missingServer}, // first failing check wins
      {" \t ", "6697", "nick", "", "", "", "", Kind::missingServer},
      {"irc.example", "6697", "", "", "", "", "", Kind::invalidNickname},
      {"irc.example", "6697", "ni ck", "", "", "", "", Kind::invalidNickname},
      {"irc.example", "6697", "ni\tck", "", "", "", "", Kind::invalidNickname},
      {"irc.example", "6697", "ni\u00A0ck", "", "", "", "", Kind::invalidNickname},
      {"irc.example", "", "nick", "", "", "", "", Kind::invalidPort},
      {"irc.example", " 6697", "nick", "", "", "", "", Kind::invalidPort},
      {"irc.example", "0", "nick", "", "", "", "", Kind::invalidPort},
      {"irc.example", "-1", "nick", "", "", "", "", Kind::invalidPort},
      {"irc.example", "65536", "nick", "", "", "", "", Kind::invalidPort},
      {"irc.example", "66e2", "nick", "", "", "", "", Kind::invalidPort},
      {"irc.example", "99999999999999999999", "nick", "", "", "", "", Kind::invalidPort},
      {"irc example", "6697", "nick", "", "", "", "", Kind::invalidFields},
      {"irc.example", "6697", "nick", " user", "", "", "", Kind::invalidFields},
      {"irc.example", "6697", "nick", "us\rer", "", "", "", Kind::invalidFields},
      {"irc.example", "6697", "nick", "", "real\nname", "", "", Kind::invalidFields},
      {"irc.example", "6697", "nick", "", "", "", "pass\nword", Kind::invalidFields},
      {"irc.example", "6697", "nick", "", "", "#ok #bad:name", "", Kind::invalidFields},
  };
  for (const auto &c : cases) {
    // Calls save directly, without the waiting helper, because a refused save has its error in the
    // return value and starts no write.
    const auto result = store->save(
        std::nullopt, QString::fromUtf8(c.server), QString::fromUtf8(c.port),
        QString::fromUtf8(c.nickname), QString::fromUtf8(c.username), QString::fromUtf8(c.realName),
        QString::fromUtf8(c.channels), QString::fromUtf8(c.password), false);
    ASSERT_TRUE(result.error) << c.server << " " << c.port << " " << c.nickname;
    EXPECT_EQ(result.error->kind, *c.error) << c.server << " " << c.port << " " << c.nickname;
    EXPECT_FALSE(result.id);
  }
  EXPECT_TRUE(store->accounts().isEmpty());
  // Absent, not merely empty: a refused save must not even create the list.
  EXPECT_EQ(keyring.read(IRCCredentialStore::currentKey).secret, std::nullopt);

  // The server is trimmed and lowercased, and "+6697" is read as 6697 although " 6697" is refused
  // above. Spaces around the real name and after the password are kept. For the channels, "foo"
  // gains a "#", and "#FOO" is dropped as a repeat of "#foo", so the first spelling stays.
  const auto saved =
      irctest::saved(*store, std::nullopt, " IRC.Example.ORG\t", "+6697", "  Nick  ", "user\t",
                     "  Real Name  ", "foo, #Bar  &baz,#FOO", "pass word ", true);
  ASSERT_EQ(saved.error, std::nullopt);
  const Details expected{"irc.example.org",  "Nick",       "user", "  Real Name  ",
                         "#foo, #Bar, &baz", "pass word ", 6697,   true};
  EXPECT_EQ(store->accountDetails(*saved.id), expected);

  // A username or real name made up of whitespace counts as blank and takes the nickname. A blank
  // channel list stays blank.
  const auto defaults = irctest::saved(*store, std::nullopt, "irc.example.org", "6667", "other",
                                       "\t", "   ", "", "", false);
  ASSERT_EQ(defaults.error, std::nullopt);
  const Details expectedDefaults{"irc.example.org", "other", "other", "other", "", "", 6667, false};
  EXPECT_EQ(store->accountDetails(*defaults.id), expectedDefaults);
}

// The keyring's code goes into the sentence with its sign. The same sentence is what
// storageError() returns when a load fails, as the keyring failure test expects.
TEST_F(IRCCredentialStoreTest, ErrorTextsNameTheSystemKeyring) {
  EXPECT_EQ(IRCAccountError::keychain(-25300).text(),
            "The system keyring could not update the IRC account (error -25300).");
  EXPECT_EQ(IRCAccountError::of(Kind::invalidPort).text(),
            "The port must be a number between 1 and 65535.");
  EXPECT_EQ(IRCAccountError::of(Kind::unavailableStorage).text(),
            "Saved IRC accounts could not be read. Reopen Preferences after resolving the system "
            "keyring error.");
}

TEST_F(IRCCredentialStoreTest, AccountsAreWrittenToTheKeyringAndReadBack) {
  auto store = open();
  QSignalSpy revisions(store.get(), &IRCCredentialStore::revisionChanged);
  const QUuid initial = store->revision();
  const QUuid first = *add(*store, "one.example", "me", "6697", "#a").id;
  const QUuid second = *add(*store, "two.example", "me").id;
  // One change of revision for each stored save.
  EXPECT_EQ(revisions.count(), 2);
  EXPECT_NE(store->revision(), initial);

  // The key is spelled out rather than taken from currentKey, so changing the constant, which
  // would orphan saved accounts, fails here.
  const QJsonArray array = QJsonDocument::fromJson(stored("irc-accounts-v2")).array();
  ASSERT_EQ(array.size(), 2);
  const QJsonObject record = array[0].toObject();
  // Ids are stored in upper case without braces, while QUuid writes lower case, hence the
  // conversion.
  EXPECT_EQ(record.value("id").toString(), first.toString(QUuid::WithoutBraces).toUpper());
  // The port is a JSON number and useTLS a JSON boolean. The types matter: a port stored as a
  // string makes the whole list unreadable.
  EXPECT_EQ(record.value("details").toObject(), (QJsonObject{{"server", "one.example"},
                                                             {"nickname", "me"},
                                                             {"username", "me"},
                                                             {"realName", "me"},
                                                             {"channels", "#a"},
                                                             {"password", ""},
                                                             {"port", 6697},
                                                             {"useTLS", true}}));

  // Editing keeps the account's place and id; a new account goes to the end.
  const auto edited = add(*store, "one.example", "me", "7000", "#b", first);
  ASSERT_EQ(edited.id, first);
  const QUuid third = *add(*store, "three.example", "me").id;

  // The second store has nothing but the keyring to load from, so equal lists show that order, ids
  // and the edit were all stored.
  auto reopened = open();
  ASSERT_EQ(reopened->storageError(), std::nullopt);
  EXPECT_EQ(reopened->accounts(), store->accounts());
  ASSERT_EQ(reopened->accounts().size(), 3);
  EXPECT_EQ(reopened->accounts()[0].id, first);
  EXPECT_EQ(reopened->accounts()[0].details.port, 7000);
  EXPECT_EQ(reopened->accounts()[1].id, second);
  EXPECT_EQ(reopened->accounts()[2].id, third);
}

TEST_F(IRCCredentialStoreTest, RefusesASecondAccountForTheSameServerPortAndNickname) {
  auto store = open();
  const QUuid id = *add(*store, "irc.example", "Nick[1]").id;
  EXPECT_EQ(add(*store, "IRC.example ", "nick[1]").error,
            IRCAccountError::of(Kind::duplicateAccount));
  // Nicknames are compared under IRC folding, where [ and ] equal { and }, so "Nick{1}" is the
  // same nickname as "Nick[1]".
  EXPECT_EQ(add(*store, "irc.example", "Nick{1}").error,
            IRCAccountError::of(Kind::duplicateAccount));
  // An account is not a duplicate of itself, so changing only the case of its nickname is allowed.
  // On the next line the different port is enough to make a separate account.
  EXPECT_EQ(add(*store, "irc.example", "NICK[1]", "6697", {}, id).error, std::nullopt);
  EXPECT_EQ(add(*store, "irc.example", "Nick[1]", "6667").error, std::nullopt);
  EXPECT_EQ(store->accounts().size(), 2);
  // Moving the first account onto the second's port is a duplicate too.
  EXPECT_EQ(add(*store, "irc.example", "nick[1]", "6667", {}, id).error,
            IRCAccountError::of(Kind::duplicateAccount));
}

TEST_F(IRCCredentialStoreTest, RemovingRewritesTheListEvenForAnUnknownId) {
  auto store = open();
  const QUuid id = *add(*store, "irc.example", "me").id;
  const QUuid before = store->revision();
  // No account matches, yet the call succeeds and the revision changes, so a new revision does not
  // prove that the accounts differ.
  EXPECT_EQ(irctest::removed(*store, QUuid::createUuid()), std::nullopt);
  EXPECT_NE(store->revision(), before);
  EXPECT_EQ(store->accounts().size(), 1);

  EXPECT_EQ(irctest::removed(*store, id), std::nullopt);
  EXPECT_TRUE(store->accounts().isEmpty());
  // The last removal leaves an empty list rather than deleting the item. The item's presence is
  // what keeps an older account from being migrated again.
  EXPECT_EQ(stored("irc-accounts-v2"), QByteArray("[]"));
  EXPECT_TRUE(open()->accounts().isEmpty());
}

// Nothing is published before the keyring has taken a write; writes asked for at once reach it in
// turn, each made from the list the one before it left.
TEST_F(IRCCredentialStoreTest, WritesArePublishedOnceStoredAndMadeFromTheListBeforeThem) {
  auto store = open();
  QStringList answers;
  // Builds a callback that records its name, or "failed", when the write is answered. It holds
  // answers by reference, so the list must outlive the pending writes.
  const auto answer = [&answers](const char *name) {
    return [&answers, name](const std::optional<IRCAccountError> &error) {
      answers << (error ? QStringLiteral("failed") : QString::fromLatin1(name));
    };
  };
  // The id is returned at once, before anything is stored, which is how the calls below can name
  // accounts that accounts() does not list yet.
  const auto one = store->save(std::nullopt, "irc.example", "6697", "one", {}, {}, "#a, #b", {},
                               true, answer("saved one"));
  const auto two = store->save(std::nullopt, "irc.example", "6697", "two", {}, {}, {}, {}, true,
                               answer("saved two"));
  ASSERT_TRUE(one.id && two.id);
  // nullopt here means only that the request was accepted; its outcome goes to the callback. "#A"
  // takes out "#a", leaving "#b".
  EXPECT_EQ(store->removeChannels({"#A"}, *one.id, answer("took #a out")), std::nullopt);
  EXPECT_EQ(store->remove(*two.id, answer("removed two")), std::nullopt);
  // The event loop has not turned since the first save, so all four writes are still pending and
  // neither the list nor a callback can have moved.
  EXPECT_TRUE(store->isWriting());
  EXPECT_TRUE(store->accounts().isEmpty());
  EXPECT_TRUE(answers.isEmpty());

  ASSERT_TRUE(testsupport::waitUntil([&] { return !store->isWriting(); }, 30000));
  // The answers come in the order of the requests, the removal of the second account after the
  // save that added it.
  EXPECT_EQ(answers, (QStringList{"saved one", "saved two", "took #a out", "removed two"}));
  ASSERT_EQ(store->accounts().size(), 1);
  EXPECT_EQ(store->accounts().first().details.channels, "#b");
  EXPECT_EQ(open()->accounts(), store->accounts());
}

TEST_F(IRCCredentialStoreTest, RemovesChannelsUnderFolding) {
  auto store = open();
  const QUuid id = *add(*store, "irc.example", "me", "6697", "#One, #Two[x], &three").id;
  // "#two{X}" matches "#Two[x]" and "#ONE" matches "#One" under IRC folding, so one call takes out
  // both.
  EXPECT_EQ(irctest::removedChannels(*store, {"#two{X}", "#ONE"}, id), std::nullopt);
  EXPECT_EQ(store->accountDetails(id)->channels, "&three");

  // For a known account the list is written again even if no channel matched, so the revision
  // changes while the channels do not.
  const QUuid before = store->revision();
  EXPECT_EQ(irctest::removedChannels(*store, {"#nowhere"}, id), std::nullopt);
  EXPECT_NE(store->revision(), before);
  EXPECT_EQ(store->accountDetails(id)->channels, "&three");

  // An unknown account is different: the call succeeds without a new revision, unlike remove()
  // with an unknown id.
  const QUuid unchanged = store->revision();
  EXPECT_EQ(irctest::removedChannels(*store, {"&three"}, QUuid::createUuid()), std::nullopt);
  EXPECT_EQ(store->revision(), unchanged);
  EXPECT_EQ(open()->accountDetails(id)->channels, "&three");
}

TEST_F(IRCCredentialStoreTest, MigratesTheOlderAccountOnce) {
  // The older item is a single account without an id. Its unknown "extra" member must not stop the
  // migration.
  const QByteArray older = R"({"server":"old.example","nickname":"Me","username":"u",
      "realName":"R","channels":"#a, #b","password":"pw","port":6667,"useTLS":false,"extra":1})";
  ASSERT_EQ(keyring.write(IRCCredentialStore::olderKey, older), std::nullopt);

  auto store = open();
  ASSERT_EQ(store->storageError(), std::nullopt);
  ASSERT_EQ(store->accounts().size(), 1);
  const IRCCredentialStore::Account account = store->accounts().first();
  EXPECT_EQ(account.details, (Details{"old.example", "Me", "u", "R", "#a, #b", "pw", 6667, false}));
  // Migration copies: the older item stays byte for byte.
  EXPECT_EQ(stored("irc-account-v1"), older);
  // The id given during migration is stored with the account, so later launches find the same id
  // instead of making another.
  EXPECT_EQ(IRCCredentialStore::decode(stored("irc-accounts-v2"), nullptr),
            QList<IRCCredentialStore::Account>{account});

  // Later launches read only the current item.
  ASSERT_EQ(keyring.write(IRCCredentialStore::olderKey, "{\"changed\": true}"), std::nullopt);
  auto again = open();
  // The older item now lacks every account field, so reading it would have brought a storage
  // error.
  EXPECT_EQ(again->storageError(), std::nullopt);
  EXPECT_EQ(again->accounts(), QList<IRCCredentialStore::Account>{account});
}

// The current item decides by being there, not by holding accounts. Otherwise a user who removed
// the last account would get the older one back at the next launch.
TEST_F(IRCCredentialStoreTest, AnEmptyCurrentListWinsOverTheOlderItem) {
  ASSERT_EQ(keyring.write(IRCCredentialStore::currentKey, "[]"), std::nullopt);
  ASSERT_EQ(keyring.write(IRCCredentialStore::olderKey,
                          R"({"server":"s","nickname":"n","username":"n","realName":"n",
                              "channels":"","password":"","port":6667,"useTLS":false})"),
            std::nullopt);
  auto store = open();
  EXPECT_EQ(store->storageError(), std::nullopt);
  EXPECT_TRUE(store->accounts().isEmpty());
}

TEST_F(IRCCredentialStoreTest, UnreadableAccountsAreNeverOverwritten) {
  // In turn: JSON cut short, details with fields missing, an id that is no UUID, a port stored as
  // a string, and an object where the list should be. One bad record spoils the whole list, since
  // skipping it would lose that account at the next write.
  const QByteArray damaged[] = {
      "[{\"id\": ",
      R"([{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","details":{"server":"s"}}])",
      R"([{"id":"not-a-uuid","details":{"server":"s","nickname":"n","username":"n",
          "realName":"n","channels":"","password":"","port":6667,"useTLS":false}}])",
      R"([{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","details":{"server":"s","nickname":"n",
          "username":"n","realName":"n","channels":"","password":"","port":"6667",
          "useTLS":false}}])",
      "{}",
  };
  for (const QByteArray &bytes : damaged) {
    ASSERT_EQ(keyring.write(IRCCredentialStore::currentKey, bytes), std::nullopt);
    auto store = open();
    ASSERT_TRUE(store->storageError()) << bytes.constData();
    EXPECT_FALSE(store->storageError()->isEmpty());
    EXPECT_TRUE(store->accounts().isEmpty());
    const QUuid revision = store->revision();
    // The account itself is valid; it is refused because writing a list now would replace accounts
    // that could not be read.
    EXPECT_EQ(add(*store, "irc.example", "me").error,
              IRCAccountError::of(Kind::unavailableStorage));
    EXPECT_EQ(store->remove(QUuid::createUuid()), IRCAccountError::of(Kind::unavailableStorage));
    EXPECT_EQ(store->revision(), revision);
    // The damaged bytes are still there unchanged, after both a save and a removal were tried.
    EXPECT_EQ(stored("irc-accounts-v2"), bytes);
  }
}

TEST_F(IRCCredentialStoreTest, AnUndecodableOlderItemStaysAndBlocksWrites) {
  ASSERT_EQ(keyring.write(IRCCredentialStore::olderKey, R"({"server":"s"})"), std::nullopt);
  auto store = open();
  ASSERT_TRUE(store->storageError());
  // No empty current list may be written here: it would win over the older item from the next
  // launch on and hide that account for good.
  EXPECT_EQ(keyring.read(IRCCredentialStore::currentKey).secret, std::nullopt);
  EXPECT_EQ(stored("irc-account-v1"), QByteArray(R"({"server":"s"})"));
  EXPECT_EQ(add(*store, "irc.example", "me").error, IRCAccountError::of(Kind::unavailableStorage));
}

TEST_F(IRCCredentialStoreTest, KeyringFailuresAreShownAndChangeNothing) {
  auto failing = std::make_unique<FailingStorage>(keyring);
  // The key is set before the move, because the store takes over the storage and begins to read
  // when it is constructed.
  failing->failReadKey = IRCCredentialStore::currentKey;
  IRCCredentialStore unreadable(true, std::move(failing));
  ASSERT_TRUE(testsupport::loaded(unreadable));
  EXPECT_EQ(unreadable.storageError(),
            "The system keyring could not update the IRC account (error -4).");
  EXPECT_EQ(add(unreadable, "irc.example", "me").error,
            IRCAccountError::of(Kind::unavailableStorage));

  // A failed migration write leaves the older item alone and shows the error.
  ASSERT_EQ(keyring.write(IRCCredentialStore::olderKey,
                          R"({"server":"s","nickname":"n","username":"n","realName":"n",
                              "channels":"","password":"","port":6667,"useTLS":false})"),
            std::nullopt);
  auto refusing = std::make_unique<FailingStorage>(keyring);
  refusing->failWriteKey = IRCCredentialStore::currentKey;
  IRCCredentialStore migrating(true, std::move(refusing));
  ASSERT_TRUE(testsupport::loaded(migrating));
  EXPECT_EQ(migrating.storageError(),
            "The system keyring could not update the IRC account (error -25299).");
  EXPECT_TRUE(migrating.accounts().isEmpty());
  // With the current item still absent, a later launch can try the migration again.
  EXPECT_EQ(keyring.read(IRCCredentialStore::currentKey).secret, std::nullopt);

  // A failed write of a valid save keeps the list and the revision.
  ASSERT_EQ(keyring.write(IRCCredentialStore::currentKey, "[]"), std::nullopt);
  auto writeFails = std::make_unique<FailingStorage>(keyring);
  writeFails->failWriteKey = IRCCredentialStore::currentKey;
  IRCCredentialStore store(true, std::move(writeFails));
  ASSERT_TRUE(testsupport::loaded(store));
  ASSERT_EQ(store.storageError(), std::nullopt);
  const QUuid revision = store.revision();
  // The write's own error is returned, not unavailableStorage, because this store did load and the
  // save passed its checks.
  EXPECT_EQ(add(store, "irc.example", "me").error, IRCAccountError::keychain(-25299));
  EXPECT_TRUE(store.accounts().isEmpty());
  EXPECT_EQ(store.revision(), revision);
  EXPECT_EQ(stored("irc-accounts-v2"), QByteArray("[]"));
}

// A keyring that waits (for the user to unlock it) holds nothing up: no accounts until it
// answers, and no write that would put a list in place of the accounts not read yet.
TEST(IRCCredentialStoreKeyringWait, TheEventLoopTurnsAndNothingIsWrittenWhileTheKeyringWaits) {
  // The parent runs this test again by name in a child process and checks only how that ends; the
  // child takes the path below. The string must match the suite and test names, so rename them
  // together.
  if (!qEnvironmentVariableIsSet("QUORVEX_TEST_CHILD")) {
    EXPECT_TRUE(testsupport::exitsCleanlyInChild(QStringLiteral(
        "IRCCredentialStoreKeyringWait.TheEventLoopTurnsAndNothingIsWrittenWhileTheKeyringWaits")));
    return;
  }
  // The bus has to be in place before the store is built, since the store starts its read in the
  // constructor. It leaves that read unanswered.
  const testsupport::SilentSessionBus bus;
  ASSERT_TRUE(bus.isListening());
  IRCCredentialStore store(true,
                           std::make_unique<IRCKeychainStorage>(SecretStore(uniqueService())));
  QSignalSpy revisions(&store, &IRCCredentialStore::revisionChanged);
  EXPECT_TRUE(store.isLoading());

  // Shows that the event loop keeps running while the read is pending; a blocking read would stall
  // it.
  ASSERT_TRUE(testsupport::letTheLoopTurn(5));
  EXPECT_TRUE(store.isLoading());
  EXPECT_TRUE(store.accounts().isEmpty());
  // Waiting is not an error: the store reports itself as loading and shows no message.
  EXPECT_EQ(store.storageError(), std::nullopt);
  // The refusal comes back from the call itself, so there is no write to wait for, nor could one
  // be answered on this bus.
  EXPECT_EQ(store.save(std::nullopt, "irc.example", "6697", "me", {}, {}, {}, {}, true).error,
            IRCAccountError::of(Kind::unavailableStorage));
  EXPECT_EQ(store.remove(QUuid::createUuid()), IRCAccountError::of(Kind::unavailableStorage));
  EXPECT_EQ(revisions.count(), 0);
}

TEST_F(IRCCredentialStoreTest, WithoutLoadingNothingIsRead) {
  // Bytes that cannot be decoded are planted on purpose: had the store read them, it would show a
  // storage error.
  ASSERT_EQ(keyring.write(IRCCredentialStore::currentKey, "not json"), std::nullopt);
  IRCCredentialStore store(false, std::make_unique<IRCKeychainStorage>(keyring));
  EXPECT_FALSE(store.isLoading());
  EXPECT_EQ(store.storageError(), std::nullopt);
  EXPECT_TRUE(store.accounts().isEmpty());
}

} // namespace
