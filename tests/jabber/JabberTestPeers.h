#pragma once

#include "jabber/JabberPendingRequests.h"
#include "support/ProsodyServer.h"
#include "support/TestSupport.h"
#include "xmpp/XmppClientStream.h"

#include <QStringList>
#include <memory>

// What each completion of a request or tracked send received, in order: "ok: <element name>"
// or "failed: <text>".
struct JabberOutcomes {
  QStringList lines;
  JabberCompletion completion() {
    return [this](const JabberResult &result) {
      if (const auto *element = std::get_if<XmlElement>(&result))
        lines.append("ok: " + element->name);
      else
        lines.append("failed: " + std::get<JabberError>(result).message);
    };
  }
};

// A peer signed in on the server through a client stream of our own (STARTTLS port); every
// stanza it receives is appended to `received`, which must outlive the stream.
inline std::unique_ptr<XmppClientStream> signInJabberPeer(const testsupport::ProsodyServer &server,
                                                          const QString &user,
                                                          const QString &password,
                                                          QList<XmlElement> &received) {
  XmppClientSettings settings = XmppClientSettings::forAccount(
      user + "@" + server.domain(), QStringLiteral("127.0.0.1"), server.port());
  settings.caCertificates = server.caCertificates();
  auto peer = std::make_unique<XmppClientStream>(settings);
  XmppClientStream *stream = peer.get();
  QObject::connect(stream, &XmppClientStream::connected,
                   [stream, password] { stream->authenticate(password); });
  QObject::connect(stream, &XmppClientStream::stanzaReceived,
                   [&received](const XmlElement &stanza) { received.append(stanza); });
  EXPECT_TRUE(peer->connectToServer());
  EXPECT_TRUE(testsupport::waitUntil([stream] { return stream->isAuthenticated(); }, 10000));
  return peer;
}
