#pragma once

#include "xmpp/XmppSaslScram.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// One SASL password exchange of an XMPP client: which mechanism to use of those the server
// offers, and the messages of that mechanism. Only the strongest offered mechanism is ever
// tried; when it fails the sign-in fails, so a server cannot talk the client down to a weaker
// one.
class XmppSaslClient {
public:
  enum class Mechanism { ScramSha256, ScramSha1, Plain };

  // The strongest offered mechanism this client speaks; PLAIN only when the stream is secured
  // by TLS.
  static std::optional<Mechanism> choose(const QStringList &offered, bool secure);
  static QString name(Mechanism mechanism);

  // The password is SASLprepared here; valid() is false when it cannot be.
  // An empty client nonce makes a random one (tests pass a fixed one).
  XmppSaslClient(Mechanism mechanism, const QString &username, const QString &password,
                 const QByteArray &clientNonce = {});

  bool valid() const { return valid_; }
  Mechanism mechanism() const { return mechanism_; }
  QByteArray initialResponse() const;

  // What answering a challenge takes: the response at once, or first the salted password of a
  // SCRAM exchange (derive it away from the event loop, then respondWithKey() gives the
  // response). Neither when the exchange cannot go on (error()).
  struct Reply {
    std::optional<QByteArray> response;
    std::optional<XmppSaslScram::KeyDerivation> keyDerivation;
  };
  Reply respond(const QByteArray &challenge);
  // The response to the challenge whose reply asked for this salted password.
  QByteArray respondWithKey(const QByteArray &saltedPassword);
  // Whether the server's success (with its additional data, if any) completes a sound exchange.
  bool completes(const QByteArray &additionalData);
  QString error() const { return error_; }
  // Whether the exchange failed on the server's SCRAM iteration count; error() says so in a
  // sentence for the user.
  bool refusedIterationCount() const { return refusedIterationCount_; }

private:
  Mechanism mechanism_;
  bool valid_ = false;
  QString username_;
  QString password_;
  std::optional<XmppSaslScram> scram_;
  int challengesAnswered_ = 0;
  bool serverVerified_ = false;
  bool refusedIterationCount_ = false;
  QString error_;
};
