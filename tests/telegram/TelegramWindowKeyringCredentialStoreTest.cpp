/*
 * Checks where the credential store finds the API ID and hash, what it publishes, and what it
 * writes back. It looks at the bundle's info keys first, then at the current keyring record, then
 * at the pair of older items, which it copies into a current record when both halves are usable.
 * The tests seed a keyring service of their own, build the store, and wait for loaded() before
 * they look at values, because the store reads the keyring after its constructor has returned. The
 * tests of saving go through the same record and read it back from the keyring itself. The tests
 * that need a different session bus run in a child process, so the changed environment does not
 * reach the others.
 */
#include "telegram/CredentialStore.h"
#include "telegram/TDLibDatabaseKey.h"

#include "CredentialSaving.h"
#include "TelegramCaseName.h"
#include "TelegramKeyringItems.h"
#include "support/ChildProcess.h"
#include "support/SilentSessionBus.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <map>

// The credential store against gnome-keyring on the private bus of scripts/test-env; older and
// damaged items are written with secret-tool, the way another program would have left them.
namespace credentialstoretest {

// Both have the 32 hexadecimal digits the store asks for. This one mixes upper and lower case, so
// a store that changed the case would fail the comparisons.
const QString hashA = QStringLiteral("0123456789abcdef0123456789ABCDEF");
const QString hashB = QStringLiteral("fedcba9876543210fedcba9876543210");

// The current record as written by hand: base64 of the JSON object.
QByteArray record(const QString &json) {
  return json.toUtf8().toBase64();
}

BundleInfo info(const char *json) {
  return BundleInfo::fromJson(QByteArray(json));
}

// The current record decoded the strict way, for checking what the store wrote.
std::optional<QJsonObject> decodedRecord(const SecretStore &keyring) {
  // Reads the keyring directly and not through the store, so a wrong write cannot be hidden by a
  // store that reads it back just as wrongly.
  const auto secret = keyring.read(QLatin1String(CredentialStore::bundledAccount)).secret;
  if (!secret)
    return std::nullopt;
  // Without this option Qt skips characters outside the alphabet, and a damaged record would pass
  // as a good one.
  const auto bytes =
      QByteArray::fromBase64Encoding(*secret, QByteArray::AbortOnBase64DecodingErrors);
  // Encoding the result again catches text that decodes but is spelled differently, for instance
  // without its padding. The marker object equals no expected record, so the comparison fails
  // visibly instead of looking like a missing item.
  if (!bytes || bytes.decoded.toBase64() != *secret)
    return QJsonObject{{"not", "canonical base64"}};
  return QJsonDocument::fromJson(*bytes).object();
}

// The ID is a JSON number and the hash is text. Objects are compared as a whole, so a record with
// a further member would not match.
QJsonObject recordObject(qint64 apiID, const QString &apiHash) {
  return {{"apiID", apiID}, {"apiHash", apiHash}};
}

// Numbers are cut toward zero, so -7.9 gives -7 and not -8. Text must be ASCII digits with at most
// one sign and no blanks. Parsing sets no 32-bit limit and accepts negative values; whether an ID
// is usable is decided elsewhere.
TEST(CredentialStoreInfoKeys, TheIDIsANumberOrStrictDecimalText) {
  const struct {
    const char *json;
    // Empty when the key yields no ID. 9007199254740993 is 2^53 + 1, which would come back as
    // ...992 after a detour through a double, and 9223372036854775808 is 2^63, one more than a
    // qint64 can hold.
    std::optional<qint64> id;
  } cases[] = {
      {R"({"TelegramAPIID": 12345})", 12345},
      {R"({"TelegramAPIID": 12345.9})", 12345},
      {R"({"TelegramAPIID": -7.9})", -7},
      {R"({"TelegramAPIID": 9007199254740993})", 9007199254740993}, // beyond a double's digits
      {R"({"TelegramAPIID": 1e300})", std::nullopt},
      {R"({"TelegramAPIID": "12345"})", 12345},
      {R"({"TelegramAPIID": "+42"})", 42},
      {R"({"TelegramAPIID": "-42"})", -42},
      {R"({"TelegramAPIID": " 12345"})", std::nullopt},
      {R"({"TelegramAPIID": "12345 "})", std::nullopt},
      {R"({"TelegramAPIID": "12a"})", std::nullopt},
      {R"({"TelegramAPIID": "+"})", std::nullopt},
      {R"({"TelegramAPIID": ""})", std::nullopt},
      {R"({"TelegramAPIID": "\u0661\u0662"})", std::nullopt}, // digits of another script
      {R"({"TelegramAPIID": "9223372036854775808"})", std::nullopt},
      {R"({"TelegramAPIID": true})", std::nullopt},
      {R"({"TelegramAPIID": [1]})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CredentialStore::bundledAPIID(info(c.json)), c.id) << c.json;
}

// The text "true" and the number 1 must not count, so a loosely written key cannot switch
// developer setup on.
TEST(CredentialStoreInfoKeys, OnlyTheBooleanTrueAllowsDeveloperSetup) {
  const struct {
    const char *json;
    bool allows;
  } cases[] = {
      {R"({"QuorvexDevelopmentBuild": true})", true},
      {R"({"QuorvexDevelopmentBuild": false})", false},
      {R"({"QuorvexDevelopmentBuild": "true"})", false},
      {R"({"QuorvexDevelopmentBuild": "YES"})", false},
      {R"({"QuorvexDevelopmentBuild": 1})", false},
      {R"({})", false},
  };
  for (const auto &c : cases) {
    const CredentialStore store(info(c.json), SecretStore(keyringitems::uniqueService()));
    // Asked without waiting for the keyring, since the answer comes from the info keys alone.
    EXPECT_EQ(store.allowsDeveloperSetup(), c.allows) << c.json;
  }
}

struct SourceCase {
  std::string name;
  const char *info;
  std::map<QString, QByteArray> items; // seeded before the store is made
  // The ID as published, which may be one that cannot be used, such as 0. Empty means that the
  // store has no number at all.
  std::optional<qint64> apiID;
  std::optional<QString> apiHash;
  // True when either half is missing or unusable, even if the store publishes the values it found.
  bool requiresSetup;
  // Without a value here, the current item must still be exactly what was seeded, or absent if
  // nothing was.
  std::optional<QJsonObject> migrated; // the current record the store wrote, if it wrote one
};

void PrintTo(const SourceCase &c, std::ostream *out) {
  *out << c.name;
}

const QString current = QLatin1String(CredentialStore::bundledAccount);
const QString olderID = QLatin1String(CredentialStore::apiIDAccount);
const QString olderHash = QLatin1String(CredentialStore::apiHashAccount);
const char *const noInfo = "{}";
// Differs from the older pair in both halves, so a mixture of two sources would show. It is built
// from hashB and must stay below it, because objects at namespace scope in one file are
// initialised in the order they are written.
const QByteArray recordB = record(QStringLiteral(R"({"apiID": 777, "apiHash": "%1"})").arg(hashB));
const std::map<QString, QByteArray> olderPairA = {{olderID, "12345"}, {olderHash, hashA.toUtf8()}};

// Takes the map by value, so shared constants such as olderPairA are not changed. The account is
// added, or replaced if it is already there: with(olderPairA, olderHash, "abc") keeps the ID and
// swaps the hash.
std::map<QString, QByteArray> with(std::map<QString, QByteArray> items, const QString &account,
                                   const QByteArray &secret) {
  items[account] = secret;
  return items;
}

class CredentialStoreSources : public testing::TestWithParam<SourceCase> {};

TEST_P(CredentialStoreSources, PublishesTheFirstSourceThatHoldsCredentials) {
  const SourceCase &c = GetParam();
  // A service name of its own keeps the items of one case from being found by another.
  const SecretStore keyring(keyringitems::uniqueService());
  // Seeding has to come before the store is built, because construction already starts the read.
  for (const auto &[account, secret] : c.items)
    ASSERT_TRUE(keyringitems::seed(keyring.service(), account, secret));

  const CredentialStore store(info(c.info), keyring);
  // Until loading has ended the store publishes no ID and asks for setup, so checks made earlier
  // would say nothing about the sources.
  ASSERT_TRUE(testsupport::loaded(store));
  EXPECT_EQ(store.apiID(), c.apiID);
  EXPECT_EQ(store.apiHash(), c.apiHash);
  EXPECT_EQ(store.requiresSetup(), c.requiresSetup);
  if (c.migrated) {
    EXPECT_EQ(decodedRecord(keyring), c.migrated);
  } else {
    // Compares the raw bytes, so even rewriting an equal record in another spelling would be
    // noticed.
    const auto seeded = c.items.find(current);
    EXPECT_EQ(keyring.read(current).secret,
              seeded == c.items.end() ? std::nullopt : std::optional(seeded->second));
  }
  // The older items are only ever read.
  for (const QString &account : {olderID, olderHash}) {
    const auto seeded = c.items.find(account);
    EXPECT_EQ(keyring.read(account).secret,
              seeded == c.items.end() ? std::nullopt : std::optional(seeded->second));
  }
}

// The same ID and hash as olderPairA. In the cases that hold both, the published values cannot
// tell the two sources apart; the absence of a migrated record does.
const char *const infoPairA =
    R"({"TelegramAPIID": 12345, "TelegramAPIHash": "0123456789abcdef0123456789ABCDEF"})";

// One bad half rejects the info pair as a whole: ID 0 with a good hash gives 777 and hashB, not a
// mixture. For the current record, a readable one with unusable values, such as ID 0, is published
// and asks for setup. One that cannot be decoded, lacks a member or has the wrong type falls
// through to the older items. Those are read separately, so "12345 " loses the ID while the hash
// is still published; nothing is written then, since migration needs both halves usable.
INSTANTIATE_TEST_SUITE_P(
    Cases, CredentialStoreSources,
    testing::Values(
        // Info keys win and the keyring is left alone: the older pair is not migrated.
        SourceCase{"InfoKeysWin", infoPairA, with(olderPairA, current, recordB), 12345, hashA,
                   false, std::nullopt},
        SourceCase{"InfoKeysWinWithoutMigratingOlderItems", infoPairA, olderPairA, 12345, hashA,
                   false, std::nullopt},
        SourceCase{
            "InfoIDAsText",
            R"({"TelegramAPIID": "12345", "TelegramAPIHash": "0123456789abcdef0123456789ABCDEF"})",
            {{current, recordB}},
            12345,
            hashA,
            false,
            std::nullopt},
        SourceCase{
            "InfoIDWithLeadingSpaceFallsBack",
            R"({"TelegramAPIID": " 12345", "TelegramAPIHash": "0123456789abcdef0123456789ABCDEF"})",
            {{current, recordB}},
            777,
            hashB,
            false,
            std::nullopt},
        SourceCase{"InfoIDZeroFallsBack",
                   R"({"TelegramAPIID": 0, "TelegramAPIHash": "0123456789abcdef0123456789ABCDEF"})",
                   {{current, recordB}},
                   777,
                   hashB,
                   false,
                   std::nullopt},
        SourceCase{
            "InfoIDBeyond32BitsFallsBack",
            R"({"TelegramAPIID": 2147483648, "TelegramAPIHash": "0123456789abcdef0123456789ABCDEF"})",
            {{current, recordB}},
            777,
            hashB,
            false,
            std::nullopt},
        SourceCase{
            "InfoHashOf31DigitsFallsBack",
            R"({"TelegramAPIID": 12345, "TelegramAPIHash": "0123456789abcdef0123456789ABCDE"})",
            {{current, recordB}},
            777,
            hashB,
            false,
            std::nullopt},
        SourceCase{"InfoHashAsNumberFallsBack",
                   R"({"TelegramAPIID": 12345, "TelegramAPIHash": 1234})",
                   {{current, recordB}},
                   777,
                   hashB,
                   false,
                   std::nullopt},
        SourceCase{"CurrentRecordWinsOverOlderItems", noInfo, with(olderPairA, current, recordB),
                   777, hashB, false, std::nullopt},
        // Published as stored, also when unusable; the older items are not consulted.
        SourceCase{"CurrentRecordWithIDZero", noInfo,
                   with(olderPairA, current,
                        record(QStringLiteral(R"({"apiID": 0, "apiHash": "%1"})").arg(hashB))),
                   0, hashB, true, std::nullopt},
        SourceCase{
            "CurrentRecordWithIDBeyond32Bits", noInfo,
            with(olderPairA, current,
                 record(QStringLiteral(R"({"apiID": 2147483648, "apiHash": "%1"})").arg(hashB))),
            2147483648, hashB, true, std::nullopt},
        SourceCase{"CurrentRecordWithShortHash",
                   noInfo,
                   {{current, record(R"({"apiID": 777, "apiHash": "abc"})")}},
                   777,
                   "abc",
                   true,
                   std::nullopt},
        // A damaged current record falls back to the older items, whose pair replaces it.
        SourceCase{"CurrentRecordNotBase64", noInfo, with(olderPairA, current, "{not base64}"),
                   12345, hashA, false, recordObject(12345, hashA)},
        SourceCase{"CurrentRecordWithALineBreak", noInfo,
                   with(olderPairA, current, recordB.left(20) + "\n" + recordB.mid(20)), 12345,
                   hashA, false, recordObject(12345, hashA)},
        SourceCase{"CurrentRecordNotJSON", noInfo, with(olderPairA, current, record("hello")),
                   12345, hashA, false, recordObject(12345, hashA)},
        SourceCase{"CurrentRecordWithIDAsText", noInfo,
                   with(olderPairA, current,
                        record(QStringLiteral(R"({"apiID": "777", "apiHash": "%1"})").arg(hashB))),
                   12345, hashA, false, recordObject(12345, hashA)},
        SourceCase{"CurrentRecordWithoutHash", noInfo,
                   with(olderPairA, current, record(R"({"apiID": 777})")), 12345, hashA, false,
                   recordObject(12345, hashA)},
        SourceCase{"OlderItemsMigrate", noInfo, olderPairA, 12345, hashA, false,
                   recordObject(12345, hashA)},
        SourceCase{"OlderItemsWithMixedCaseHash",
                   noInfo,
                   {{olderID, "+99"}, {olderHash, "ABCDEFabcdef0123456789ABCDEFabcd"}},
                   99,
                   "ABCDEFabcdef0123456789ABCDEFabcd",
                   false,
                   recordObject(99, "ABCDEFabcdef0123456789ABCDEFabcd")},
        // Older values are published as found; nothing usable, nothing written.
        SourceCase{
            "OnlyOlderID", noInfo, {{olderID, "12345"}}, 12345, std::nullopt, true, std::nullopt},
        SourceCase{"OlderIDWithSpace", noInfo, with(olderPairA, olderID, "12345 "), std::nullopt,
                   hashA, true, std::nullopt},
        SourceCase{"OlderIDBeyond32Bits", noInfo, with(olderPairA, olderID, "99999999999"),
                   99999999999, hashA, true, std::nullopt},
        SourceCase{"OlderHashTooShort", noInfo, with(olderPairA, olderHash, "abc"), 12345, "abc",
                   true, std::nullopt},
        SourceCase{"OlderHashNotUtf8", noInfo, with(olderPairA, olderHash, "\xff\xfe"), 12345,
                   std::nullopt, true, std::nullopt},
        SourceCase{"EmptyKeyring", noInfo, {}, std::nullopt, std::nullopt, true, std::nullopt}),
    conversiontest::CaseName());

// The migrated record is what the next launch uses, even once the older items change.
TEST(CredentialStoreMigration, TheNextLaunchReadsTheCurrentRecord) {
  const SecretStore keyring(keyringitems::uniqueService());
  for (const auto &[account, secret] : olderPairA)
    ASSERT_TRUE(keyringitems::seed(keyring.service(), account, secret));
  {
    // The empty BundleInfo leaves the keyring as the source. The first store lives in its own
    // block, so it is gone before the older items change, as it would be after a restart.
    const CredentialStore first(BundleInfo(), keyring);
    ASSERT_TRUE(testsupport::loaded(first));
    // Setup not being required shows that the older pair was usable, which is the condition for
    // migrating it.
    ASSERT_FALSE(first.requiresSetup());
  }
  // The older items now hold a different but equally valid pair. A store that went back to them
  // would publish 555 and hashB instead of 12345 and hashA.
  ASSERT_TRUE(keyringitems::seed(keyring.service(), olderID, "555"));
  ASSERT_TRUE(keyringitems::seed(keyring.service(), olderHash, hashB.toUtf8()));

  const CredentialStore next(BundleInfo(), keyring);
  ASSERT_TRUE(testsupport::loaded(next));
  EXPECT_EQ(next.apiID(), 12345);
  EXPECT_EQ(next.apiHash(), hashA);
  EXPECT_FALSE(next.requiresSetup());
}

TEST(CredentialStoreSave, ChecksTheIDFirstThenTheHashAndPublishesOnlyWhatWasStored) {
  const SecretStore keyring(keyringitems::uniqueService());
  // Starts from a record that loads but is unusable, because its hash is too short. Refused saves
  // then have published values they could disturb, and the later good save has a setup state to
  // change.
  ASSERT_TRUE(keyringitems::seed(keyring.service(), current,
                                 record(R"({"apiID": 777, "apiHash": "abc"})")));
  CredentialStore store(BundleInfo(), keyring);
  ASSERT_TRUE(testsupport::loaded(store));
  // The stored bytes as they are before the refused saves, for the comparison after them.
  const QByteArray before = *keyring.read(current).secret;
  // Connected after loading, so the signals from the first read are not counted.
  QSignalSpy ids(&store, &CredentialStore::apiIDChanged);
  QSignalSpy hashes(&store, &CredentialStore::apiHashChanged);
  QSignalSpy setups(&store, &CredentialStore::requiresSetupChanged);

  const QString idError = QStringLiteral("The API ID must contain numbers only.");
  const QString hashError = QStringLiteral("The API hash appears to be incomplete.");
  // Where both halves are wrong, as in "abc" / "abc", the ID's message is expected. The hashes
  // fail in different ways: too short, a final "g" that is no hexadecimal digit, 33 digits, and a
  // blank in the middle, which trimming does not remove.
  const struct {
    QString id, hash, error;
  } refused[] = {
      {"", "", idError},
      {"   ", "   ", idError},
      {"12a45", hashA, idError},
      {"-5", hashA, idError},
      {"0", hashA, idError},
      {"1 2", hashA, idError},
      {"abc", "abc", idError},
      {"12345", "abc", hashError},
      {"12345", "0123456789abcdef0123456789abcdeg", hashError},
      {"12345", hashA + "0", hashError},
      {"12345", "0123456789abcdef 0123456789abcdef", hashError},
  };
  for (const auto &c : refused) {
    // A refusal is returned by save() itself, before anything reaches the keyring.
    const std::optional<CredentialError> error = store.save(c.id, c.hash);
    ASSERT_TRUE(error) << c.id.toStdString() << " / " << c.hash.toStdString();
    EXPECT_EQ(error->text(), c.error) << c.id.toStdString() << " / " << c.hash.toStdString();
  }
  // A refused save must emit none of the three signals; the sum is zero only if each count is.
  EXPECT_EQ(ids.count() + hashes.count() + setups.count(), 0);
  EXPECT_EQ(store.apiID(), 777);
  EXPECT_EQ(store.apiHash(), "abc");
  EXPECT_TRUE(store.requiresSetup());
  EXPECT_EQ(keyring.read(current).secret, before);

  // Blanks and line breaks are trimmed; the hash keeps its case.
  QStringList order;
  for (QSignalSpy *spy : {&ids, &hashes, &setups})
    spy->clear();
  // The three lambdas write to one list because separate spies could count the signals but not
  // show their order.
  QObject::connect(&store, &CredentialStore::apiIDChanged, [&] { order << "apiID"; });
  QObject::connect(&store, &CredentialStore::apiHashChanged, [&] { order << "apiHash"; });
  QObject::connect(&store, &CredentialStore::requiresSetupChanged,
                   [&] { order << "requiresSetup"; });
  EXPECT_EQ(telegramtest::saved(store, " \t12345 ", hashA + "\n"), std::nullopt);
  // All three change here: 777 to 12345, "abc" to hashA, and setup from needed to not needed. The
  // setup signal comes last, after those of both values.
  EXPECT_EQ(order, QStringList({"apiID", "apiHash", "requiresSetup"}));
  EXPECT_EQ(store.apiID(), 12345);
  EXPECT_EQ(store.apiHash(), hashA);
  EXPECT_FALSE(store.requiresSetup());
  EXPECT_EQ(decodedRecord(keyring), recordObject(12345, hashA));

  // A second store on the same service shows that the saved record can be loaded again, not merely
  // that it was written.
  const CredentialStore next(BundleInfo(), keyring);
  ASSERT_TRUE(testsupport::loaded(next));
  EXPECT_EQ(next.apiHash(), hashA);
}

// The id as typed into the sheet: TDLib holds it in 32 bits, so the store takes 1 to 2^31 - 1.
struct IDCase {
  std::string name;
  // Passed on exactly as written, with blanks, signs and leading zeros, so the trimming and
  // parsing are the store's own.
  QString text;
  std::optional<qint64> stored; // none: refused with the id sentence, the keyring untouched
};

void PrintTo(const IDCase &c, std::ostream *out) {
  *out << c.name;
}

class CredentialStoreSavedID : public testing::TestWithParam<IDCase> {};

TEST_P(CredentialStoreSavedID, KeepsTheIDWithinTDLibsRange) {
  const IDCase &c = GetParam();
  const SecretStore keyring(keyringitems::uniqueService());
  CredentialStore store(BundleInfo(), keyring);
  ASSERT_TRUE(testsupport::loaded(store));

  // The hash is valid in every case, so a refusal can only come from the ID.
  const std::optional<CredentialError> error = telegramtest::saved(store, c.text, hashA);
  if (c.stored) {
    EXPECT_EQ(error, std::nullopt);
    // The number is compared, not the text, so "0000012345" has to come out as 12345.
    EXPECT_EQ(store.apiID(), c.stored);
    EXPECT_FALSE(store.requiresSetup());
    EXPECT_EQ(decodedRecord(keyring), recordObject(*c.stored, hashA));
  } else {
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), QStringLiteral("The API ID must contain numbers only."));
    EXPECT_EQ(store.apiID(), std::nullopt);
    EXPECT_TRUE(store.requiresSetup());
    // The keyring started empty, so no item may exist after a refusal.
    EXPECT_EQ(keyring.read(current).secret, std::nullopt);
  }
}

// The limit applies to the value and not to the number of characters: "0000012345" is accepted,
// while "0002147483648" is 2^31 after its zeros and is refused. Text too large for 64 bits must be
// refused as well and not wrap around into the accepted range. "+42" passes but "-42" does not,
// although the info key parser reads both.
INSTANTIATE_TEST_SUITE_P(
    Cases, CredentialStoreSavedID,
    testing::Values(IDCase{"Zero", "0", std::nullopt}, IDCase{"One", "1", 1},
                    IDCase{"Largest32Bit", "2147483647", 2147483647},
                    IDCase{"Beyond32Bits", "2147483648", std::nullopt},
                    IDCase{"ElevenDigits", "99999999999", std::nullopt},
                    IDCase{"Largest64Bit", "9223372036854775807", std::nullopt},
                    IDCase{"Beyond64Bits", "9223372036854775808", std::nullopt},
                    IDCase{"ThirtyOneDigits", "1" + QString(30, u'0'), std::nullopt},
                    IDCase{"Exponent", "1e30", std::nullopt},
                    IDCase{"LeadingZeros", "0000012345", 12345},
                    IDCase{"LeadingZerosBeyond32Bits", "0002147483648", std::nullopt},
                    IDCase{"Plus", "+42", 42}, IDCase{"Minus", "-42", std::nullopt},
                    IDCase{"MinusLargest32Bit", "-2147483648", std::nullopt},
                    IDCase{"TwoSigns", "+-42", std::nullopt},
                    IDCase{"SurroundingBlanks", " \t2147483647\n", 2147483647},
                    IDCase{"InnerSpace", "2147 483647", std::nullopt}),
    conversiontest::CaseName());

// The real keyring refuses when it cannot be reached: the child process looks for the Secret
// Service on a bus that does not exist.
TEST(CredentialStoreKeyringFailure, ReadsAreSilentAndFailedWritesAreReported) {
  // The variable marks the child process. The parent starts this same test in a child by its full
  // name and stops here, so the text below has to follow any renaming of the suite or the test.
  if (!qEnvironmentVariableIsSet("QUORVEX_TEST_CHILD")) {
    EXPECT_TRUE(testsupport::exitsCleanlyInChild(
        QStringLiteral("CredentialStoreKeyringFailure.ReadsAreSilentAndFailedWritesAreReported")));
    return;
  }
  // Must be set before the first keyring call, which is what makes the process look for a bus. It
  // stays in effect for the rest of the process, hence the child.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quorvex-test-bus");
  const SecretStore keyring(keyringitems::uniqueService());
  // A direct write shows which error the keyring gives in this situation. Its code is used for the
  // expected message below, so no particular number has to be fixed here.
  const std::optional<SecretStore::Error> refusal = keyring.write("probe", "x");
  ASSERT_TRUE(refusal);

  CredentialStore store(BundleInfo(), keyring);
  // Loading has to end even if the keyring cannot be reached. The store then looks as it does with
  // an empty keyring: no ID, and setup required.
  ASSERT_TRUE(testsupport::loaded(store));
  EXPECT_TRUE(store.requiresSetup());
  EXPECT_EQ(store.apiID(), std::nullopt);
  const std::optional<CredentialError> error = telegramtest::saved(store, "12345", hashA);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(), QStringLiteral("The system keyring could not save the credentials "
                                          "(error %1).")
                               .arg(refusal->code));
  // The pair was valid and failed only at the write. It must not be published, or the running
  // program would use credentials that the next launch could not find.
  EXPECT_TRUE(store.requiresSetup());
  EXPECT_EQ(store.apiID(), std::nullopt);

