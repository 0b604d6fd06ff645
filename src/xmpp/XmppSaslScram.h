#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <optional>

// The client side of one SCRAM exchange (SCRAM-SHA-1 or SCRAM-SHA-256) without channel
// binding: the client-first message, the client-final message with its proof, and the check
// that the server, too, knows the salted password. Texts handed in are already SASLprepared.
class XmppSaslScram {
public:
  // An empty client nonce makes a random one.
  XmppSaslScram(QCryptographicHash::Algorithm algorithm, const QString &username,
                const QString &password, const QByteArray &clientNonce = {});

  QByteArray clientFirstMessage() const;
  // Nothing when the server-first message is malformed or does not extend our nonce; error()
  // says which.
  std::optional<QByteArray> clientFinalMessage(const QByteArray &serverFirstMessage);
  // True only when the server's signature matches what the password gives.
  bool verifyServerFinal(const QByteArray &serverFinalMessage);
  QString error() const { return error_; }

private:
  QByteArray hmac(const QByteArray &key, const QByteArray &message) const;
  QCryptographicHash::Algorithm algorithm_;
  QByteArray username_;
  QByteArray password_;
  QByteArray clientNonce_;
  QByteArray expectedServerSignature_;
  QString error_;
};
