#pragma once

// The filled data home the start-up and window benchmarks share: three IRC accounts with 30,000
// stored messages in 300 channels and a Jabber account with 60,000 stored messages in 200
// conversations (500 stored chats in all), written through the real stores and sessions, the
// accounts in the system keyring (run under scripts/test-env). The accounts point at a closed
// loopback port, so that they fail to connect at once after loading their history.
#include "irc/IRCCredentialStore.h"
#include "irc/IRCSession.h"
#include "jabber/JabberConversations.h"
#include "jabber/JabberCredentialStore.h"
#include "platform/Preferences.h"
#include "support/XcbPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace benchhome {

inline constexpr int ircAccounts = 3;
inline constexpr int ircChannelsPerAccount = 100;
inline constexpr int ircMessagesPerChannel = 100;
inline constexpr int jabberContacts = 200;
inline constexpr int jabberMessagesPerContact = 300;
inline constexpr auto benchFiller =
    "a message of an ordinary length in a busy conversation, number ";
// A closed loopback port: the accounts fail to connect at once, after loading their history.
inline constexpr int closedPort = 1;

// The filled data home, written once through the real stores and sessions.
struct DataHome {
  QTemporaryDir home;
  QString data = home.filePath(QStringLiteral("data"));
  QString config = home.filePath(QStringLiteral("config"));
  QString runtime = home.filePath(QStringLiteral("runtime"));
  // Where the app finds its preferences and stored histories under this home.
  QString preferencesPath = config + QStringLiteral("/Quorvex/Quorvex 5.conf");

  explicit DataHome(bool filled) {
    QDir().mkpath(data);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Preferences preferences(preferencesPath);
    preferences.setString(QLatin1String(PreferenceKeys::initialProtocolChoice),
                          QStringLiteral("jabber"));
    if (filled) {
      writeIrc(preferences);
      writeJabber(preferences);
    }
    preferences.waitForWrites();
    preferences.sync();
  }

  static void writeIrc(Preferences &preferences) {
    IRCCredentialStore store(true, std::make_unique<IRCKeychainStorage>());
    // The stored accounts come from the keyring through the event loop.
    while (store.isLoading())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (int account = 0; account < ircAccounts; ++account) {
      QStringList channels;
      for (int channel = 0; channel < ircChannelsPerAccount; ++channel)
        channels << QStringLiteral("#room%1").arg(channel);
      const QString nickname = QStringLiteral("bench%1").arg(account);
      store.save(std::nullopt, QStringLiteral("127.0.0.1"), QString::number(closedPort), nickname,
                 nickname, QStringLiteral("Bench"), channels.join(QStringLiteral(", ")), {}, false);
    }
    // The accounts reach the keyring one after the other through the event loop.
    while (store.isWriting())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (const IRCCredentialStore::Account &account : store.accounts()) {
      IRCSession session(preferences, [](const QString &, IRCSession::CommandCompletion done) {
        if (done)
          done(std::nullopt);
      });
      session.connect(account.details);
      const QByteArray me = account.details.nickname.toUtf8();
      QByteArray lines = ":irc.example.net 001 " + me + " :Welcome\r\n";
      for (int channel = 0; channel < ircChannelsPerAccount; ++channel)
        lines += ":" + me + "!u@h JOIN #room" + QByteArray::number(channel) + "\r\n";
      for (int n = 0; n < ircMessagesPerChannel; ++n)
        for (int channel = 0; channel < ircChannelsPerAccount; ++channel)
          lines += ":user" + QByteArray::number(n % 40) + "!u@host.example PRIVMSG #room" +
                   QByteArray::number(channel) + " :" + benchFiller + QByteArray::number(n) +
                   "\r\n";
      session.consume(lines);
      session.saveHistory();
    }
  }

  static void writeJabber(Preferences &preferences) {
    JabberCredentialStore store;
    store.save(QStringLiteral("me@example.com"), QStringLiteral("127.0.0.1"),
               QString::number(closedPort), QStringLiteral("secret"));
    // The account reaches the keyring through the event loop.
    while (store.isWriting())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    JabberConversations conversations(preferences);
    conversations.setAccountAddress(QStringLiteral("me@example.com"));
    conversations.loadConversations();
    for (int contact = 0; contact < jabberContacts; ++contact) {
      const QString jid = QStringLiteral("friend%1@example.org").arg(contact);
      conversations.updateConversation(
          jid,
          [](JabberConversation &conversation) {
            for (int n = 0; n < jabberMessagesPerContact; ++n)
              conversation.messages.append(
                  {QStringLiteral("id-%1").arg(n), QStringLiteral("m%1").arg(n),
                   QLatin1String(benchFiller) + QString::number(n), QDateTime::currentDateTimeUtc(),
                   n % 2 == 0, MessageDeliveryState::none});
          },
          JabberConversations::MessagesTouched::appended);
    }
    conversations.saveConversations();
  }

  // What the stored histories take on disk, in MiB.
  double storedMiB() const {
    qint64 bytes = 0;
    QDirIterator files(config, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
      bytes += QFileInfo(files.next()).size();
    return double(bytes) / (1024.0 * 1024.0);
  }

  QProcessEnvironment environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       QString::fromLatin1(testsupport::xcbPlatform));
    return environment;
  }
};

} // namespace benchhome
