/*
 * Builds and checks the messages of one SCRAM exchange. clientFirstMessage() opens it,
 * readServerFirst() checks the answer and returns the inputs for deriveKey(), clientFinalMessage()
 * turns the derived key into a proof, and verifyServerFinal() checks the server's signature. The
 * calls depend on this order: readServerFirst() stores the server's message and the combined
 * nonce, and clientFinalMessage() builds from them the text both sides sign and the signature
 * expected back.
 */
#include "xmpp/XmppSaslScram.h"

#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QtEndian>
#include <algorithm>
#include <limits>

namespace {

// "n,," : this client does not support channel binding and names no authorisation identity.
constexpr char kScramGs2Header[] = "n,,";
// 24 bytes make 32 base64 characters without padding, and base64 has no comma that could split the
// attribute list.
constexpr int kScramNonceBytes = 24;
// How many iterations a derivation runs between asking whether it was cancelled.
constexpr int kScramIterationsBetweenCancelChecks = 4096;

// Commas and equals signs structure a SCRAM message, so "a,b=c" goes out as "a=2Cb=3Dc". Going
// byte by byte is sound because UTF-8 never uses these two values inside a longer character.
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
  // Only the first two bytes of a part are tested, so later equals signs stay in the value:
  // "s=QQ==" gives "QQ==". When a key is repeated, the first one counts.
  for (const QByteArray &part : message.split(','))
    if (part.size() >= 2 && part[0] == key && part[1] == '=')
      return part.mid(2);
  return std::nullopt;
}

// What scramIterationCount() gives for a text that is not a count.
constexpr qint64 kScramNotACount = -1;

// The iteration count: digits only; a count too large for the type stays too large.
qint64 scramIterationCount(const QByteArray &text) {
  // all_of() holds for an empty text, hence the separate test. Checking for digits also turns away
  // signs and spaces, which toLongLong() would accept.
  if (text.isEmpty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return kScramNotACount;
  // With digits only, the conversion can fail only by overflow. The largest value then exceeds
  // kMaximumIterations, so the message is refused for its count and not as malformed.
  bool fits = false;
  const qint64 count = text.toLongLong(&fits);
  return fits ? count : std::numeric_limits<qint64>::max();
}

QString scramCountText(qint64 count) {
  return QLocale(QLocale::English).toString(count);
}

// The count as the server wrote it, grouped in thousands when it fits the type.
QString scramCountText(const QByteArray &digits) {
  bool fits = false;
  const qint64 count = digits.toLongLong(&fits);
  return fits ? scramCountText(count) : QString::fromLatin1(digits);
}

// right must be at least as long as left; the callers pass two outputs of the same hash.
void scramXorInto(QByteArray &left, const QByteArray &right) {
  for (qsizetype i = 0; i < left.size(); ++i)
    left[i] = char(left[i] ^ right[i]);
}

QByteArray scramXorBytes(QByteArray left, const QByteArray &right) {
  scramXorInto(left, right);
  return left;
}

} // namespace

// The name is escaped because it is sent. The password is not, because it serves only as key
// material for the derivation.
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

std::optional<QByteArray> XmppSaslScram::deriveKey(const KeyDerivation &derivation,
                                                   const std::function<bool()> &cancelled) {
  // PBKDF2 (RFC 8018) with one block of output, as long as the hash: U1 = HMAC(salt || 1),
  // Ui = HMAC(Ui-1), the key is U1 ^ ... ^ Un.
  QMessageAuthenticationCode mac(derivation.algorithm, derivation.password);
  QByteArray firstBlock(4, '\0');
  qToBigEndian<quint32>(1, firstBlock.data());
  mac.addData(derivation.salt + firstBlock);
  QByteArray u = mac.result();
  QByteArray key = u;
  // U1 is already in the key, so 4,096 iterations take 4,095 passes. The first cancel check comes
  // at i = 4096, so a derivation that short never asks.
  for (int i = 1; i < derivation.iterations; ++i) {
    if (cancelled && i % kScramIterationsBetweenCancelChecks == 0 && cancelled())
      return std::nullopt;
    // reset() clears the message but keeps the key, so the password is not set up anew in each
    // pass.
    mac.reset();
    mac.addData(u);
    u = mac.result();
    scramXorInto(key, u);
  }
  return key;
}

QByteArray XmppSaslScram::hmac(const QByteArray &key, const QByteArray &message) const {
  // Qt takes the message before the key, the reverse of this method's order.
  return QMessageAuthenticationCode::hash(message, key, algorithm_);
}

