#include "telegram/TDLibDatabaseKey.h"

#include "TelegramKeyringItems.h"
#include "support/TestSupport.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace databasekeytest {

const QString keyAccount = QLatin1String(TDLibDatabaseKey::account);
using keyringitems::loadOrCreate;

TEST(TDLibDatabaseKey, IsCreatedOnceAndThenReadBackAsStored) {
  const QString service = keyringitems::uniqueService();
  const TDLibDatabaseKey::Result created = loadOrCreate(SecretStore(service), false);
  EXPECT_EQ(created.error, QString());
  ASSERT_TRUE(created.key);
  const auto bytes = QByteArray::fromBase64Encoding(created.key->toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes.decoded.size(), 32);
  EXPECT_EQ(SecretStore(service).read(keyAccount).secret, created.key->toLatin1());

  EXPECT_EQ(loadOrCreate(SecretStore(service), false), created);
  // The stored key is the one that opens the database that now exists.
  EXPECT_EQ(loadOrCreate(SecretStore(service), true), created);
  // Another keyring service gets a key of its own, not a fixed one.
  EXPECT_NE(loadOrCreate(SecretStore(keyringitems::uniqueService()), false).key, created.key);
}

// A key that cannot be what was created is reported and kept: a new key would lock the user
// out of the database the old one encrypts.
TEST(TDLibDatabaseKey, ADamagedKeyIsAnErrorAndStaysUntouched) {
  const QByteArray valid = QByteArray(32, 'k').toBase64();
  const QByteArray damaged[] = {
      "not base64 at all",
      QByteArray(31, 'k').toBase64(),
      QByteArray(33, 'k').toBase64(),
      valid.left(20) + "\n" + valid.mid(20),
      "",
  };
  for (const QByteArray &stored : damaged) {
    const SecretStore keyring(keyringitems::uniqueService());
    ASSERT_TRUE(keyringitems::seed(keyring.service(), keyAccount, stored));
    EXPECT_EQ(loadOrCreate(keyring, false),
              (TDLibDatabaseKey::Result{
                  std::nullopt, "The Telegram database key in the system keyring is damaged."}))
        << stored.toStdString();
    EXPECT_EQ(keyring.read(keyAccount).secret, stored);
  }
}

// The keyring is asked without blocking: the event loop keeps turning until it answers, and a
// lookup dropped before the answer (its owner went away) never calls back.
TEST(TDLibDatabaseKey, TheKeyringAnswersFromTheEventLoop) {
  const QString service = keyringitems::uniqueService();
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
  ticker.start(0);
  std::optional<int> ticksAtAnswer;
  std::optional<TDLibDatabaseKey::Result> answer;
  const TDLibDatabaseKey lookup(SecretStore(service), false,
                                [&](const TDLibDatabaseKey::Result &result) {
                                  ticksAtAnswer = ticks;
                                  answer = result;
                                });
  EXPECT_FALSE(answer);
  ASSERT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }, 30000));
  EXPECT_GT(*ticksAtAnswer, 0);
  ASSERT_TRUE(answer->key);
  EXPECT_EQ(SecretStore(service).read(keyAccount).secret, answer->key->toLatin1());

  bool dropped = true;
  auto abandoned = std::make_unique<TDLibDatabaseKey>(
      SecretStore(service), true,
      [&dropped](const TDLibDatabaseKey::Result &) { dropped = false; });
  abandoned.reset();
  // Another lookup on the same keyring answers after the dropped one would have.
  EXPECT_EQ(loadOrCreate(SecretStore(service), true), *answer);
  EXPECT_TRUE(dropped);
}

} // namespace databasekeytest
