// Messages the user sends to a Jabber contact in the very turn of the quit, on a real server:
// what the server confirmed before the quit's bound reads "sent" after the restart, the rest
// "failed", and the contact has each message the store calls sent exactly once (and none twice).
// The app runs in a child process and ends as its main() does; between it and the server lies a
// link of the test that can be slowed or stalled, and that goes on carrying the server's bytes to
// the app's connection after the app ended, as a network does: the system then resets the
// connection and throws away what it still held of the app's bytes.
#include "JabberTestPeers.h"
#include "jabber/JabberSession.h"
#include "jabber/XMPPJabberTransport.h"
#include "platform/Preferences.h"
#include "platform/QuitDrain.h"
#include "support/ProsodyServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

constexpr auto kQuitPreferences = "QUORVEX_JABBER_QUIT_PREFERENCES";
constexpr auto kQuitAuthorities = "QUORVEX_JABBER_QUIT_AUTHORITIES";
constexpr auto kQuitPort = "QUORVEX_JABBER_QUIT_PORT";
constexpr auto kQuitAccount = "QUORVEX_JABBER_QUIT_ACCOUNT";
constexpr auto kQuitMessages = "QUORVEX_JABBER_QUIT_MESSAGES";
constexpr auto kQuitStallFile = "QUORVEX_JABBER_QUIT_STALL";

struct QuitLink {
  const char *name;
  int messages;
  int messageBytes;
  // What the link carries from the app to the server each second; 0 for as fast as it can.
  qint64 bytesPerSecond;
  // The link takes nothing more from the app from the sends on, until the app has ended.
  bool stalls;
};

void PrintTo(const QuitLink &link, std::ostream *out) {
  *out << link.name;
}

const QuitLink kQuitLinks[] = {
    {"OneMessage", 1, 40, 0, false},
    {"SlowedLink", 10, 30 * 1024, 3 * 1024 * 1024, false},
    // More than the kernel's buffers take in, held by the link past the quit: the server confirms
    // none of it within the quit's bound.
    {"StalledLink", 48, 100 * 1024, 0, true},
};

// A TCP link of its own thread between the app and the server, which forwards at most so many
// bytes a second from the app, or none while the stall file exists (checked after each read,
// so that nothing written after the file was made goes on before resume()).
class TestLink : public QThread {
public:
  TestLink(quint16 target, qint64 bytesPerSecond, QString stallFile)
      : target_(target), bytesPerSecond_(bytesPerSecond), stallFile_(std::move(stallFile)) {}
  ~TestLink() override {
    quit();
    wait();
  }
  quint16 port() {
    ready_.acquire();
    ready_.release();
    return port_;
  }
  // The server has ended the connection, having read everything that reached it.
  bool ended() const { return ended_; }
  // The app's end of the connection is gone: the system reset it. (Asked of the system: while the
  // link reads nothing of the app, its socket does not learn of the reset.)
  bool appReset() const {
    tcp_info info{};
    socklen_t size = sizeof info;
    return ::getsockopt(appDescriptor_, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
           info.tcpi_state == TCP_CLOSE;
  }

protected:
  void run() override {
    constexpr int tickMs = 10;
    constexpr qint64 readBufferBytes = 64 * 1024;
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost);
    port_ = listener.serverPort();
    ready_.release();
    QTcpSocket *app = nullptr;
    QTcpSocket upstream;
    QByteArray held;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
      if (app)
        return;
      app = listener.nextPendingConnection();
      app->setReadBufferSize(readBufferBytes);
      appDescriptor_ = int(app->socketDescriptor());
      upstream.connectToHost(QHostAddress::LocalHost, target_);
    });
    QObject::connect(&upstream, &QTcpSocket::readyRead, [&] {
      const QByteArray back = upstream.readAll();
      if (app && app->state() == QAbstractSocket::ConnectedState)
        app->write(back);
    });
    // The server ended the connection, having read everything: so does the link, once the app
    // has what the server said.
    QObject::connect(&upstream, &QTcpSocket::disconnected, [&] {
      if (app)
        app->disconnectFromHost();
      ended_ = true;
    });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      if (!app || upstream.state() != QAbstractSocket::ConnectedState)
        return;
      const qint64 budget = bytesPerSecond_ ? bytesPerSecond_ * tickMs / 1000 : readBufferBytes;
      if (app->isOpen())
        held += app->read(std::max<qint64>(0, budget - held.size()));
      if (QFile::exists(stallFile_))
        return;
      upstream.write(held);
      held.clear();
      // The app's end goes on to the server as the end of what it sends, once all of that is out;
      // the server's answer is still read (a close with bytes unread would reset the connection).
      if (app->state() == QAbstractSocket::UnconnectedState && app->bytesAvailable() == 0 &&
          upstream.bytesToWrite() == 0) {
        ::shutdown(int(upstream.socketDescriptor()), SHUT_WR);
        tick.stop();
      }
    });
    tick.start(tickMs);
    exec();
  }