// Name "ann" and nonce "abc" give "n,,n=ann,r=abc". clientFinalMessage() calls this again for the
// signed text, so it must give the same bytes throughout the exchange.
QByteArray XmppSaslScram::clientFirstMessage() const {
  return kScramGs2Header + ("n=" + username_ + ",r=" + clientNonce_);
}

std::optional<XmppSaslScram::KeyDerivation>
XmppSaslScram::readServerFirst(const QByteArray &serverFirstMessage) {
  iterationCountRefused_ = false;
  // While this is empty verifyServerFinal() refuses everything, so a signature from an earlier
  // round cannot match.
  expectedServerSignature_.clear();
  // A leading "m=" is a mandatory extension this client does not know.
  if (serverFirstMessage.startsWith("m=")) {
    error_ = QStringLiteral("The server asked for a SCRAM extension this client does not know.");
    return std::nullopt;
  }
  const std::optional<QByteArray> nonce = scramAttribute(serverFirstMessage, 'r');
  const std::optional<QByteArray> salt = scramAttribute(serverFirstMessage, 's');
  const std::optional<QByteArray> iterationText = scramAttribute(serverFirstMessage, 'i');
  const qint64 iterations = iterationText ? scramIterationCount(*iterationText) : kScramNotACount;
  if (!nonce || !salt || salt->isEmpty() || iterations == kScramNotACount) {
    error_ = QStringLiteral("The server's SCRAM challenge is malformed.");
    return std::nullopt;
  }
  // The server has to repeat our nonce and add at least one byte of its own.
  if (!nonce->startsWith(clientNonce_) || nonce->size() == clientNonce_.size()) {
    error_ = QStringLiteral("The server's SCRAM challenge does not continue this exchange.");
    return std::nullopt;
  }
  if (iterations < kMinimumIterations || iterations > kMaximumIterations) {
    iterationCountRefused_ = true;
    error_ = QStringLiteral("The server asks to hash the password %1 times (SCRAM iterations); "
                            "this client accepts %2 to %3.")
                 .arg(scramCountText(*iterationText), scramCountText(kMinimumIterations),
                      scramCountText(kMaximumIterations));
    return std::nullopt;
  }
  // Stored only after every check has passed, and exactly as received, since the signed text must
  // match the server's byte for byte. The bounds above also make the count fit an int.
  serverFirstMessage_ = serverFirstMessage;
  combinedNonce_ = *nonce;
  return KeyDerivation{algorithm_, password_, QByteArray::fromBase64(*salt), int(iterations)};
}

QByteArray XmppSaslScram::clientFinalMessage(const QByteArray &saltedPassword) {
  const QByteArray clientKey = hmac(saltedPassword, "Client Key");
  const QByteArray storedKey = QCryptographicHash::hash(clientKey, algorithm_);
  // The header "n,," in base64 is "biws", so this starts with "c=biws,r=".
  const QByteArray withoutProof =
      "c=" + QByteArray(kScramGs2Header).toBase64() + ",r=" + combinedNonce_;
  // sizeof counts the closing NUL, so 4 - 1 = 3 bytes are cut and the signed text begins at "n=".
  const QByteArray authMessage = clientFirstMessage().mid(qsizetype(sizeof kScramGs2Header) - 1) +
                                 ',' + serverFirstMessage_ + ',' + withoutProof;
  const QByteArray clientSignature = hmac(storedKey, authMessage);
  expectedServerSignature_ = hmac(hmac(saltedPassword, "Server Key"), authMessage);
  // The server can compute the same client signature from the stored key, XOR it out of the proof
  // and hash the result to compare, so the salted password is never sent.
  return withoutProof + ",p=" + scramXorBytes(clientKey, clientSignature).toBase64();
}

bool XmppSaslScram::verifyServerFinal(const QByteArray &serverFinalMessage) {
  if (const std::optional<QByteArray> serverError = scramAttribute(serverFinalMessage, 'e')) {
    error_ = QStringLiteral("The server ended the SCRAM exchange: %1")
                 .arg(QString::fromUtf8(*serverError));
    return false;
  }
  const std::optional<QByteArray> verifier = scramAttribute(serverFinalMessage, 'v');
  // Without the test for an empty signature, a bare "v=" would decode to nothing and match before
  // clientFinalMessage() has run.
  if (expectedServerSignature_.isEmpty() || !verifier ||
      QByteArray::fromBase64(*verifier) != expectedServerSignature_) {
    error_ = QStringLiteral("The server could not prove that it knows the password.");
    return false;
  }
  return true;
}
