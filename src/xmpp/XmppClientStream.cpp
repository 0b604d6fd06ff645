#include "xmpp/XmppClientStream.h"

#include "xmpp/XmppErrorSentences.h"
#include "xmpp/XmppStanzaWriter.h"
#include "xmpp/XmppStringprep.h"
#include "xmpp/XmppUnreadableIq.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSslSocket>
#include <algorithm>
#include <utility>

#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

Q_LOGGING_CATEGORY(xmppStreamLog, "quorvex.xmpp", QtInfoMsg)

namespace {

const QString kClientStreamStreamsNs = QStringLiteral("http://etherx.jabber.org/streams");
const QString kClientStreamErrorNs = QStringLiteral("urn:ietf:params:xml:ns:xmpp-streams");
const QString kClientStreamTlsNs = QStringLiteral("urn:ietf:params:xml:ns:xmpp-tls");
const QString kClientStreamLimitsNs = QStringLiteral("urn:xmpp:stream-limits:0");

} // namespace

XmppClientStream::XmppClientStream(XmppClientSettings settings, QObject *parent,
                                   std::unique_ptr<XmppSrvResolver> resolver)
    : QObject(parent), settings_(std::move(settings)), connector_(settings_, std::move(resolver)),
      reader_(std::make_unique<XmppStreamReader>()),
      sasl_({.write = [this](const QByteArray &bytes) { write(bytes); },
             .succeeded = [this] { saslSucceeded(); },
             .failed = [this](const QString &reason,
                              XmppSaslExchange::Failure failure) { saslFailed(reason, failure); }}),
      setup_({.write = [this](const QByteArray &bytes) { write(bytes); },
              .done =
                  [this](XmppDeliveryTracker::Confirmation confirmation) {
                    becomeAuthenticated(confirmation);
                  },
              .failed = [this](const QString &reason) { finish(reason, true); }}),
      deliveries_([this](const QByteArray &bytes) { write(bytes); }),
      inbox_({.handOn = [this](const XmlElement &stanza) { emit stanzaReceived(stanza); },
              .roomAgain = [this] { socketReadable(); },
              .turnEnded = [this] { inboxTurnEnded(); }}) {
  connectTimer_.setSingleShot(true);
  connectTimer_.setInterval(settings_.connectTimeout);
  connect(&connectTimer_, &QTimer::timeout, this,
          [this] { finish(QStringLiteral("The connection timed out."), false); });
  keepAliveTimer_.setInterval(settings_.keepAliveInterval);
  connect(&keepAliveTimer_, &QTimer::timeout, this, [this] {
    // One request at a time tells whether the server still answers.
    if (phase_ == Phase::Authenticated) {
      if (!deliveries_.awaitsAnswer())
        deliveries_.probe();
    } else
      write(QByteArrayLiteral(" "));
  });
  deliveries_.setAnswerBound(settings_.answerTimeout);
  deliveries_.setQueuedBytes([this] { return queuedBytes(); });

  reader_->onStreamOpened = [this](const XmlElement &header) { streamOpened(header); };
  reader_->onStanza = [this](const XmlElement &element) { handleElement(element); };
  reader_->onStreamClosed = [this] { finish({}, true); };
  reader_->onStanzaSkipped = [this](const XmppReaderError &why, const XmlElement &stanza) {
    stanzaSkipped(why, stanza);
  };
  reader_->onError = [this](const XmppReaderError &error) { readerFailed(error); };
  connect(&deliveries_, &XmppDeliveryTracker::unanswered, this, &XmppClientStream::answerWasLate);
  connect(&deliveries_, &XmppDeliveryTracker::requestsAnswered, this,
          &XmppClientStream::writeFooter);
  connect(&deliveries_, &XmppDeliveryTracker::sent, this, &XmppClientStream::sent);
  connect(&deliveries_, &XmppDeliveryTracker::sendFailed, this, &XmppClientStream::sendFailed);
  connect(&deliveries_, &XmppDeliveryTracker::broken, this, [this](const QString &reason) {
    write(XmppStanzaWriter::serialize(
        XmlElement::make(QStringLiteral("error"), kClientStreamStreamsNs)
            .withChild(
                XmlElement::make(QStringLiteral("undefined-condition"), kClientStreamErrorNs))));
    finish(reason, true);
  });
}

