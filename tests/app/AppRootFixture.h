#pragma once

#include "app/AppRootView.h"
#include "platform/BundleInfo.h"
#include "platform/SecretStore.h"
#include "support/TestSupport.h"
#include "telegram/CredentialStore.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QUuid>
#include <memory>

namespace approot {

// A usable Telegram API pair, as a release's Info keys carry it.
inline BundleInfo bundleWithCredentials() {
  return BundleInfo(QJsonObject{{"TelegramAPIID", 12345},
                                {"TelegramAPIHash", "0123456789abcdef0123456789abcdef"}});
}

// Everything a root view reads, fresh for each test: preferences, a data home, a TDLib folder
// and keyring items under a service of the test's own (on the gnome-keyring of the test
// environment).
struct RootWorld {
  testsupport::TempPreferences preferences;
  testsupport::TempDataHome dataHome;
  QString tdlibFolder = dataHome.dir.filePath("Quorvex5/TDLib");
  SecretStore keyring{"org.quorvex.Quorvex5.tests.app." +
                      QUuid::createUuid().toString(QUuid::WithoutBraces)};

  void makeDatabase() {
    QDir().mkpath(tdlibFolder);
    QFile binlog(tdlibFolder + "/td.binlog");
    ASSERT_TRUE(binlog.open(QIODevice::WriteOnly));
  }

  AppRootParts parts() {
    AppRootParts made;
    made.preferences = preferences.preferences.get();
    made.keyring = keyring;
    made.tdlibFolder = tdlibFolder;
    return made;
  }
};

} // namespace approot
