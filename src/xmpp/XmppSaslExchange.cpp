/*
 * Carries the SASL sign-in over the stream as XML elements. offered() has to come before start(),
 * which chooses from the stored mechanisms and sends <auth/>; handle() then routes the server's
 * answers until the outcome reaches one of the stream's callbacks. client_ does the work of the
 * mechanism and lives from a successful start() until drop(). A SCRAM challenge is answered in two
 * steps, and control returns to the event loop while the key is derived between them.
 */
#include "xmpp/XmppSaslExchange.h"

#include "xmpp/XmppErrorSentences.h"
#include "xmpp/XmppSaslClient.h"
#include "xmpp/XmppStanzaWriter.h"

#include <optional>
#include <utility>

namespace {

const QString kSaslExchangeNs = QStringLiteral("urn:ietf:params:xml:ns:xmpp-sasl");

QByteArray saslExchangePayload(const QByteArray &data) {
  // An empty initial response is sent as "=", to tell it from no response at all.
  return data.isEmpty() ? QByteArrayLiteral("=") : data.toBase64();
}

} // namespace

XmppSaslExchange::XmppSaslExchange(Stream stream) : stream_(std::move(stream)) {}

XmppSaslExchange::~XmppSaslExchange() = default;

void XmppSaslExchange::offered(const XmlElement &features) {
  // Cleared first, so features without <mechanisms/> leave an empty list and start() then fails.
  mechanisms_.clear();
  if (const XmlElement *mechanisms = features.child(QStringLiteral("mechanisms"), kSaslExchangeNs))
    for (const XmlElement &mechanism : mechanisms->children)
      if (mechanism.name == QLatin1String("mechanism"))
        mechanisms_.append(mechanism.text.trimmed());
}

bool XmppSaslExchange::start(const QString &username, const QString &password, bool secure,
                             QString *error) {
  const std::optional<XmppSaslClient::Mechanism> mechanism =
      XmppSaslClient::choose(mechanisms_, secure);
  if (!mechanism) {
    *error = QStringLiteral("The server offers no sign-in method this client accepts.");
    return false;
  }
  auto client = std::make_unique<XmppSaslClient>(*mechanism, username, password);
  if (!client->valid()) {
    *error = client->error();
    return false;
  }
  // Replaced only once the new client is valid: a start() that returns false has sent nothing and
  // changed no member.
  client_ = std::move(client);
  stream_.write(XmppStanzaWriter::serialize(
      XmlElement::make(QStringLiteral("auth"), kSaslExchangeNs)
          .withAttribute(QStringLiteral("mechanism"), XmppSaslClient::name(*mechanism))
          .withText(QString::fromLatin1(saslExchangePayload(client_->initialResponse())))));
  return true;
}

void XmppSaslExchange::handle(const XmlElement &element) {
  if (element.ns != kSaslExchangeNs)
    return;
  const QByteArray data = QByteArray::fromBase64(element.text.trimmed().toLatin1());
  if (element.name == QLatin1String("challenge")) {
    answerChallenge(data);
  } else if (element.name == QLatin1String("success")) {
    if (!client_->completes(data)) {
      fail(client_->error());
      return;
    }
    // Ended before the callback runs, so the stream finds no client and no derivation left over
    // when it goes on.
    drop();
    stream_.succeeded();
  } else if (element.name == QLatin1String("failure")) {
    fail(XmppErrorSentences::saslFailure(element));
  }
}

void XmppSaslExchange::answerChallenge(const QByteArray &challenge) {
  const XmppSaslClient::Reply reply = client_->respond(challenge);
  if (reply.keyDerivation) {
    // The stream may end or fail sign-in meanwhile: either drops the derivation, and this
    // never runs.
    keyDeriver_.start(*reply.keyDerivation, [this](const QByteArray &saltedPassword) {
      sendResponse(client_->respondWithKey(saltedPassword));
    });
    return;
  }
  if (!reply.response) {
    // The client gave up, not the server, so the server is told with <abort/> before the stream
    // learns of the failure.
    stream_.write(
        XmppStanzaWriter::serialize(XmlElement::make(QStringLiteral("abort"), kSaslExchangeNs)));
    fail(client_->error(),
         client_->refusedIterationCount() ? Failure::IterationCount : Failure::Refused);
    return;
  }
  sendResponse(*reply.response);
}

void XmppSaslExchange::sendResponse(const QByteArray &response) {
  XmlElement answer = XmlElement::make(QStringLiteral("response"), kSaslExchangeNs);
  // An empty response is sent as an element without text, not as the "=" used in <auth/>. This is
  // how a server-final message that came as a challenge is acknowledged.
  if (!response.isEmpty())
    answer.text = QString::fromLatin1(response.toBase64());
  stream_.write(XmppStanzaWriter::serialize(answer));
}

void XmppSaslExchange::fail(const QString &reason, Failure failure) {
  // This destroys client_, so reason must not refer into it; error() returns a copy. With the
  // mechanisms cleared as well, start() fails until offered() brings new ones.
  drop();
  mechanisms_.clear();
  stream_.failed(reason, failure);
}

// The derivation's callback uses client_, so the two are dropped together.
void XmppSaslExchange::drop() {
  keyDeriver_.cancel();
  client_.reset();
}