XmppClientStream::~XmppClientStream() {
  if (socket_) {
    socket_->disconnect(this);
    socket_->abort();
  }
}

bool XmppClientStream::connectToServer() {
  if (phase_ != Phase::Idle) {
    errorString_ = QStringLiteral("The stream was already started.");
    return false;
  }
  const QString bare = settings_.jid.section(QLatin1Char('/'), 0, 0);
  const qsizetype at = bare.indexOf(QLatin1Char('@'));
  const std::optional<QString> local = XmppStringprep::nodeprep(at < 0 ? QString() : bare.left(at));
  const std::optional<QString> domain = XmppStringprep::nameprep(bare.mid(at + 1));
  const std::optional<QString> resource = XmppStringprep::resourceprep(settings_.resource);
  if (!local || local->isEmpty() || !domain || domain->isEmpty() ||
      domain->contains(QLatin1Char('@')) || !resource || resource->isEmpty()) {
    errorString_ = QStringLiteral("The address %1 is not a valid Jabber address.").arg(bare);
    return false;
  }
  local_ = *local;
  domain_ = *domain;
  resource_ = *resource;
  connectTimer_.start();
  phase_ = settings_.host.isEmpty() ? Phase::Resolving : Phase::Connecting;
  connector_.find(domain_, [this](bool offered) { endpointsFound(offered); });
  return true;
}

void XmppClientStream::endpointsFound(bool offered) {
  if (phase_ != Phase::Resolving && phase_ != Phase::Connecting)
    return;
  if (!offered) {
    finish(QStringLiteral("The domain %1 offers no Jabber service.").arg(domain_), false);
    return;
  }
  phase_ = Phase::Connecting;
  connectNextEndpoint();
}

void XmppClientStream::connectNextEndpoint() {
  if (socket_) {
    socket_->disconnect(this);
    socket_->abort();
    socket_->deleteLater();
    socket_ = nullptr;
  }
  socket_ = connector_.nextSocket(this);
  if (!socket_) {
    finish(errorString_, false);
    return;
  }
  sslErrors_.clear();
  connect(socket_, &QSslSocket::connected, this, &XmppClientStream::socketConnected);
  connect(socket_, &QSslSocket::encrypted, this, &XmppClientStream::socketEncrypted);
  connect(socket_, &QSslSocket::errorOccurred, this, &XmppClientStream::socketError);
  connect(socket_, &QSslSocket::disconnected, this, &XmppClientStream::socketDisconnected);
  connect(socket_, &QSslSocket::sslErrors, this,
          [this](const QList<QSslError> &errors) { sslErrors_ = errors; });
  socket_->setReadBufferSize(kReadBufferBytes);
  followSocketReads();
  connector_.open(socket_);
}

void XmppClientStream::socketConnected() {
  // Small writes (a message, the request that asks for its confirmation) leave at once.
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  if (phase_ != Phase::Connecting)
    return;
  // With direct TLS the stream opens once the handshake is done.
  if (!connector_.endpoint().directTls)
    openStream();
  else
    phase_ = Phase::StartingTls;
}

void XmppClientStream::socketEncrypted() {
  if (phase_ != Phase::StartingTls)
    return;
  openStream();
}

void XmppClientStream::socketError() {
  if (phase_ == Phase::Closed)
    return;
  QString reason = socket_->errorString();
  if (!sslErrors_.isEmpty()) {
    QStringList descriptions;
    for (const QSslError &error : std::as_const(sslErrors_))
      if (!descriptions.contains(error.errorString()))
        descriptions.append(error.errorString());
    reason = QStringLiteral("The server's certificate is not valid for %1: %2")
                 .arg(domain_, descriptions.join(QStringLiteral("; ")));
  }
  // Until a TCP connection stands, the next server of the domain may still answer.
  if (phase_ == Phase::Connecting) {
    errorString_ =
        QStringLiteral("Could not connect to %1 port %2: %3")
            .arg(connector_.endpoint().host, QString::number(connector_.endpoint().port), reason);
    connectNextEndpoint();
    return;
  }
  finish(reason, false);
}

void XmppClientStream::socketDisconnected() {
  finish({}, false);
}

