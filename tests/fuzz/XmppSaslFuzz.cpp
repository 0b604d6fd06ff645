// The server's side of a SASL exchange as the client reads it: the challenge (for SCRAM the
// server-first message), then the additional data of its success (the server-final message),
// the two pieces of the input. Its first byte chooses the mechanism. The salted password is a
// fixed one: deriving it is no reading, and a real count would only slow the run down.
#include "FuzzSupport.h"
#include "xmpp/XmppSaslClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  static constexpr XmppSaslClient::Mechanism mechanisms[] = {XmppSaslClient::Mechanism::ScramSha256,
                                                             XmppSaslClient::Mechanism::ScramSha1,
                                                             XmppSaslClient::Mechanism::Plain};
  const XmppSaslClient::Mechanism mechanism = mechanisms[data[0] % std::size(mechanisms)];
  const QList<QByteArray> messages = fuzzsupport::pieces(fuzzsupport::bytes(data + 1, size - 1), 2);

  XmppSaslClient client(mechanism, QStringLiteral("user"), QStringLiteral("pencil"),
                        QByteArrayLiteral("fyko+d2lbbFgONRv9qkxdawL"));
  client.initialResponse();
  const XmppSaslClient::Reply reply = client.respond(messages[0]);
  if (reply.keyDerivation) {
    const int iterations = reply.keyDerivation->iterations;
    if (iterations < XmppSaslScram::kMinimumIterations ||
        iterations > XmppSaslScram::kMaximumIterations || reply.keyDerivation->password.isEmpty())
      fuzzsupport::fail("a key derivation the client should have refused");
    client.respondWithKey(QByteArray(32, '\x5a'));
  }
  client.completes(messages[1]);
  client.error();
  return 0;
}