private:
  const quint16 target_;
  const qint64 bytesPerSecond_;
  const QString stallFile_;
  QSemaphore ready_;
  quint16 port_ = 0;
  std::atomic<bool> ended_ = false;
  std::atomic<int> appDescriptor_ = -1;
};

QString quitMessageText(int index, int bytes) {
  const QString head = QStringLiteral("quit message %1 ").arg(index);
  return head + QString(std::max<qsizetype>(0, bytes - head.size()), u'x');
}

// The child's part: the app signs in through the link, and in one turn the user sends the
// messages and quits; the app ends as its main() does, and nothing runs after that.
[[noreturn]] void sendAndQuitInOneTurn() {
  auto *preferences = new Preferences(qEnvironmentVariable(kQuitPreferences));
  const QList<QSslCertificate> authorities =
      QSslCertificate::fromPath(qEnvironmentVariable(kQuitAuthorities));
  auto *session = new JabberSession(*preferences, [authorities] {
    return std::unique_ptr<JabberTransport>(std::make_unique<XMPPJabberTransport>(authorities));
  });
  const QStringList account = qEnvironmentVariable(kQuitAccount).split(' ');
  const QStringList messages = qEnvironmentVariable(kQuitMessages).split(' ');
  session->connect(JabberAccount{account.value(0), "127.0.0.1",
                                 qEnvironmentVariable(kQuitPort).toInt(), account.value(1)});
  if (!testsupport::waitUntil([&] { return session->rosterLoaded(); }, 30000))
    std::_Exit(2);
  // The initial presence went out behind the roster request: the answer to a ping comes once the
  // server has handled it too, and passes the contact's messages on to this resource.
  bool answered = false;
  session->sendIQ(
      QStringLiteral("get"),
      JabberSession::namespacedElement(QStringLiteral("ping"), QStringLiteral("urn:xmpp:ping")),
      [&answered](const JabberResult &) { answered = true; });
  if (!testsupport::waitUntil([&] { return answered; }, 30000))
    std::_Exit(5);
  const std::optional<QString> chatID = session->openChat(account.value(2));
  if (!chatID)
    std::_Exit(3);
  bool handedOver = true;
  QTimer::singleShot(0, [&] {
    const QString stallFile = qEnvironmentVariable(kQuitStallFile);
    if (!stallFile.isEmpty()) {
      QFile made(stallFile);
      handedOver = made.open(QIODevice::WriteOnly);
    }
    for (int i = 0; i < messages.value(0).toInt(); ++i)
      handedOver =
          session->sendText(quitMessageText(i, messages.value(1).toInt()), *chatID) && handedOver;
    QCoreApplication::quit();
  });
  QuitDrain::runApplication();
  std::_Exit(handedOver ? 0 : 4);
}

class AppQuitWritesJabberMessages : public testsupport::ProsodySuite,
                                    public ::testing::WithParamInterface<QuitLink> {};

} // namespace

