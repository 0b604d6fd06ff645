/*
 * Runs the client's side of one password sign-in, so that the caller need not know whether PLAIN
 * or SCRAM is in use. The constructor creates scram_ for the SCRAM mechanisms, and the later steps
 * delegate to it; without it they take the PLAIN path. For SCRAM the order is initialResponse(),
 * respond() with the first challenge, respondWithKey() with the derived key, then completes(),
 * with a second respond() before it when the server sends its final message as a challenge.
 */
#include "xmpp/XmppSaslClient.h"

#include "xmpp/XmppStringprep.h"

namespace {

struct SaslMechanismName {
  XmppSaslClient::Mechanism mechanism;
  const char *name;
};

// Strongest first: the first one the server offers is the one used.
constexpr SaslMechanismName kSaslMechanismsByStrength[] = {
    {XmppSaslClient::Mechanism::ScramSha256, "SCRAM-SHA-256"},
    {XmppSaslClient::Mechanism::ScramSha1, "SCRAM-SHA-1"},
    {XmppSaslClient::Mechanism::Plain, "PLAIN"},
};

} // namespace

std::optional<XmppSaslClient::Mechanism> XmppSaslClient::choose(const QStringList &offered,
                                                                bool secure) {
  for (const SaslMechanismName &entry : kSaslMechanismsByStrength) {
    // PLAIN carries the password itself, so on an unsecured stream it is passed over even when it
    // is the only offer, and the result is then empty.
    if (entry.mechanism == Mechanism::Plain && !secure)
      continue;
    if (offered.contains(QLatin1String(entry.name)))
      return entry.mechanism;
  }
  return std::nullopt;
}

QString XmppSaslClient::name(Mechanism mechanism) {
  for (const SaslMechanismName &entry : kSaslMechanismsByStrength)
    if (entry.mechanism == mechanism)
      return QLatin1String(entry.name);
  return {};
}

XmppSaslClient::XmppSaslClient(Mechanism mechanism, const QString &username,
                               const QString &password, const QByteArray &clientNonce)
    : mechanism_(mechanism) {
  const std::optional<QString> preparedName = XmppStringprep::saslprep(username);
  const std::optional<QString> preparedPassword = XmppStringprep::saslprep(password);
  // A password that is empty once prepared is refused too. valid_ stays false and scram_ unset, so
  // callers check valid() before going on.
  if (!preparedName || !preparedPassword || preparedPassword->isEmpty()) {
    error_ = QStringLiteral("The password contains characters that cannot be used to sign in.");
    return;
  }
  valid_ = true;
  username_ = *preparedName;
  password_ = *preparedPassword;
  if (mechanism_ != Mechanism::Plain)
    scram_.emplace(mechanism_ == Mechanism::ScramSha256 ? QCryptographicHash::Sha256
                                                        : QCryptographicHash::Sha1,
                   username_, password_, clientNonce);
}

QByteArray XmppSaslClient::initialResponse() const {
  if (scram_)
    return scram_->clientFirstMessage();
  // The part before the first NUL is the authorisation identity, left empty here: name "ann" and
  // password "pw" make seven bytes.
  return '\0' + username_.toUtf8() + '\0' + password_.toUtf8();
}

XmppSaslClient::Reply XmppSaslClient::respond(const QByteArray &challenge) {
  // The count tells the server-first message (1) from the server-final one (2). A PLAIN exchange
  // expects no challenge, so there each one ends in the error below.
  ++challengesAnswered_;
  if (scram_ && challengesAnswered_ == 1) {
    std::optional<XmppSaslScram::KeyDerivation> derivation = scram_->readServerFirst(challenge);
    if (!derivation) {
      error_ = scram_->error();
      refusedIterationCount_ = scram_->iterationCountRefused();
    }
    return {std::nullopt, std::move(derivation)};
  }
  // Some servers send the server-final message as a second challenge and wait for an empty
  // response before the success.
  if (scram_ && challengesAnswered_ == 2) {
    serverVerified_ = scram_->verifyServerFinal(challenge);
    if (!serverVerified_) {
      error_ = scram_->error();
      return {};
    }
    // An empty response that is present, unlike the missing one above, which tells the caller to
    // stop.
    return {QByteArray(), std::nullopt};
  }
  error_ = QStringLiteral("The server sent an unexpected SASL challenge.");
  return {};
}

QByteArray XmppSaslClient::respondWithKey(const QByteArray &saltedPassword) {
  return scram_ ? scram_->clientFinalMessage(saltedPassword) : QByteArray();
}

bool XmppSaslClient::completes(const QByteArray &additionalData) {
  if (!scram_)
    return true;
  // A signature already verified in a second challenge is not checked again. A success that brings
  // no data and follows no such check fails below, so the server cannot leave out its proof.
  if (!additionalData.isEmpty() && !serverVerified_) {
    serverVerified_ = scram_->verifyServerFinal(additionalData);
    if (!serverVerified_)
      error_ = scram_->error();
    return serverVerified_;
  }
  if (!serverVerified_)
    error_ = QStringLiteral("The server could not prove that it knows the password.");
  return serverVerified_;
}
