#pragma once

#include "jabber/JabberAccount.h"
#include "jabber/JabberPendingRequests.h"
#include "support/ProsodyServer.h"
#include "support/TestSupport.h"
#include "support/XmppTestServer.h"
#include "xmpp/XmppClientStream.h"

#include <QStringList>
#include <algorithm>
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
inline std::unique_ptr<XmppClientStream> signInJabberPeer(const testsupport::XmppTestServer &server,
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

// A peer signed in as signInJabberPeer does, that asked for its roster and is available: the
// server hands subscription requests, answers and presence only to such a client.
inline std::unique_ptr<XmppClientStream>
signInAvailableJabberPeer(const testsupport::XmppTestServer &server, const QString &user,
                          const QString &password, QList<XmlElement> &received) {
  std::unique_ptr<XmppClientStream> stream = signInJabberPeer(server, user, password, received);
  EXPECT_TRUE(stream->send(XmlElement::make("iq")
                               .withAttribute("type", "get")
                               .withAttribute("id", "roster-get")
                               .withChild(XmlElement::make("query", "jabber:iq:roster"))));
  EXPECT_TRUE(stream->send(XmlElement::make("presence")));
  return stream;
}

// Everything the peer sent before reached the server and was handled: a ping to the server is
// answered after it, on the same stream.
inline bool jabberServerHandledEverythingSent(XmppClientStream &peer, QList<XmlElement> &received,
                                              const QString &domain) {
  static int pings = 0;
  const QString id = "handled-ping-" + QString::number(++pings);
  if (!peer.send(XmlElement::make("iq")
                     .withAttribute("to", domain)
                     .withAttribute("type", "get")
                     .withAttribute("id", id)
                     .withChild(XmlElement::make("ping", "urn:xmpp:ping"))))
    return false;
  return testsupport::waitUntil([&] {
    return std::any_of(received.begin(), received.end(),
                       [&](const XmlElement &stanza) { return stanza.attribute("id") == id; });
  });
}

// An account of its own for one test on a server its suite shares, so that no roster or stored
// message of another test carries over.
struct JabberTestAccount {
  QString user;
  QString address;
  QString password;
  JabberAccount on(const testsupport::XmppTestServer &server) const {
    return {address, QStringLiteral("127.0.0.1"), server.port(), password};
  }
};

inline JabberTestAccount registerJabberTestAccount(testsupport::XmppTestServer &server,
                                                   const QString &prefix) {
  static int made = 0;
  const QString user = prefix + QString::number(++made);
  const JabberTestAccount account{user, user + "@" + server.domain(), user + "-secret"};
  EXPECT_TRUE(server.registerAccount(account.user, account.password))
      << server.error().toStdString();
  return account;
}
