#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <functional>
#include <optional>

// The client side of one SCRAM exchange (SCRAM-SHA-1 or SCRAM-SHA-256) without channel
// binding: the client-first message, the client-final message with its proof, and the check
// that the server, too, knows the salted password. Texts handed in are already SASLprepared.
//
// The server chooses how many iterations the salted password takes. Deriving it is the one slow
// step, so it is split off (keyDerivation(), deriveKey()) for the caller to run away from the
// event loop; counts outside [kMinimumIterations, kMaximumIterations] are refused.
class XmppSaslScram {
public:
  // Fewer iterations leave the password the server keeps too easy to guess; servers use 4,096
  // (RFC 7677's minimum) up to about 100,000. The ceiling is far above that, and bounds what a
  // server can make the client compute (a second or two).
  static constexpr qint64 kMinimumIterations = 4096;
  static constexpr qint64 kMaximumIterations = 1'000'000;

  // What the server-first message asks to derive: PBKDF2 of the password.
  struct KeyDerivation {
    QCryptographicHash::Algorithm algorithm = QCryptographicHash::Sha256;
    QByteArray password;
    QByteArray salt;
    int iterations = 0;
  };

  // The salted password. Reads nothing but its arguments, so it may run on any thread; gives
  // nothing once cancelled() says so (asked every few thousand iterations).
  static std::optional<QByteArray> deriveKey(const KeyDerivation &derivation,
                                             const std::function<bool()> &cancelled = {});

  // An empty client nonce makes a random one.
  XmppSaslScram(QCryptographicHash::Algorithm algorithm, const QString &username,
                const QString &password, const QByteArray &clientNonce = {});

  QByteArray clientFirstMessage() const;
  // What to derive to answer the server-first message. Nothing when the message is malformed,
  // does not extend our nonce or asks for an iteration count out of bounds: error() says which,
  // and iterationCountRefused() tells the last apart.
  std::optional<KeyDerivation> readServerFirst(const QByteArray &serverFirstMessage);
  // The client-final message with its proof, from the salted password derived for the
  // server-first message read last.
  QByteArray clientFinalMessage(const QByteArray &saltedPassword);
  // True only when the server's signature matches what the password gives.
  bool verifyServerFinal(const QByteArray &serverFinalMessage);
  QString error() const { return error_; }
  bool iterationCountRefused() const { return iterationCountRefused_; }

private:
  QByteArray hmac(const QByteArray &key, const QByteArray &message) const;
  QCryptographicHash::Algorithm algorithm_;
  QByteArray username_;
  QByteArray password_;
  QByteArray clientNonce_;
  QByteArray serverFirstMessage_;
  QByteArray combinedNonce_;
  QByteArray expectedServerSignature_;
  QString error_;
  bool iterationCountRefused_ = false;
};
