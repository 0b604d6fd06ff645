#include "xmpp/XmppSaslScram.h"
#include "xmpp/XmppSaslClient.h"

#include <gtest/gtest.h>

namespace {

// The worked examples of RFC 5802 (SCRAM-SHA-1) and RFC 7677 (SCRAM-SHA-256).
struct ScramVector {
  const char *name;
  QCryptographicHash::Algorithm algorithm;
  const char *clientNonce;
  const char *clientFirst;
  const char *serverFirst;
  const char *clientFinal;
  const char *serverFinal;
};

const ScramVector kScramVectors[] = {
    {"Rfc5802Sha1", QCryptographicHash::Sha1, "fyko+d2lbbFgONRv9qkxdawL",
     "n,,n=user,r=fyko+d2lbbFgONRv9qkxdawL",
     "r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,s=QSXCR+Q6sek8bf92,i=4096",
     "c=biws,r=fyko+d2lbbFgONRv9qkxdawL3rfcNHYJY1ZVvWVs7j,p=v0X8v3Bz2T0CJGbJQyF0X+HI4Ts=",
     "v=rmF9pqV8S7suAoZWja4dJRkFsKQ="},
    {"Rfc7677Sha256", QCryptographicHash::Sha256, "rOprNGfwEbeRWgbNEkqO",
     "n,,n=user,r=rOprNGfwEbeRWgbNEkqO",
     "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096",
     "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,"
     "p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=",
     "v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4="},
};

// The client-final message, with the key derived on this thread.
std::optional<QByteArray> answerServerFirst(XmppSaslScram &scram, const QByteArray &serverFirst) {
  const std::optional<XmppSaslScram::KeyDerivation> derivation = scram.readServerFirst(serverFirst);
  if (!derivation)
    return std::nullopt;
  return scram.clientFinalMessage(*XmppSaslScram::deriveKey(*derivation));
}

QByteArray answerWithKey(XmppSaslClient &client, const XmppSaslClient::Reply &reply) {
  if (!reply.keyDerivation)
    return "no key derivation asked for: " + client.error().toUtf8();
  return client.respondWithKey(*XmppSaslScram::deriveKey(*reply.keyDerivation));
}

class XmppSaslScramVectorTest : public ::testing::TestWithParam<ScramVector> {};

TEST_P(XmppSaslScramVectorTest, ProducesTheProofAndChecksTheServerSignature) {
  const ScramVector &vector = GetParam();
  XmppSaslScram scram(vector.algorithm, "user", "pencil", vector.clientNonce);
  EXPECT_EQ(scram.clientFirstMessage(), QByteArray(vector.clientFirst));
  EXPECT_EQ(answerServerFirst(scram, vector.serverFirst), QByteArray(vector.clientFinal));
  EXPECT_TRUE(scram.verifyServerFinal(vector.serverFinal)) << scram.error().toStdString();

  // A server that does not know the password cannot produce the signature.
  XmppSaslScram forged(vector.algorithm, "user", "pencil", vector.clientNonce);
  ASSERT_TRUE(answerServerFirst(forged, vector.serverFirst));
  QByteArray wrongSignature = QByteArray::fromBase64(QByteArray(vector.serverFinal).mid(2));
  wrongSignature[0] = char(wrongSignature[0] ^ 1);
  EXPECT_FALSE(forged.verifyServerFinal("v=" + wrongSignature.toBase64()));
  EXPECT_FALSE(forged.verifyServerFinal("e=invalid-proof"));
}

INSTANTIATE_TEST_SUITE_P(Vectors, XmppSaslScramVectorTest, ::testing::ValuesIn(kScramVectors),
                         [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST(XmppSaslScramTest, RefusesServerFirstMessagesThatDoNotContinueTheExchange) {
  struct Case {
    const char *name;
    const char *serverFirst;
  };
  const Case cases[] = {
      {"other nonce", "r=someoneelse123,s=QSXCR+Q6sek8bf92,i=4096"},
      {"nonce not extended", "r=abc,s=QSXCR+Q6sek8bf92,i=4096"},
      {"no salt", "r=abcdef,i=4096"},
      {"iterations not a number", "r=abcdef,s=QSXCR+Q6sek8bf92,i=many"},
      {"negative iterations", "r=abcdef,s=QSXCR+Q6sek8bf92,i=-4096"},
      {"mandatory extension", "m=ext,r=abcdef,s=QSXCR+Q6sek8bf92,i=4096"},
  };
  for (const Case &c : cases) {
    XmppSaslScram scram(QCryptographicHash::Sha1, "user", "pencil", "abc");
    EXPECT_FALSE(scram.readServerFirst(c.serverFirst)) << c.name;
    EXPECT_FALSE(scram.error().isEmpty()) << c.name;
    EXPECT_FALSE(scram.iterationCountRefused()) << c.name;
    // Without a completed first step nothing can pass as the server's proof.
    EXPECT_FALSE(scram.verifyServerFinal("v=rmF9pqV8S7suAoZWja4dJRkFsKQ=")) << c.name;
  }
}

TEST(XmppSaslScramTest, EscapesTheSeparatorsInTheUserName) {
  XmppSaslScram scram(QCryptographicHash::Sha1, "a=b,c", "pencil", "abc");
  EXPECT_EQ(scram.clientFirstMessage(), QByteArray("n,,n=a=3Db=2Cc,r=abc"));
}

TEST(XmppSaslClientTest, ChoosesTheStrongestOfferedMechanismAndPlainOnlyWhenSecure) {
  using M = XmppSaslClient::Mechanism;
  struct Case {
    const char *name;
    QStringList offered;
    bool secure;
    std::optional<M> expected;
  };
  const Case cases[] = {
      {"all, secure", {"PLAIN", "SCRAM-SHA-1", "SCRAM-SHA-256"}, true, M::ScramSha256},
      {"scram-sha-1 over plain", {"PLAIN", "SCRAM-SHA-1"}, true, M::ScramSha1},
      {"plain when secure", {"PLAIN", "DIGEST-MD5"}, true, M::Plain},
      {"plain refused in clear", {"PLAIN"}, false, std::nullopt},
      {"scram in clear", {"PLAIN", "SCRAM-SHA-1"}, false, M::ScramSha1},
      {"only unknown ones", {"DIGEST-MD5", "SCRAM-SHA-1-PLUS", "X-OAUTH2"}, true, std::nullopt},
      {"names are exact", {"scram-sha-1", "PLAIN "}, true, std::nullopt},
  };
  for (const Case &c : cases)
    EXPECT_EQ(XmppSaslClient::choose(c.offered, c.secure), c.expected) << c.name;
}

TEST(XmppSaslClientTest, ScramSuccessCountsOnlyWithTheServerSignature) {
  // The server-final message may come with the success or as a last challenge; a success
  // without it, or with a wrong one, is a server that skipped the proof.
  const ScramVector &vector = kScramVectors[0];
  struct Case {
    const char *name;
    QList<QByteArray> laterChallenges;
    QByteArray successData;
    bool completes;
  };
  const Case cases[] = {
      {"signature with success", {}, vector.serverFinal, true},
      {"signature as challenge", {vector.serverFinal}, {}, true},
      {"no signature", {}, {}, false},
      {"wrong signature", {}, "v=AAAAAAAAAAAAAAAAAAAAAAAAAAA=", false},
  };
  for (const Case &c : cases) {
    XmppSaslClient client(XmppSaslClient::Mechanism::ScramSha1, "user", "pencil",
                          vector.clientNonce);
    ASSERT_TRUE(client.valid());
    EXPECT_EQ(client.initialResponse(), QByteArray(vector.clientFirst)) << c.name;
    EXPECT_EQ(answerWithKey(client, client.respond(vector.serverFirst)),
              QByteArray(vector.clientFinal))
        << c.name;
    for (const QByteArray &challenge : c.laterChallenges)
      EXPECT_EQ(client.respond(challenge).response, QByteArray()) << c.name;
    EXPECT_EQ(client.completes(c.successData), c.completes) << c.name;
  }
}

struct IterationCountCase {
  const char *name;
  const char *count;
  // Empty: the count is accepted and the client asks for the key.
  const char *refusal;
};

class XmppSaslClientIterationTest : public ::testing::TestWithParam<IterationCountCase> {};

TEST_P(XmppSaslClientIterationTest, DerivesOnlyForCountsWithinTheBounds) {
  const IterationCountCase &c = GetParam();
  XmppSaslClient client(XmppSaslClient::Mechanism::ScramSha256, "user", "pencil", "abc");
  const XmppSaslClient::Reply reply =
      client.respond(QByteArray("r=abcdef,s=QSXCR+Q6sek8bf92,i=") + c.count);
  EXPECT_FALSE(reply.response);
  if (QByteArray(c.refusal).isEmpty()) {
    ASSERT_TRUE(reply.keyDerivation) << client.error().toStdString();
    EXPECT_EQ(reply.keyDerivation->iterations, QByteArray(c.count).toInt());
    EXPECT_EQ(reply.keyDerivation->algorithm, QCryptographicHash::Sha256);
    EXPECT_EQ(reply.keyDerivation->salt, QByteArray::fromBase64("QSXCR+Q6sek8bf92"));
    EXPECT_FALSE(client.refusedIterationCount());
  } else {
    EXPECT_FALSE(reply.keyDerivation);
    EXPECT_TRUE(client.refusedIterationCount());
    EXPECT_EQ(client.error(), QString::fromUtf8(c.refusal));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Counts, XmppSaslClientIterationTest,
    ::testing::Values(
        IterationCountCase{"Zero", "0",
                           "The server asks to hash the password 0 times (SCRAM iterations); "
                           "this client accepts 4,096 to 1,000,000."},
        IterationCountCase{"BelowTheFloor", "4095",
                           "The server asks to hash the password 4,095 times (SCRAM "
                           "iterations); this client accepts 4,096 to 1,000,000."},
        IterationCountCase{"AtTheFloor", "4096", ""}, IterationCountCase{"Ordinary", "10000", ""},
        IterationCountCase{"AtTheCeiling", "1000000", ""},
        IterationCountCase{"AboveTheCeiling", "1000001",
                           "The server asks to hash the password 1,000,001 times (SCRAM "
                           "iterations); this client accepts 4,096 to 1,000,000."},
        IterationCountCase{"LargestInt", "2147483647",
                           "The server asks to hash the password 2,147,483,647 times (SCRAM "
                           "iterations); this client accepts 4,096 to 1,000,000."},
        IterationCountCase{"BeyondAnyInteger", "123456789012345678901234567890",
                           "The server asks to hash the password 123456789012345678901234567890 "
                           "times (SCRAM iterations); this client accepts 4,096 to 1,000,000."}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST(XmppSaslClientTest, PreparesThePasswordWithSaslprep) {
  // RFC 4013: a soft hyphen is mapped to nothing; control characters are refused.
  XmppSaslClient plain(XmppSaslClient::Mechanism::Plain, "user", QStringLiteral(u"pen\u00ADcil"));
  ASSERT_TRUE(plain.valid());
  EXPECT_EQ(plain.initialResponse(), QByteArray("\0user\0pencil", 12));
  EXPECT_FALSE(
      XmppSaslClient(XmppSaslClient::Mechanism::ScramSha1, "user", QStringLiteral(u"pen\u0007"))
          .valid());
}

} // namespace
