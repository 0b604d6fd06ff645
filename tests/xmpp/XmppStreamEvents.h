#pragma once

#include "support/TestSupport.h"
#include "xmpp/XmppClientStream.h"

#include <QStringList>

// Everything a stream reports, in order, as short lines ("connected", "disconnected: <reason>",
// "sent: <id>", ...), and the stanzas it received.
struct XmppStreamEvents {
  QStringList log;
  QList<XmlElement> stanzas;

  explicit XmppStreamEvents(XmppClientStream &stream) {
    QObject::connect(&stream, &XmppClientStream::connected, [this] { log.append("connected"); });
    QObject::connect(&stream, &XmppClientStream::authenticated,
                     [this] { log.append("authenticated"); });
    QObject::connect(
        &stream, &XmppClientStream::authenticationFailed,
        [this](const QString &reason) { log.append("authentication failed: " + reason); });
    QObject::connect(&stream, &XmppClientStream::disconnected,
                     [this](const QString &reason) { log.append("disconnected: " + reason); });
    QObject::connect(&stream, &XmppClientStream::sent,
                     [this](const QString &id) { log.append("sent: " + id); });
    QObject::connect(&stream, &XmppClientStream::sendFailed,
                     [this](const QString &id, const QString &reason) {
                       log.append("send failed: " + id + (reason.isEmpty() ? "" : ": " + reason));
                     });
    QObject::connect(&stream, &XmppClientStream::stanzaReceived,
                     [this](const XmlElement &stanza) { stanzas.append(stanza); });
  }

  // The first line that begins with prefix; empty when none came.
  QString line(const QString &prefix) const {
    for (const QString &entry : log)
      if (entry.startsWith(prefix))
        return entry;
    return {};
  }
  bool waitFor(const QString &prefix, int timeoutMs = 10000) const {
    return testsupport::waitUntil([&] { return !line(prefix).isEmpty(); }, timeoutMs);
  }
  bool ended() const { return !line("disconnected").isEmpty(); }
};
