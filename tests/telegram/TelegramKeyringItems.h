#pragma once

#include "platform/SecretStore.h"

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
  QProcess tool;
  tool.start(QStringLiteral("secret-tool"),
             {QStringLiteral("store"), QStringLiteral("--label=") + account,
              QStringLiteral("xdg:schema"), QString::fromLatin1(SecretStore::schemaName),
              QStringLiteral("service"), service, QStringLiteral("account"), account});
  if (!tool.waitForStarted())
    return testing::AssertionFailure() << "secret-tool did not start";
  tool.write(secret);
  tool.closeWriteChannel();
  if (!tool.waitForFinished() || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
    return testing::AssertionFailure()
           << "secret-tool failed: " << tool.readAllStandardError().toStdString();
  return testing::AssertionSuccess();
}

} // namespace keyringitems
