#pragma once

#include "xmpp/XmlElement.h"
#include "xmpp/XmppClientSettings.h"
#include "xmpp/XmppConnector.h"
#include "xmpp/XmppDeliveryTracker.h"
#include "xmpp/XmppSaslExchange.h"
#include "xmpp/XmppSessionSetup.h"
#include "xmpp/XmppSrvResolver.h"
#include "xmpp/XmppStanzaInbox.h"
#include "xmpp/XmppStreamReader.h"

#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

class QSslSocket;

// One XMPP client stream, for one connection attempt: the TCP connection (direct TLS when the
// settings say so, as they do for port 5223; otherwise plain text that must be upgraded with
// STARTTLS: a server that does not offer it is refused), the server certificate checked against the
// address's domain, SASL, resource binding, stream management where the server offers it (without
// resumption), a keep-alive (a single space before sign-in; after it a request for confirmation),
// and the stanzas that go both ways, each one sent followed until the server confirms it has it
// (XmppDeliveryTracker). The stream is dead only when, while a request waits for its answer,
// nothing moved for the settings' answer time-out: no byte from the server, none of ours taken
// by it. Incoming stanzas are counted for the server as they are read and handed on in short
// turns of the event loop (XmppStanzaInbox), so that a burst keeps being read (and acknowledged)
// while the app works through it; what was read is handed on after the stream's end too
// (handedAllOn()). A stanza the reader refuses is skipped and counted all the same; an iq
// request among them is refused with an error, an iq result becomes an error for its request.
// The socket sends without delay (no Nagle), so a confirmation request leaves with what it asks
// about. Everything happens on the thread that owns the stream, and every signal is emitted
// there; only the SCRAM key derivation runs on a pool thread. The socket keeps at most
// kReadBufferBytes that are not read yet: a server cannot pile up more while the app is busy.
// Finding and opening the connection (XmppConnector), the SASL exchange (XmppSaslExchange), the
// set-up after it (XmppSessionSetup) and the answers to an iq it could not read
// (XmppUnreadableIq) are the stream's helpers; the stream drives them and owns the socket.
//
// The owner may call disconnectFromServer() from any signal; it must not delete the stream from
// one (deleteLater() is fine).
class XmppClientStream : public QObject {
  Q_OBJECT

public:
  static constexpr qint64 kReadBufferBytes = 64 * 1024;
  // Why the stream ended when the server left a request for confirmation unanswered.
  static constexpr auto kUnansweredText = "The server stopped answering.";
  // The reason a stanza fails with when the server ended the stream over a stanza too large.
  static constexpr auto kStanzaTooLargeText =
      "The server closed the connection because a message was longer than it takes.";

  // Why sign-in failed: the server refused it or the exchange was not sound (Refused), or the
  // server asks for a SCRAM iteration count this client does not derive (IterationCount; the
  // reason says so in a sentence for the user).
  enum class AuthenticationFailure { Refused, IterationCount };
  Q_ENUM(AuthenticationFailure)

  explicit XmppClientStream(XmppClientSettings settings, QObject *parent = nullptr,
                            std::unique_ptr<XmppSrvResolver> resolver = {});
  ~XmppClientStream() override;

  // Starts connecting; false, with the reason in errorString(), when the settings cannot be
  // used (an address that is not valid) or the stream was already started.
  bool connectToServer();
  // Starts SASL with the password once connected() was emitted; false, with the reason in
  // errorString(), when that is not possible (not negotiated yet, no mechanism this client
  // accepts, a password that SASLprep refuses).
  bool authenticate(const QString &password);
  // Queues one stanza (or other element) for writing; false when the stream is not
  // authenticated. Message and presence stanzas with an id produce sent(id) once the server
  // confirmed it has them; message, presence and iq stanzas with an id produce
  // sendFailed(id, reason) when the stream ends first (the reason is empty unless the server
  // said why, as for a stanza too large). A close asked for by disconnectFromServer() still
  // writes what was queued before it, and tells sent(id) for each stanza the server confirms
  // before the connection ends, sendFailed(id, reason) for the others.
  bool send(const XmlElement &element);
  // Closes the stream; emits disconnected() without a reason unless it had already ended.
  // An open stream is closed as the protocol asks: its closing tag goes after everything queued,
  // and the server, having read it all, ends the connection: connectionEnded() follows then.
  void disconnectFromServer();
  // Whether nothing of the connection is left to write or to close.
  bool hasConnectionEnded() const;
  // Whether every stanza read was handed on (stanzaReceived()); after the end, handedAllOn()
  // tells when it becomes so.
  bool hasHandedAllOn() const { return inbox_.empty(); }
  // What still waits to be handed on, and whether a turn is due for it (for a failure's report).
  QString handOnState() const {
    return QStringLiteral("%1 waiting, turn %2").arg(inbox_.size()).arg(inbox_.turnScheduled());
  }
  // Hands every stanza read on now, in one turn, and from now on each as soon as it is read: for
  // an owner that cannot wait for the turns.
  void handOnAll() { inbox_.handOnAll(); }