  // The database key takes the same keyring and must come back with no key and a message. The end
  // of that message is taken from a direct read, so the wording of the keyring's own error is not
  // fixed here.
  EXPECT_EQ(keyringitems::loadOrCreate(keyring, false),
            (TDLibDatabaseKey::Result{
                std::nullopt,
                "Could not read the Telegram database key from the system keyring: " +
                    keyring.read(QLatin1String(TDLibDatabaseKey::account)).error->message}));
}

// A keyring that waits (for the user to unlock it) holds nothing up: the store is made at once
// and publishes nothing while the event loop keeps turning.
TEST(CredentialStoreKeyringWait, TheEventLoopTurnsWhileTheKeyringHasNotAnswered) {
  // Runs in a child for the same reason as the failure test: the bus is replaced for the whole
  // process.
  if (!qEnvironmentVariableIsSet("QUORVEX_TEST_CHILD")) {
    EXPECT_TRUE(testsupport::exitsCleanlyInChild(QStringLiteral(
        "CredentialStoreKeyringWait.TheEventLoopTurnsWhileTheKeyringHasNotAnswered")));
    return;
  }
  // Created before the store, so it is in place when the read starts, and destroyed after it,
  // since locals go in reverse order.
  const testsupport::SilentSessionBus bus;
  ASSERT_TRUE(bus.isListening());
  CredentialStore store(BundleInfo(), SecretStore(keyringitems::uniqueService()));
  QSignalSpy published(&store, &CredentialStore::requiresSetupChanged);
  // Still loading right after construction, so the constructor did not wait for an answer.
  EXPECT_TRUE(store.isLoading());

  ASSERT_TRUE(testsupport::letTheLoopTurn(5));
  EXPECT_TRUE(store.isLoading());
  // While loading, the store already reports that setup is required, but without a signal. Code
  // that wants to tell "no credentials" from "not known yet" has to ask isLoading() too.
  EXPECT_TRUE(store.requiresSetup());
  EXPECT_EQ(store.apiID(), std::nullopt);
  EXPECT_EQ(published.count(), 0);
}