void XmppClientStream::followSocketReads() {
  connect(socket_, &QSslSocket::readyRead, this, &XmppClientStream::socketReadable);
  // The server taking our bytes is a sign of life as much as its own bytes are.
  connect(socket_, &QSslSocket::encryptedBytesWritten, this, [this] { deliveries_.moved(); });
}

qint64 XmppClientStream::queuedBytes() const {
  if (!socket_)
    return 0;
  qint64 queued = socket_->bytesToWrite() + socket_->encryptedBytesToWrite();
#ifdef Q_OS_LINUX
  // What the system holds that the server's side has not taken in.
  int unsent = 0;
  if (const qintptr descriptor = socket_->socketDescriptor();
      descriptor >= 0 && ::ioctl(int(descriptor), SIOCOUTQ, &unsent) == 0)
    queued += unsent;
#endif
  return queued;
}

void XmppClientStream::inboxTurnEnded() {
  // Bytes left unread while the app works through the inbox came from a server that is alive:
  // a paused reader must not make it look dead.
  if (socket_ && socket_->bytesAvailable() > 0)
    deliveries_.moved();
  if (phase_ == Phase::Closed && inbox_.empty())
    emit handedAllOn();
}

void XmppClientStream::socketReadable() {
  // Everything buffered is read at once: readyRead() comes again only for bytes that arrive
  // later, and a full buffer takes in nothing more from the network until it is read. A stanza
  // handler may end the stream, and with it the socket; a closing stream goes on reading (its
  // confirmations) until the server ends the connection.
  // Read stanzas that fill the inbox leave the rest in the socket until the app caught up.
  if (socket_ && socket_->bytesAvailable() > 0)
    deliveries_.moved();
  while (socket_ && socket_->bytesAvailable() > 0 &&
         (phase_ != Phase::Closed || socket_->state() == QAbstractSocket::ConnectedState)) {
    if (inbox_.pauseReading())
      break;
    reader_->feed(socket_->readAll());
  }
  // At a quit the app saves what it has once the stream's last turn is over: what was read is
  // handed on before the server hears that it was handled.
  QPointer<XmppClientStream> self(this);
  if (inbox_.handsOnAtOnce() && !inbox_.empty() && (!inbox_.handOnAll() || !self))
    return;
  // The server hears now what was read, while a backlog is being worked through too.
  deliveries_.acknowledgeRead(!inbox_.empty());
}

void XmppClientStream::stanzaSkipped(const XmppReaderError &why, const XmlElement &stanza) {
  // Before sign-in the server's own words are at stake: the stream cannot go on without them.
  if (phase_ != Phase::Authenticated && phase_ != Phase::Closed) {
    readerFailed(why);
    return;
  }
  qCInfo(xmppStreamLog).noquote() << "skipped a stanza from the server:" << why.condition << "-"
                                  << why.text;
  deliveries_.skipped();
  if (!XmppDeliveryTracker::isStanza(stanza))
    return;
  if (stanza.name == QLatin1String("message")) {
    emit messageUnreadable(stanza);
    return;
  }
  if (stanza.name != QLatin1String("iq"))
    return;
  if (const std::optional<XmlElement> refusal = XmppUnreadableIq::refusal(stanza)) {
    if (phase_ == Phase::Authenticated)
      write(XmppStanzaWriter::serialize(*refusal));
  } else if (deliveries_.stanzasCount()) {
    // The answer to a request of the app's: the request fails now, in its place among the rest.
    if (std::optional<XmlElement> failed = XmppUnreadableIq::failedResult(stanza))
      inbox_.push(std::move(*failed));
  }
}

void XmppClientStream::answerWasLate() {
  if (phase_ != Phase::Closed) {
    finish(QLatin1String(kUnansweredText), false);
    return;
  }
  // A close that waits for a server which stopped answering.
  if (socket_)
    socket_->abort();
  closeEnded();
}

void XmppClientStream::writeFooter() {
  if (!footerDue_)
    return;
  footerDue_ = false;
  if (closeRequested_)
    deliveries_.lastWords();
  if (socket_ && socket_->state() == QAbstractSocket::ConnectedState) {
    socket_->write(XmppStanzaWriter::streamFooter());
    socket_->flush();
  }
}