  bool isSecure() const;
  bool isAuthenticated() const { return phase_ == Phase::Authenticated; }
  // Whether the SCRAM key is being derived (on a pool thread) during authentication.
  bool isDerivingKey() const { return sasl_.isDerivingKey(); }
  QString errorString() const { return errorString_; }
  // The full address the server bound, once authenticated.
  QString boundJid() const { return setup_.boundJid(); }
  // The most bytes one stanza may take on this stream: what the server announced in its
  // features, otherwise XmppClientSettings::kDefaultStanzaBytes; never more than this client
  // reads in one stanza.
  qint64 stanzaByteLimit() const;

signals:
  // TLS is up and the server's features are read: authenticate() may be called.
  void connected();
  void authenticated();
  void authenticationFailed(const QString &reason, XmppClientStream::AuthenticationFailure failure);
  // The stream ended; reason is empty when it ended without an error.
  void disconnected(const QString &reason);
  // An iq, message or presence stanza arrived.
  void stanzaReceived(const XmlElement &stanza);
  // A message arrived that could not be read (the reader refused it): its own tag, without what
  // it held.
  void messageUnreadable(const XmlElement &stanza);
  void sent(const QString &id);
  void sendFailed(const QString &id, const QString &reason);
  // The connection a closed stream was still writing out has ended.
  void connectionEnded();
  // The stream has ended and the last stanza it read was handed on.
  void handedAllOn();

private:
  enum class Phase {
    Idle,
    Resolving,
    Connecting,
    AwaitingFeatures,
    StartingTls,
    Negotiated,
    Authenticating,
    SettingUp,
    Authenticated,
    Closed,
  };
  void endpointsFound(bool offered);
  void connectNextEndpoint();
  void socketConnected();
  void socketEncrypted();
  void socketError();
  void socketDisconnected();
  void socketReadable();
  void followSocketReads();
  void inboxTurnEnded();
  // Our bytes the server has not taken in yet, in this process and in the system.
  qint64 queuedBytes() const;
  void closeEnded();
  // A stanza the reader refused: counted all the same; an iq request is refused with an error
  // (not-acceptable), and an iq result becomes an error for the request it answers.
  void stanzaSkipped(const XmppReaderError &why, const XmlElement &stanza);
  void answerWasLate();
  void writeFooter();

  void openStream();
  void streamOpened(const XmlElement &header);
  void handleElement(const XmlElement &element);
  void handleFeatures(const XmlElement &features);
  void handleTlsAnswer(const XmlElement &element);
  // Signed in: stanzas may go out, confirmed as the server allows.
  void becomeAuthenticated(XmppDeliveryTracker::Confirmation confirmation);
  void handleStreamError(const XmlElement &error);
  void readerFailed(const XmppReaderError &error);
  void saslSucceeded();
  void saslFailed(const QString &reason, XmppSaslExchange::Failure failure);
  void write(const QByteArray &bytes);
  // Ends the stream: closes the socket and emits disconnected(). What the server has not
  // confirmed fails first, unless the close was asked for (disconnectFromServer()): the server
  // may still confirm it while it reads up to the close.
  void finish(const QString &reason, bool graceful);

  XmppClientSettings settings_;
  XmppConnector connector_;
  std::unique_ptr<XmppStreamReader> reader_;
  XmppSaslExchange sasl_;
  XmppSessionSetup setup_;
  QSslSocket *socket_ = nullptr;
  QTimer connectTimer_;
  QTimer keepAliveTimer_;
  Phase phase_ = Phase::Idle;
  QString local_;
  QString domain_;
  QString resource_;
  bool saslDone_ = false;
  // The stanza size the server announced; 0 when it announced none.
  qint64 announcedStanzaBytes_ = 0;
  // Whether disconnectFromServer() asked for the close, and why the stanzas the server did not
  // confirm failed, when it said (empty otherwise).
  bool closeRequested_ = false;
  QString lossReason_;
  QList<QSslError> sslErrors_;
  XmppDeliveryTracker deliveries_;
  // Stanzas read and counted, not yet handed on.
  XmppStanzaInbox inbox_;
  // The close waits for the last ping's answer before its closing tag goes out.
  bool footerDue_ = false;
  bool connectionEndTold_ = false;
  QString errorString_;
};