TEST_P(AppQuitWritesJabberMessages, WhatTheServerConfirmedReadsSentAndTheRestFailed) {
  if (qEnvironmentVariableIsSet("QUORVEX_TEST_CHILD"))
    sendAndQuitInOneTurn();
  const QuitLink &link = GetParam();
  const JabberTestAccount me =
      registerJabberTestAccount(*server, QStringLiteral("quitter") + QString(link.name).toLower());
  const JabberTestAccount peer =
      registerJabberTestAccount(*server, QStringLiteral("reader") + QString(link.name).toLower());
  QList<XmlElement> peerReceived;
  std::unique_ptr<XmppClientStream> reader =
      signInAvailableJabberPeer(*server, peer.user, peer.password, peerReceived);

  QTemporaryDir dir;
  const QString path = dir.filePath("prefs.conf");
  const QString stallFile = dir.filePath("stalled");
  QFile authorities(dir.filePath("ca.pem"));
  ASSERT_TRUE(authorities.open(QIODevice::WriteOnly));
  for (const QSslCertificate &certificate : server->caCertificates())
    authorities.write(certificate.toPem());
  authorities.close();
  TestLink between(server->port(), link.bytesPerSecond, stallFile);
  between.start();
  // The child runs while the reader here keeps reading what the server hands it.
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QUORVEX_TEST_CHILD", "1");
  environment.insert(kQuitPreferences, path);
  environment.insert(kQuitAuthorities, authorities.fileName());
  environment.insert(kQuitPort, QString::number(between.port()));
  environment.insert(kQuitAccount, me.address + ' ' + me.password + ' ' + peer.address);
  environment.insert(kQuitMessages,
                     QStringLiteral("%1 %2").arg(link.messages).arg(link.messageBytes));
  if (link.stalls)
    environment.insert(kQuitStallFile, stallFile);
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=*AppQuitWritesJabberMessages.*/") + link.name});
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return child.state() == QProcess::NotRunning; }, 120000));
  ASSERT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
      << child.exitCode() << child.readAll().toStdString();
  // The app has ended, and the contact answers: where the server still holds the app's stream it
  // passes the answer on, and the app's system resets the connection.
  ASSERT_TRUE(reader->send(XmlElement::make("message")
                               .withAttribute("to", me.address)
                               .withAttribute("type", "chat")
                               .withChild(XmlElement::make("body").withText("got them?"))));
  if (link.stalls) {
    ASSERT_TRUE(testsupport::waitUntil([&] { return between.appReset(); }, 30000));
  }
  // The link goes on with what reached it of the app's connection, and the server reads it to its
  // end.
  QFile::remove(stallFile);
  ASSERT_TRUE(testsupport::waitUntil([&] { return between.ended(); }, 30000));
  // The server has read the app's connection to its end, then handled the reader's ping.
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return server->log().count("Client disconnected") >= 1; }, 30000));
  const QString ping = QStringLiteral("quit-ping");
  ASSERT_TRUE(reader->send(XmlElement::make("iq")
                               .withAttribute("to", server->domain())
                               .withAttribute("type", "get")
                               .withAttribute("id", ping)
                               .withChild(XmlElement::make("ping", "urn:xmpp:ping"))));
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return std::any_of(peerReceived.begin(), peerReceived.end(),
                       [&](const XmlElement &stanza) { return stanza.attribute("id") == ping; });
  }));

  // The history as the next start reads it.
  Preferences restarted(path);
  JabberSession again(restarted, [authorities = server->caCertificates()] {
    return std::unique_ptr<JabberTransport>(std::make_unique<XMPPJabberTransport>(authorities));
  });
  again.connect(JabberAccount{me.address, "127.0.0.1", 1, me.password});
  const JabberConversationTable &table = again.conversations().conversations();
  ASSERT_TRUE(table.contains(peer.address));
  const QList<JabberStoredMessage> kept = table.value(peer.address).messages;
  ASSERT_EQ(kept.size(), link.messages);
  int sent = 0;
  for (int i = 0; i < link.messages; ++i) {
    const QString text = quitMessageText(i, link.messageBytes);
    const auto received =
        std::count_if(peerReceived.begin(), peerReceived.end(), [&](const XmlElement &stanza) {
          const XmlElement *body = stanza.child("body");
          return body && body->text == text;
        });
    EXPECT_EQ(kept[i].text.toString(), text);
    EXPECT_TRUE(kept[i].delivery == MessageDeliveryState::sent ||
                kept[i].delivery == MessageDeliveryState::failed)
        << "message " << i;
    const bool keptAsSent = kept[i].delivery == MessageDeliveryState::sent;
    // A message the server never confirmed may still have reached it: never twice, though.
    if (keptAsSent) {
      EXPECT_EQ(received, 1) << "message " << i << " stored as sent";
    } else {
      EXPECT_LE(received, 1) << "message " << i << " stored as failed";
    }
    sent += keptAsSent;
  }
  if (link.stalls)
    EXPECT_LT(sent, link.messages) << "the close wrote everything: the test shows no bound";
  else
    EXPECT_EQ(sent, link.messages);
}

INSTANTIATE_TEST_SUITE_P(, AppQuitWritesJabberMessages, ::testing::ValuesIn(kQuitLinks),
                         [](const auto &test) { return std::string(test.param.name); });
