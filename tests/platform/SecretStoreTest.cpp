#include "platform/SecretStore.h"

#include <QUuid>
#include <gtest/gtest.h>

// Runs against the Secret Service of the private session bus that scripts/test starts.
TEST(SecretStore, StoreReadReplaceDeleteOnTheRealKeyring) {
  const SecretStore store(QStringLiteral("org.quorvex.Quorvex5.tests"));
  const QString account =
      QStringLiteral("test-item-") + QUuid::createUuid().toString(QUuid::WithoutBraces);

  auto absent = store.read(account);
  ASSERT_EQ(absent.error, std::nullopt) << absent.error->message.toStdString();
  EXPECT_EQ(absent.secret, std::nullopt);

  ASSERT_EQ(store.write(account, R"({"password":"s3cret é"})"), std::nullopt);
  auto stored = store.read(account);
  ASSERT_EQ(stored.error, std::nullopt);
  EXPECT_EQ(stored.secret, QByteArray(R"({"password":"s3cret é"})"));

  ASSERT_EQ(store.write(account, "replacement"), std::nullopt);
  EXPECT_EQ(store.read(account).secret, QByteArray("replacement"));

  // Items of another service or account name stay apart.
  EXPECT_EQ(SecretStore(QStringLiteral("org.quorvex.other")).read(account).secret, std::nullopt);
  EXPECT_EQ(store.read(account + "-2").secret, std::nullopt);

  auto removed = store.remove(account);
  EXPECT_EQ(removed.error, std::nullopt);
  EXPECT_TRUE(removed.removed);
  EXPECT_EQ(store.read(account).secret, std::nullopt);

  auto again = store.remove(account);
  EXPECT_EQ(again.error, std::nullopt);
  EXPECT_FALSE(again.removed);
}

TEST(SecretStore, RefusesASecretItCouldNotStoreWhole) {
  const SecretStore store(QStringLiteral("org.quorvex.Quorvex5.tests"));
  const auto error = store.write(QStringLiteral("nul-item"), QByteArray("a\0b", 3));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(store.read(QStringLiteral("nul-item")).secret, std::nullopt);
}
