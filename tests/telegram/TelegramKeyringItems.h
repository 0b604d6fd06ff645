#pragma once

#include "platform/SecretStore.h"
#include "support/TestSupport.h"
#include "telegram/TDLibDatabaseKey.h"

#include <QProcess>
#include <QUuid>
#include <gtest/gtest.h>

// Keyring items for the tests, under a service id of each test's own on the gnome-keyring of
// scripts/test-env.
namespace keyringitems {

inline QString uniqueService() {
  return QStringLiteral("org.quorvex.Quorvex5.tests.telegram.") +
         QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Writes an item with secret-tool, outside our SecretStore, as an older release (or a damaged
// keyring) would have left it. libsecret finds only items that carry our schema's name in
// "xdg:schema", which it adds itself when it stores through the schema; secret-tool stores the
// attributes it is given, so the name is passed along.
inline testing::AssertionResult seed(const QString &service, const QString &account,
                                     const QByteArray &secret) {
  // Test setup, not the code under test: a store that stalls (seen once with the whole suite
  // running in parallel on a loaded machine) is given up and tried again.
  constexpr int attempts = 3;
  constexpr int attemptMs = 15000;
  QString failure;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("store"), QStringLiteral("--label=") + account,
                QStringLiteral("xdg:schema"), QString::fromLatin1(SecretStore::schemaName),
                QStringLiteral("service"), service, QStringLiteral("account"), account});
    if (!tool.waitForStarted())
      return testing::AssertionFailure() << "secret-tool did not start";
    tool.write(secret);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(attemptMs)) {
      tool.kill();
      tool.waitForFinished();
      failure = QStringLiteral("secret-tool did not finish");
      continue;
    }
    if (tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0)
      return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "secret-tool failed: " << tool.readAllStandardError().toStdString();
  }
  return testing::AssertionFailure() << failure.toStdString();
}

// One database key lookup, run until the keyring has answered.
inline TDLibDatabaseKey::Result loadOrCreate(const SecretStore &store, bool databaseExists) {
  std::optional<TDLibDatabaseKey::Result> answer;
  const TDLibDatabaseKey lookup(
      store, databaseExists,
      [&answer](const TDLibDatabaseKey::Result &result) { answer = result; });
  EXPECT_TRUE(testsupport::waitUntil([&] { return answer.has_value(); }, 30000));
  return answer.value_or(TDLibDatabaseKey::Result{});
}

} // namespace keyringitems