void XmppClientStream::closeEnded() {
  if (std::exchange(connectionEndTold_, true))
    return;
  // What the server confirmed before it ended the connection was sent; the rest failed.
  QPointer<XmppClientStream> self(this);
  deliveries_.fail(lossReason_);
  if (self)
    emit connectionEnded();
}

void XmppClientStream::openStream() {
  phase_ = Phase::AwaitingFeatures;
  write(XmppStanzaWriter::streamHeader(domain_));
}

void XmppClientStream::streamOpened(const XmlElement &header) {
  if (phase_ == Phase::Closed)
    return;
  if (header.name != QLatin1String("stream") || header.ns != kClientStreamStreamsNs ||
      header.attribute(QStringLiteral("version")).section(QLatin1Char('.'), 0, 0).toInt() < 1)
    finish(QStringLiteral("The server does not speak XMPP 1.0."), true);
}

void XmppClientStream::handleElement(const XmlElement &element) {
  if (element.name == QLatin1String("error") && element.ns == kClientStreamStreamsNs) {
    handleStreamError(element);
    return;
  }
  switch (phase_) {
  case Phase::AwaitingFeatures:
    if (element.name == QLatin1String("features") && element.ns == kClientStreamStreamsNs)
      handleFeatures(element);
    else
      finish(QStringLiteral("The server sent %1 before its stream features.").arg(element.name),
             true);
    return;
  case Phase::StartingTls:
    handleTlsAnswer(element);
    return;
  case Phase::Authenticating:
    sasl_.handle(element);
    return;
  case Phase::SettingUp:
    setup_.handle(element);
    return;
  case Phase::Authenticated:
    if (!deliveries_.take(element) && XmppDeliveryTracker::isStanza(element)) {
      inbox_.push(element);
    }
    return;
  case Phase::Closed:
    // A closing stream reads up to the end. Without stream management the server counts what
    // it wrote as delivered: it is handed on. With it, what is read before the last count is in
    // that count, and handed on; what comes after stays the server's, to hand over again.
    if (!deliveries_.take(element) && XmppDeliveryTracker::isStanza(element) &&
        deliveries_.stanzasCount())
      inbox_.push(element);
    return;
  default:
    return;
  }
}

void XmppClientStream::handleFeatures(const XmlElement &features) {
  if (const XmlElement *limits = features.child(QStringLiteral("limits"), kClientStreamLimitsNs))
    if (const XmlElement *maximum = limits->child(QStringLiteral("max-bytes")))
      if (const qint64 bytes = maximum->text.trimmed().toLongLong(); bytes > 0)
        announcedStanzaBytes_ = bytes;
  if (!isSecure()) {
    if (!features.child(QStringLiteral("starttls"), kClientStreamTlsNs)) {
      finish(QStringLiteral("The server does not offer an encrypted connection (STARTTLS)."),
             false);
      return;
    }
    phase_ = Phase::StartingTls;
    write(XmppStanzaWriter::serialize(
        XmlElement::make(QStringLiteral("starttls"), kClientStreamTlsNs)));
    return;
  }
  if (!saslDone_) {
    sasl_.offered(features);
    phase_ = Phase::Negotiated;
    connectTimer_.stop();
    keepAliveTimer_.start();
    emit connected();
    return;
  }
  phase_ = Phase::SettingUp;
  setup_.start(features, local_, domain_, resource_);
}

void XmppClientStream::handleTlsAnswer(const XmlElement &element) {
  if (element.name != QLatin1String("proceed") || element.ns != kClientStreamTlsNs) {
    finish(QStringLiteral("The server could not start an encrypted connection."), false);
    return;
  }
  reader_->reset();
  socket_->setPeerVerifyName(domain_);
  socket_->startClientEncryption();
}

void XmppClientStream::saslSucceeded() {
  saslDone_ = true;
  reader_->reset();
  openStream();
}

void XmppClientStream::saslFailed(const QString &reason, XmppSaslExchange::Failure failure) {
  phase_ = Phase::Negotiated;
  emit authenticationFailed(reason, failure == XmppSaslExchange::Failure::IterationCount
                                        ? AuthenticationFailure::IterationCount
                                        : AuthenticationFailure::Refused);
}

