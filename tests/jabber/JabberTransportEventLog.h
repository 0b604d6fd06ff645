#pragma once

#include "jabber/JabberTransport.h"
#include "jabber/JabberXml.h"
#include "support/TestSupport.h"

#include <QStringList>

// Every event a transport reports, in order, as one short line each: "connected",
// "disconnected (retry): <text>" or "disconnected (final): <text>", "stanza: <xml>",
// "sent: <id>", "send failed: <id>: <text>".
struct JabberTransportEventLog {
  QStringList lines;

  static QString describe(const JabberTransportEvent &event) {
    using Kind = JabberTransportEvent::Kind;
    switch (event.kind) {
    case Kind::connected:
      return QStringLiteral("connected");
    case Kind::disconnected:
      return QStringLiteral("disconnected (%1): %2")
          .arg(event.retry ? QStringLiteral("retry") : QStringLiteral("final"), event.text);
    case Kind::stanza:
      return QStringLiteral("stanza: ") + JabberXml::serialize(event.stanza);
    case Kind::sent:
      return QStringLiteral("sent: ") + event.id;
    case Kind::sendFailed:
      return QStringLiteral("send failed: %1: %2").arg(event.id, event.text);
    case Kind::unreadable:
      return QStringLiteral("unreadable: ") + JabberXml::serialize(event.stanza);
    }
    return {};
  }

  void listen(JabberTransport &transport) {
    transport.onEvent = [this](const JabberTransportEvent &event) {
      lines.append(describe(event));
    };
  }

  QStringList matching(const QString &prefix) const {
    QStringList found;
    for (const QString &line : lines)
      if (line.startsWith(prefix))
        found.append(line);
    return found;
  }
  bool waitFor(const QString &prefix, int timeoutMs = 10000) const {
    return testsupport::waitUntil([&] { return !matching(prefix).isEmpty(); }, timeoutMs);
  }
};
