#include "xmpp/XmppClientStream.h"
#include "XmppStreamEvents.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

TEST(XmppClientStreamTest, AServerThatNeverAnswersTimesOut) {
  // It accepts the TCP connection and then says nothing.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  // The accepted connections stay open (and silent) until the server goes.
  QObject::connect(&silent, &QTcpServer::newConnection, [&] { silent.nextPendingConnection(); });
  // Plain text waits for the stream header, direct TLS for the handshake.
  for (const bool directTls : {false, true}) {
    XmppClientSettings settings =
        XmppClientSettings::forAccount("alice@quorvex.test", "127.0.0.1", silent.serverPort());
    settings.connectTimeout = std::chrono::milliseconds(300);
    settings.directTls = directTls;
    XmppClientStream stream(settings);
    XmppStreamEvents events(stream);
    ASSERT_TRUE(stream.connectToServer());
    ASSERT_TRUE(events.waitFor("disconnected"));
    EXPECT_EQ(events.log, QStringList({"disconnected: The connection timed out."}));
  }
}

TEST(XmppClientStreamTest, AnAddressThatDoesNotPrepareIsRefusedBeforeConnecting) {
  const QString addresses[] = {"@quorvex.test",       "alice@",
                               "quorvex.test",        QStringLiteral(u"al\u0007ice@quorvex.test"),
                               "al ice@quorvex.test", "al@ice@quorvex.test"};
  for (const QString &address : addresses) {
    XmppClientStream stream(XmppClientSettings::forAccount(address, "127.0.0.1", 5222));
    XmppStreamEvents events(stream);
    EXPECT_FALSE(stream.connectToServer()) << address.toStdString();
    EXPECT_TRUE(stream.errorString().contains("is not a valid Jabber address"))
        << address.toStdString();
    EXPECT_TRUE(events.log.isEmpty()) << address.toStdString();
  }
}

TEST(XmppClientStreamTest, EveryAttemptGetsAResourceOfItsOwn) {
  const XmppClientSettings first = XmppClientSettings::forAccount("a@b.test", {}, 5222);
  const XmppClientSettings second = XmppClientSettings::forAccount("a@b.test", {}, 5222);
  const QRegularExpression shape("^Quorvex-[0-9A-F]{8}$");
  EXPECT_TRUE(shape.match(first.resource).hasMatch()) << first.resource.toStdString();
  EXPECT_TRUE(shape.match(second.resource).hasMatch()) << second.resource.toStdString();
  EXPECT_NE(first.resource, second.resource);
}

} // namespace

namespace {

TEST(XmppClientStreamTest, WithoutServiceRecordsTheDomainItselfIsTried) {
  // The reserved ".test" domain has neither an SRV record nor an address: the real DNS lookup
  // finds nothing, the stream falls back to the domain's own name, and that fails too.
  XmppClientStream stream(XmppClientSettings::forAccount("alice@quorvex.test", {}, 5222));
  XmppStreamEvents events(stream);
  ASSERT_TRUE(stream.connectToServer());
  ASSERT_TRUE(events.waitFor("disconnected", 40000));
  EXPECT_EQ(events.log.size(), 1) << events.log.join(" | ").toStdString();
  // How the name fails depends on the machine's resolver (no answer, or no resolver reachable,
  // which the connect time-out ends); either way the attempt ends once, with a reason.
  const QString reason = events.log.first();
  EXPECT_TRUE(reason.startsWith("disconnected: Could not connect to quorvex.test port 5222: ") ||
              reason == "disconnected: The connection timed out.")
      << reason.toStdString();
}

} // namespace