// Credentials saved while the keyring is still being read are newer than what the read finds.
TEST(CredentialStoreKeyringWait, ASaveBeforeTheKeyringAnswersWins) {
  const SecretStore keyring(keyringitems::uniqueService());
  // The keyring holds 777 and hashB, a valid pair that differs in both halves from the one saved
  // below, so a late answer could not go unnoticed.
  ASSERT_TRUE(keyringitems::seed(keyring.service(), current, recordB));
  CredentialStore store(BundleInfo(), keyring);
  // No event loop has run since construction, so the read is still open. If it had finished, the
  // test would no longer cover a save that overtakes it.
  ASSERT_TRUE(store.isLoading());
  ASSERT_EQ(telegramtest::saved(store, "12345", hashA), std::nullopt);
  // The save ends the loading state itself, without waiting for the read it has overtaken.
  EXPECT_FALSE(store.isLoading());
  // Created after the save, so the save's own signal is not counted and a single further change is
  // a failure.
  QSignalSpy changes(&store, &CredentialStore::apiHashChanged);
  // Whatever the dropped read would have answered has had its time.
  const SecretStore::ReadResult probe = keyring.read(current);
  ASSERT_TRUE(probe.secret);
  // Delivers what is still queued. If the overtaken read were still being listened to, it would
  // publish its old hash here and raise the count.
  QCoreApplication::processEvents();
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(store.apiID(), 12345);
  EXPECT_EQ(store.apiHash(), hashA);
}

} // namespace credentialstoretest
