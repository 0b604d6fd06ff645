#pragma once

#include "jabber/JabberTransport.h"
#include "xmpp/XmppClientStream.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

struct XmlElement;
class XmppSrvResolver;

// The transport over our own XMPP client stream: TLS required (direct TLS on port 5223,
// STARTTLS elsewhere), a keep-alive each quiet minute that ends a stream where nothing moved for
// a minute while a request waited, a fresh "Quorvex-" resource per attempt, the host
// and port of the account (no host: the domain's SRV record), a 30 s connect time-out. It
// reads nothing of the stanzas but their kind and id.
class XMPPJabberTransport : public QObject, public JabberTransport {
  Q_OBJECT
public:
  static constexpr auto signInFailedText =
      "Jabber sign-in failed. Check your address and password in Options.";
  // Followed by the stream's reason when the address and the password are not the question.
  static constexpr auto signInFailedPrefix = "Jabber sign-in failed. ";
  static constexpr auto disconnectedPrefix = "Jabber disconnected. ";
  static constexpr auto serverClosedText = "The server closed the connection.";
  static constexpr auto notConnectedText = "Connect to Jabber before changing contacts.";
  // The stream reports a stanza lost without a reason when the connection ended before the
  // server confirmed it.
  static constexpr auto unconfirmedStanzaText =
      "The connection ended before the server confirmed receipt.";

  // Makes the lookup of a domain's service records; none: the DNS is asked.
  using ResolverFactory = std::function<std::unique_ptr<XmppSrvResolver>()>;

  // caCertificates are trusted beside the system's authorities, and resolvers answer for the
  // DNS: both for tests.
  explicit XMPPJabberTransport(QList<QSslCertificate> caCertificates = {},
                               ResolverFactory resolvers = {}, QObject *parent = nullptr);
  ~XMPPJabberTransport() override;

  std::optional<JabberError> connect(const JabberAccount &account) override;
  std::optional<JabberError> send(const QString &xml) override;
  void disconnect() override;
  void leave(std::function<void()> ended) override;
  void handOnNow() override;
  qint64 stanzaByteLimit() const override;

  // How often a quiet stream is probed and how long a probe or confirmation request may go
  // unanswered before the stream ends as dead (XmppClientSettings); set before connect().
  void setKeepAlive(std::chrono::milliseconds interval, std::chrono::milliseconds answerTimeout) {
    keepAliveInterval_ = interval;
    answerTimeout_ = answerTimeout;
  }

  // The full address the server bound, once connected.
  QString boundJid() const;
  // The resource this attempt signs in with, once connect() was called.
  QString resource() const { return resource_; }
  bool hasPassword() const { return !password_.isEmpty(); }

private:
  // Tells what becomes of each stanza handed to the stream (sent or sendFailed).
  void followWrites();
  // Tells each stanza the stream hands on.
  void followReads();
  void streamConnected();
  void streamAuthenticated();
  void streamRefusedSignIn(const QString &reason, XmppClientStream::AuthenticationFailure failure);
  void streamDisconnected(const QString &reason);
  void streamReceived(const XmlElement &stanza);

  QList<QSslCertificate> caCertificates_;
  ResolverFactory resolvers_;
  XmppClientStream *stream_ = nullptr;
  QString password_;
  QString resource_;
  // The sentence a sign-in failure ends the attempt with; empty while none failed.
  QString signInFailure_;
  std::chrono::milliseconds keepAliveInterval_ = XmppClientSettings::kKeepAliveInterval;
  std::chrono::milliseconds answerTimeout_ = XmppClientSettings::kAnswerTimeout;
};
