// Opens an XMPP client stream as the app does and prints the first thing it reports:
// "connected" once TLS is up and the server's features have come, or "disconnected: <reason>".
// The trust tests run it in a mount namespace of its own, where the system's certificate folder
// holds the authorities a case needs.
//   xmpp_trust_probe HOST PORT DOMAIN [EXTRA_AUTHORITIES_PEM]
#include "xmpp/XmppClientStream.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = app.arguments();
  if (arguments.size() < 4) {
    std::fputs("usage: xmpp_trust_probe HOST PORT DOMAIN [EXTRA_AUTHORITIES_PEM]\n", stderr);
    return 2;
  }
  XmppClientSettings settings = XmppClientSettings::forAccount(
      QStringLiteral("probe@") + arguments[3], arguments[1], arguments[2].toUShort());
  if (arguments.size() > 4)
    settings.caCertificates = QSslCertificate::fromPath(arguments[4]);
  XmppClientStream stream(settings);
  auto report = [](const QString &line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
    QCoreApplication::exit(0);
  };
  QObject::connect(&stream, &XmppClientStream::connected,
                   [&] { report(QStringLiteral("connected")); });
  QObject::connect(&stream, &XmppClientStream::disconnected,
                   [&](const QString &reason) { report("disconnected: " + reason); });
  QTimer::singleShot(15000, [&] { report(QStringLiteral("no answer")); });
  if (!stream.connectToServer()) {
    report("not started: " + stream.errorString());
    return 1;
  }
  return app.exec();
}
