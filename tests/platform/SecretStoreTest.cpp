#include "platform/SecretStore.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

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

namespace {

// The answer of a call that does not wait, which must not come before the call returns.
template <typename Result, typename Start> Result answerOf(Start start) {
  std::optional<Result> answer;
  const auto call = start([&answer](const Result &result) { answer = result; });
  EXPECT_FALSE(answer);
  EXPECT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }, 30000));
  return answer.value_or(Result{});
}

} // namespace

// The calls that do not wait answer from the event loop, never before they return, whether the
// loop runs GLib's main context or not (QT_NO_GLIB, in a child: a worker thread makes the
// blocking call); a dropped call never answers.
TEST(SecretStore, AnswersLaterFromTheEventLoop) {
  if (!qEnvironmentVariableIsSet("QUORVEX_TEST_CHILD")) {
    EXPECT_TRUE(testsupport::exitsCleanlyInChild(
        QStringLiteral("SecretStore.AnswersLaterFromTheEventLoop"), {{"QT_NO_GLIB", "1"}}));
  }
  const SecretStore store(QStringLiteral("org.quorvex.Quorvex5.tests"));
  const QString account =
      QStringLiteral("test-later-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  const auto write = [&](const QByteArray &secret) {
    return answerOf<std::optional<SecretStore::Error>>(
        [&](auto done) { return store.writeLater(account, secret, done); });
  };
  const auto read = [&] {
    return answerOf<SecretStore::ReadResult>(
        [&](auto done) { return store.readLater(account, done); });
  };
  const auto remove = [&] {
    return answerOf<SecretStore::RemoveResult>(
        [&](auto done) { return store.removeLater(account, done); });
  };

  EXPECT_EQ(read().secret, std::nullopt);
  EXPECT_EQ(write("later"), std::nullopt);
  EXPECT_EQ(read().secret, QByteArray("later"));
  EXPECT_TRUE(write(QByteArray("a\0b", 3)));
  EXPECT_EQ(read().secret, QByteArray("later"));

  bool answered = false;
  store.readLater(account, [&answered](const SecretStore::ReadResult &) { answered = true; })
      .reset();
  EXPECT_EQ(read().secret, QByteArray("later"));
  EXPECT_FALSE(answered);

  const SecretStore::RemoveResult removed = remove();
  EXPECT_TRUE(removed.removed);
  EXPECT_EQ(removed.error, std::nullopt);
  EXPECT_EQ(read().secret, std::nullopt);
  // Nothing left to delete is no error.
  EXPECT_FALSE(remove().removed);
}
