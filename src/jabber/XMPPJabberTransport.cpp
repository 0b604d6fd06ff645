#include "jabber/XMPPJabberTransport.h"

#include "jabber/JabberAddress.h"
#include "jabber/JabberXml.h"
#include "xmpp/XmppClientStream.h"

XMPPJabberTransport::XMPPJabberTransport(QList<QSslCertificate> caCertificates,
                                         ResolverFactory resolvers, QObject *parent)
    : QObject(parent), caCertificates_(std::move(caCertificates)),
      resolvers_(std::move(resolvers)) {}

XMPPJabberTransport::~XMPPJabberTransport() {
  if (stream_)
    stream_->QObject::disconnect(this);
}

std::optional<JabberError> XMPPJabberTransport::connect(const JabberAccount &account) {
  if (stream_)
    return JabberError{QStringLiteral("The Jabber connection was already started.")};
  password_ = account.password;
  // The stream prepares the address's parts itself; only the surrounding blanks a stored
  // address may keep would stop it.
  const QString bare = JabberAddress::normalized(account.jid, false).value_or(account.jid);
  XmppClientSettings settings =
      XmppClientSettings::forAccount(bare, account.server, quint16(account.port));
  settings.caCertificates = caCertificates_;
  settings.keepAliveInterval = keepAliveInterval_;
  settings.answerTimeout = answerTimeout_;
  resource_ = settings.resource;
  stream_ = new XmppClientStream(std::move(settings), this,
                                 resolvers_ ? resolvers_() : std::unique_ptr<XmppSrvResolver>());
  QObject::connect(stream_, &XmppClientStream::connected, this,
                   &XMPPJabberTransport::streamConnected);
  QObject::connect(stream_, &XmppClientStream::authenticated, this,
                   &XMPPJabberTransport::streamAuthenticated);
  QObject::connect(stream_, &XmppClientStream::authenticationFailed, this,
                   &XMPPJabberTransport::streamRefusedSignIn);
  QObject::connect(stream_, &XmppClientStream::disconnected, this,
                   &XMPPJabberTransport::streamDisconnected);
  QObject::connect(stream_, &XmppClientStream::stanzaReceived, this,
                   &XMPPJabberTransport::streamReceived);
  QObject::connect(
      stream_, &XmppClientStream::messageUnreadable, this,
      [this](const XmlElement &stanza) { emitEvent(JabberTransportEvent::unreadable(stanza)); });
  followWrites();
  if (!stream_->connectToServer())
    return JabberError{stream_->errorString()};
  return std::nullopt;
}

std::optional<JabberError> XMPPJabberTransport::send(const QString &xml) {
  if (!stream_ || !stream_->isAuthenticated())
    return JabberError{QLatin1String(notConnectedText)};
  QString reason;
  const std::optional<XmlElement> element = JabberXml::parse(xml, &reason);
  if (!element)
    return JabberError{reason};
  // The stream tells a stanza from another element by its name and namespace itself.
  if (!stream_->send(*element))
    return JabberError{QLatin1String(notConnectedText)};
  return std::nullopt;
}

void XMPPJabberTransport::disconnect() {
  password_.clear();
  if (!stream_)
    return;
  stream_->QObject::disconnect(this);
  followReads();
  stream_->disconnectFromServer();
}

void XMPPJabberTransport::handOnNow() {
  if (stream_)
    stream_->handOnAll();
}

void XMPPJabberTransport::followReads() {
  // What the stream read (and the server was told was handled) still reaches the owner after
  // the end, for as long as the owner keeps the transport.
  QObject::connect(stream_, &XmppClientStream::stanzaReceived, this,
                   &XMPPJabberTransport::streamReceived);
}

void XMPPJabberTransport::leave(std::function<void()> ended) {
  password_.clear();
  if (!stream_) {
    ended();
    return;
  }
  // Only what becomes of the stanzas already handed over is still told: they are written out
  // with the close and confirmed by the server, or lost with its connection.
  stream_->QObject::disconnect(this);
  followWrites();
  followReads();
  stream_->disconnectFromServer();
  if (stream_->hasConnectionEnded() && stream_->hasHandedAllOn()) {
    ended();
    return;
  }
  // Over once the connection ended and the last stanza read was handed on, in either order.
  auto whenOver = [this, ended = std::move(ended), told = false]() mutable {
    if (told || !stream_->hasConnectionEnded() || !stream_->hasHandedAllOn())
      return;
    told = true;
    ended();
  };
  auto shared = std::make_shared<decltype(whenOver)>(std::move(whenOver));
  QObject::connect(stream_, &XmppClientStream::connectionEnded, this, [shared] { (*shared)(); });
  QObject::connect(stream_, &XmppClientStream::handedAllOn, this, [shared] { (*shared)(); });
}

void XMPPJabberTransport::followWrites() {
  QObject::connect(stream_, &XmppClientStream::sent, this,
                   [this](const QString &id) { emitEvent(JabberTransportEvent::sent(id)); });
  QObject::connect(stream_, &XmppClientStream::sendFailed, this,
                   [this](const QString &id, const QString &reason) {
                     emitEvent(JabberTransportEvent::sendFailed(
                         id, reason.isEmpty() ? QLatin1String(unconfirmedStanzaText) : reason));
                   });
}

qint64 XMPPJabberTransport::stanzaByteLimit() const {
  return stream_ ? stream_->stanzaByteLimit() : JabberTransport::stanzaByteLimit();
}

QString XMPPJabberTransport::boundJid() const {
  return stream_ ? stream_->boundJid() : QString();
}

void XMPPJabberTransport::streamConnected() {
  // The stream refuses plain text itself; this guards the password should that ever change.
  if (!stream_->isSecure() || !stream_->authenticate(password_)) {
    signInFailure_ = QLatin1String(signInFailedText);
    stream_->disconnectFromServer();
  }
}

void XMPPJabberTransport::streamAuthenticated() {
  password_.clear();
  emitEvent(JabberTransportEvent::connected());
}

void XMPPJabberTransport::streamRefusedSignIn(const QString &reason,
                                              XmppClientStream::AuthenticationFailure failure) {
  signInFailure_ = failure == XmppClientStream::AuthenticationFailure::IterationCount
                       ? QLatin1String(signInFailedPrefix) + reason
                       : QLatin1String(signInFailedText);
  password_.clear();
  stream_->disconnectFromServer();
}

void XMPPJabberTransport::streamDisconnected(const QString &reason) {
  password_.clear();
  if (!signInFailure_.isEmpty()) {
    emitEvent(JabberTransportEvent::disconnected(signInFailure_, false));
    return;
  }
  emitEvent(JabberTransportEvent::disconnected(
      QLatin1String(disconnectedPrefix) +
          (reason.isEmpty() ? QLatin1String(serverClosedText) : reason),
      true));
}

void XMPPJabberTransport::streamReceived(const XmlElement &stanza) {
  emitEvent(JabberTransportEvent::received(stanza));
}
