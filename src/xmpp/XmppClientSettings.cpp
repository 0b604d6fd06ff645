#include "xmpp/XmppClientSettings.h"

#include <QUuid>

XmppClientSettings XmppClientSettings::forAccount(const QString &bareJid, const QString &host,
                                                  quint16 port) {
  XmppClientSettings settings;
  settings.jid = bareJid;
  settings.resource = newResource();
  settings.host = host;
  settings.port = port;
  settings.directTls = port == kDirectTlsPort;
  return settings;
}

QString XmppClientSettings::newResource() {
  return QStringLiteral("Quorvex-") +
         QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
}
