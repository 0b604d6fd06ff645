#include "xmpp/XmppSaslScram.h"

#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace {

// "n,," : this client does not support channel binding and names no authorisation identity.
constexpr char kScramGs2Header[] = "n,,";
constexpr int kScramNonceBytes = 24;

QByteArray escapeScramName(const QString &name) {
  QByteArray escaped;
  for (const char byte : name.toUtf8()) {
    if (byte == '=')
      escaped += "=3D";
    else if (byte == ',')
      escaped += "=2C";
    else
      escaped += byte;
  }
  return escaped;
}

// The attribute value after "<key>=" among the comma-separated attributes; nothing when absent.
std::optional<QByteArray> scramAttribute(const QByteArray &message, char key) {
  for (const QByteArray &part : message.split(','))
    if (part.size() >= 2 && part[0] == key && part[1] == '=')
      return part.mid(2);
  return std::nullopt;
}

QByteArray scramXorBytes(QByteArray left, const QByteArray &right) {
  for (qsizetype i = 0; i < left.size(); ++i)
    left[i] = char(left[i] ^ right[i]);
  return left;
}

} // namespace

XmppSaslScram::XmppSaslScram(QCryptographicHash::Algorithm algorithm, const QString &username,
                             const QString &password, const QByteArray &clientNonce)
    : algorithm_(algorithm), username_(escapeScramName(username)), password_(password.toUtf8()),
      clientNonce_(clientNonce) {
  if (clientNonce_.isEmpty()) {
    QByteArray random(kScramNonceBytes, '\0');
    QRandomGenerator::system()->generate(random.begin(), random.end());
    clientNonce_ = random.toBase64();
  }
}

QByteArray XmppSaslScram::hmac(const QByteArray &key, const QByteArray &message) const {
  return QMessageAuthenticationCode::hash(message, key, algorithm_);
}

QByteArray XmppSaslScram::clientFirstMessage() const {
  return kScramGs2Header + ("n=" + username_ + ",r=" + clientNonce_);
}

std::optional<QByteArray> XmppSaslScram::clientFinalMessage(const QByteArray &serverFirstMessage) {
  // A leading "m=" is a mandatory extension this client does not know.
  if (serverFirstMessage.startsWith("m=")) {
    error_ = QStringLiteral("The server asked for a SCRAM extension this client does not know.");
    return std::nullopt;
  }
  const std::optional<QByteArray> nonce = scramAttribute(serverFirstMessage, 'r');
  const std::optional<QByteArray> salt = scramAttribute(serverFirstMessage, 's');
  const std::optional<QByteArray> iterationText = scramAttribute(serverFirstMessage, 'i');
  bool iterationsValid = false;
  const int iterations = iterationText ? iterationText->toInt(&iterationsValid) : 0;
  if (!nonce || !salt || salt->isEmpty() || !iterationsValid || iterations < 1) {
    error_ = QStringLiteral("The server's SCRAM challenge is malformed.");
    return std::nullopt;
  }
  if (!nonce->startsWith(clientNonce_) || nonce->size() == clientNonce_.size()) {
    error_ = QStringLiteral("The server's SCRAM challenge does not continue this exchange.");
    return std::nullopt;
  }
  const QByteArray saltedPassword = QPasswordDigestor::deriveKeyPbkdf2(
      algorithm_, password_, QByteArray::fromBase64(*salt), iterations,
      quint64(QCryptographicHash::hashLength(algorithm_)));
  const QByteArray clientKey = hmac(saltedPassword, "Client Key");
  const QByteArray storedKey = QCryptographicHash::hash(clientKey, algorithm_);
  const QByteArray withoutProof = "c=" + QByteArray(kScramGs2Header).toBase64() + ",r=" + *nonce;
  const QByteArray authMessage = clientFirstMessage().mid(qsizetype(sizeof kScramGs2Header) - 1) +
                                 ',' + serverFirstMessage + ',' + withoutProof;
  const QByteArray clientSignature = hmac(storedKey, authMessage);
  expectedServerSignature_ = hmac(hmac(saltedPassword, "Server Key"), authMessage);
  return withoutProof + ",p=" + scramXorBytes(clientKey, clientSignature).toBase64();
}

bool XmppSaslScram::verifyServerFinal(const QByteArray &serverFinalMessage) {
  if (const std::optional<QByteArray> serverError = scramAttribute(serverFinalMessage, 'e')) {
    error_ = QStringLiteral("The server ended the SCRAM exchange: %1")
                 .arg(QString::fromUtf8(*serverError));
    return false;
  }
  const std::optional<QByteArray> verifier = scramAttribute(serverFinalMessage, 'v');
  if (expectedServerSignature_.isEmpty() || !verifier ||
      QByteArray::fromBase64(*verifier) != expectedServerSignature_) {
    error_ = QStringLiteral("The server could not prove that it knows the password.");
    return false;
  }
  return true;
}
