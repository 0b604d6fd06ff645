#pragma once

#include "xmpp/XmlElement.h"
#include "xmpp/XmppScramKeyDeriver.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class XmppSaslClient;

// The SASL part of signing in on an XMPP client stream: the mechanisms the server offers, the
// exchange of the one chosen (XmppSaslClient), and the SCRAM key derived away from the event loop.
// The stream hands it the server's features and SASL answers; the exchange writes its own
// messages and tells the stream how it ended. One refused exchange ends sign-in on the stream:
// the offered mechanisms are forgotten, so there is no second, weaker try.
class XmppSaslExchange {
public:
  // Why sign-in failed: the server refused it or the exchange was not sound (Refused), or the
  // server asks for a SCRAM iteration count this client does not derive (IterationCount).
  enum class Failure { Refused, IterationCount };

  struct Stream {
    std::function<void(const QByteArray &bytes)> write;
    // The server accepted the exchange (and proved it knew the password, where the mechanism
    // lets it): the stream restarts.
    std::function<void()> succeeded;
    std::function<void(const QString &reason, Failure failure)> failed;
  };

  explicit XmppSaslExchange(Stream stream);
  ~XmppSaslExchange();

  // Takes the mechanisms the server's features offer, in place of any taken before.
  void offered(const XmlElement &features);
  // Starts the exchange with the strongest offered mechanism (PLAIN only on a secure stream);
  // false, with the reason in *error, when there is none or SASLprep refuses the password.
  bool start(const QString &username, const QString &password, bool secure, QString *error);
  // One element from the server while the exchange runs; others than SASL's are ignored.
  void handle(const XmlElement &element);
  // Ends the exchange, with the key derivation it may be waiting for.
  void drop();
  bool isDerivingKey() const { return keyDeriver_.isDeriving(); }

private:
  void answerChallenge(const QByteArray &challenge);
  void sendResponse(const QByteArray &response);
  void fail(const QString &reason, Failure failure = Failure::Refused);

  Stream stream_;
  std::unique_ptr<XmppSaslClient> client_;
  XmppScramKeyDeriver keyDeriver_;
  QStringList mechanisms_;
};