void XmppClientStream::becomeAuthenticated(XmppDeliveryTracker::Confirmation confirmation) {
  deliveries_.start(confirmation, domain_);
  phase_ = Phase::Authenticated;
  emit authenticated();
}

void XmppClientStream::handleStreamError(const XmlElement &error) {
  if (XmppErrorSentences::isStanzaTooLarge(error))
    lossReason_ = QLatin1String(kStanzaTooLargeText);
  finish(XmppErrorSentences::streamError(error), true);
}

void XmppClientStream::readerFailed(const XmppReaderError &error) {
  if (phase_ == Phase::Closed)
    return;
  write(XmppStanzaWriter::serialize(
      XmlElement::make(QStringLiteral("error"), kClientStreamStreamsNs)
          .withChild(XmlElement::make(error.condition, kClientStreamErrorNs))));
  finish(QStringLiteral("The server sent data that is not a valid XMPP stream (%1).")
             .arg(error.condition),
         true);
}

bool XmppClientStream::authenticate(const QString &password) {
  if (phase_ != Phase::Negotiated) {
    errorString_ = QStringLiteral("The stream is not ready for sign-in.");
    return false;
  }
  if (!sasl_.start(local_, password, isSecure(), &errorString_))
    return false;
  phase_ = Phase::Authenticating;
  return true;
}

bool XmppClientStream::send(const XmlElement &element) {
  if (phase_ != Phase::Authenticated)
    return false;
  write(XmppStanzaWriter::serialize(element));
  deliveries_.wrote(element);
  return true;
}

void XmppClientStream::disconnectFromServer() {
  closeRequested_ = true;
  finish({}, true);
}

qint64 XmppClientStream::stanzaByteLimit() const {
  const qint64 limit =
      announcedStanzaBytes_ > 0 ? announcedStanzaBytes_ : XmppClientSettings::kDefaultStanzaBytes;
  return std::min<qint64>(limit, XmppStreamReader::kMaxStanzaBytes);
}

bool XmppClientStream::hasConnectionEnded() const {
  return !socket_ || socket_->state() == QAbstractSocket::UnconnectedState;
}

bool XmppClientStream::isSecure() const {
  return socket_ && socket_->isEncrypted();
}

void XmppClientStream::write(const QByteArray &bytes) {
  if (socket_ && socket_->state() == QAbstractSocket::ConnectedState)
    socket_->write(bytes);
}

void XmppClientStream::finish(const QString &reason, bool graceful) {
  if (phase_ == Phase::Closed || phase_ == Phase::Idle)
    return;
  // What was read (and counted for the server) is still handed on in turns after the end.
  const bool streamOpen = phase_ >= Phase::AwaitingFeatures && phase_ != Phase::StartingTls;
  phase_ = Phase::Closed;
  connectTimer_.stop();
  keepAliveTimer_.stop();
  sasl_.drop();
  bool closing = false;
  if (socket_) {
    socket_->disconnect(this);
    if (graceful && streamOpen && socket_->state() == QAbstractSocket::ConnectedState) {
      // What was queued before the close is still written. The server answers the closing tag
      // once it has read everything before it, and ends the connection: until then whatever it
      // says is read (only its confirmations count), since a connection closed with bytes unread
      // is reset, and a reset throws away what the system had yet to send.
      closing = true;
      if (closeRequested_)
        deliveries_.closing();
      // Without stream management the server may end the session as soon as it reads the
      // closing tag, before it answers a ping in front of it: the tag waits for the answer.
      // With it, the tag waits for the answer to a last request, so that the last count covers
      // what the server sent up to then: a server keeps only so many stanzas unacknowledged
      // (prosody 500) to hand over again.
      footerDue_ = true;
      if (!closeRequested_ || !deliveries_.awaitsClosingAnswer())
        writeFooter();
      followSocketReads();
      connect(socket_, &QAbstractSocket::disconnected, this, &XmppClientStream::closeEnded);
      socket_->flush();
    } else {
      socket_->abort();
    }
  }
  // Only a close this side asked for leaves the server reading what it has not confirmed yet.
  QPointer<XmppClientStream> self(this);
  if (!closing || !closeRequested_)
    deliveries_.fail(lossReason_);
  if (self)
    emit disconnected(reason);
}
