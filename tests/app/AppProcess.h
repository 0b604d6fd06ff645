#pragma once

#include "app/SingleInstanceServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

namespace appprocess {

// The real quorvex5 as one user's desktop starts it, on the offscreen display. The folders of
// one user's session: a private runtime folder, a data home and a config home.
struct UserSession {
  QTemporaryDir home;
  QString runtime = home.filePath("runtime");
  QString data = home.filePath("data");
  QString config = home.filePath("config");
  QString documents = home.filePath("documents");

  UserSession() {
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(documents);
  }
  QString preferencesFile() const { return config + "/Quorvex/Quorvex 5.conf"; }
  QString socket() const { return runtime + "/" + SingleInstanceServer::socketName; }
  QString installedPack(const QString &name) const { return data + "/Quorvex 5/Emoticons/" + name; }
  QStringList installedPacks() const {
    return QDir(data + "/Quorvex 5/Emoticons").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  }
  // The app as the desktop starts it, for this user, with its arguments (while the test holds
  // an appdesktop::DesktopTurn: every instance reads the same keyring); on the offscreen
  // display, or on the X display (testsupport::xcbPlatform); `adjust` changes the environment
  // further.
  void launch(QProcess &process, const QStringList &arguments,
              const QString &platform = QStringLiteral("offscreen"),
              const std::function<void(QProcessEnvironment &)> &adjust = {}) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime);
    environment.insert("XDG_DATA_HOME", data);
    environment.insert("XDG_CONFIG_HOME", config);
    environment.insert("QT_QPA_PLATFORM", platform);
    if (adjust)
      adjust(environment);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(documents);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral(QUORVEX_APP_BINARY), arguments);
  }
  bool waitForListening() const {
    return testsupport::waitUntil([&] { return QFileInfo::exists(socket()); }, 20000);
  }
  // Writes one message to the running instance as any program of this user could.
  bool send(const QByteArray &message) const {
    QLocalSocket client;
    client.connectToServer(socket());
    if (!client.waitForConnected(5000))
      return false;
    client.write(message);
    client.flush();
    client.disconnectFromServer();
    if (client.state() != QLocalSocket::UnconnectedState)
      client.waitForDisconnected(5000);
    return true;
  }
};

} // namespace appprocess
