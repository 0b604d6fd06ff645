#include "JabberRosterFixture.h"

#include <gtest/gtest.h>

// Adding contacts and answering requests: the stanzas they send, in order, and what the user
// is told when a step fails.
namespace {

using JabberAdditionsTest = JabberRosterFixture;

TEST_F(JabberAdditionsTest, AddingSavesTheEntryThenAsksToSeeThePresence) {
  goOnline("<item jid='carol@example.com' name='Carol' subscription='none'>"
           "<group>Work</group></item>");
  additions.addContact(" Bob@Example.com ", "  Bob Smith \n");
  EXPECT_TRUE(additions.addingContact());
  EXPECT_EQ(sentStanzas(), QStringList{"iq set bob@example.com name=Bob Smith"});

  replyToLast();
  EXPECT_EQ(sentStanzas(), QStringList{"presence subscribe bob@example.com"});
  ASSERT_NE(roster.contact("bob@example.com"), nullptr);
  EXPECT_EQ(roster.contact("bob@example.com")->displayName, "Bob Smith");
  EXPECT_EQ(additions.lastAddedJID(), std::nullopt) << "not before the request went out";

  reportLastSent();
  EXPECT_FALSE(additions.addingContact());
  EXPECT_EQ(additions.lastAddedJID(), "bob@example.com");
  EXPECT_EQ(additions.contactError(), std::nullopt);
  EXPECT_TRUE(roster.contact("bob@example.com")->subscriptionPending);

  // An existing contact keeps its groups and, with an empty name, its name.
  additions.addContact("carol@example.com", "   ");
  EXPECT_EQ(sentStanzas(), QStringList{"iq set carol@example.com name=Carol groups=Work"});
}

struct RefusedAdditionCase {
  const char *name;
  QString jid;
  QString displayName;
  const char *error;
};

void PrintTo(const RefusedAdditionCase &c, std::ostream *out) {
  *out << c.name;
}

class JabberAdditionRefusalTest : public JabberRosterFixture,
                                  public ::testing::WithParamInterface<RefusedAdditionCase> {};

TEST_P(JabberAdditionRefusalTest, ABadAdditionIsRefusedWithoutSendingAnything) {
  goOnline();
  additions.addContact(GetParam().jid, GetParam().displayName);
  EXPECT_EQ(additions.contactError(), QString(GetParam().error));
  EXPECT_FALSE(additions.addingContact());
  EXPECT_TRUE(sentStanzas().isEmpty());
}

const char *const kInvalidAddition = JabberContactAdditions::invalidAddressText;

INSTANTIATE_TEST_SUITE_P(
    Cases, JabberAdditionRefusalTest,
    ::testing::Values(
        RefusedAdditionCase{"OwnAddress", "alice@example.com", "", kInvalidAddition},
        RefusedAdditionCase{"OwnAddressInCapitals", "ALICE@Example.com", "", kInvalidAddition},
        RefusedAdditionCase{"WithResource", "bob@example.com/phone", "", kInvalidAddition},
        RefusedAdditionCase{"NoLocalPart", "example.com", "", kInvalidAddition},
        RefusedAdditionCase{"Empty", "", "", kInvalidAddition},
        RefusedAdditionCase{"NameTooLong", "bob@example.com", QString(257, u'n'),
                            JabberContactAdditions::nameTooLongText}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(JabberAdditionsTest, AddingWaitsForTheConnectionAndTheRoster) {
  session->connect(kRosterAccount);
  additions.addContact("bob@example.com", "");
  EXPECT_EQ(additions.contactError(), JabberContactAdditions::notReadyText);
  connectAndAskRoster();
  additions.addContact("bob@example.com", "");
  EXPECT_EQ(additions.contactError(), JabberContactAdditions::notReadyText);
  EXPECT_EQ(sentStanzas(), QStringList{"iq get"});
}

TEST_F(JabberAdditionsTest, TheNameIsCountedInCharactersAndStrippedOfWhatXmlCannotCarry) {
  goOnline();
  // 256 characters, one of them two UTF-16 units, around characters XML forbids.
  const QString name = QString(QChar(0x07)) + QString(255, u'n') +
                       QString::fromUtf16(u"\U0001F600") + QChar(0xFFFF) + QChar(0xD800);
  additions.addContact("bob@example.com", name);
  EXPECT_EQ(additions.contactError(), std::nullopt);
  ASSERT_EQ(transports.last().sent.size(), 1);
  const XmlElement iq = rosterStanza(transports.last().sent[0]);
  EXPECT_EQ(JabberSession::rosterQuery(iq)->children[0].attribute("name"),
            QString(255, u'n') + QString::fromUtf16(u"\U0001F600"));
}

struct AlreadySubscribedCase {
  const char *name;
  const char *item;
};

void PrintTo(const AlreadySubscribedCase &c, std::ostream *out) {
  *out << c.name;
}

class JabberAdditionSubscribedTest : public JabberRosterFixture,
                                     public ::testing::WithParamInterface<AlreadySubscribedCase> {};

TEST_P(JabberAdditionSubscribedTest, NoSecondRequestForAContactAlreadySeenOrAsked) {
  goOnline(GetParam().item);
  additions.addContact("bob@example.com", "Bobby");
  replyToLast();
  EXPECT_TRUE(sentStanzas().isEmpty());
  EXPECT_EQ(additions.lastAddedJID(), "bob@example.com");
  EXPECT_FALSE(additions.addingContact());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JabberAdditionSubscribedTest,
    ::testing::Values(
        AlreadySubscribedCase{"To", "<item jid='bob@example.com' subscription='to'/>"},
        AlreadySubscribedCase{"Both", "<item jid='bob@example.com' subscription='both'/>"},
        AlreadySubscribedCase{"Pending", "<item jid='bob@example.com' ask='subscribe'/>"}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

enum class AdditionBreak { rosterRefused, rosterDisconnected, requestRefused, requestDisconnected };

struct AdditionFailureCase {
  const char *name;
  AdditionBreak breaks;
  const char *error;
  bool contactKept;
};

void PrintTo(const AdditionFailureCase &c, std::ostream *out) {
  *out << c.name;
}

class JabberAdditionFailureTest : public JabberRosterFixture,
                                  public ::testing::WithParamInterface<AdditionFailureCase> {};

TEST_P(JabberAdditionFailureTest, AFailedStepIsReportedAndEndsTheAddition) {
  goOnline();
  additions.addContact("bob@example.com", "Bob");
  const auto disconnect = [this] {
    transports.last().report(JabberTransportEvent::disconnected("gone", false));
  };
  switch (GetParam().breaks) {
  case AdditionBreak::rosterRefused:
    errorToLast("not-allowed");
    break;
  case AdditionBreak::rosterDisconnected:
    disconnect();
    break;
  case AdditionBreak::requestRefused:
    transports.last().refuseSend = JabberError{"Connect to Jabber before changing contacts."};
    replyToLast();
    break;
  case AdditionBreak::requestDisconnected:
    replyToLast();
    disconnect();
    break;
  }
  EXPECT_EQ(additions.contactError(), QString(GetParam().error));
  EXPECT_FALSE(additions.addingContact());
  EXPECT_EQ(additions.lastAddedJID(), std::nullopt);
  EXPECT_EQ(roster.contact("bob@example.com") != nullptr, GetParam().contactKept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JabberAdditionFailureTest,
    ::testing::Values(
        AdditionFailureCase{"RosterEntryRefused", AdditionBreak::rosterRefused,
                            "Jabber server: not-allowed.", false},
        AdditionFailureCase{"DisconnectedDuringRosterEntry", AdditionBreak::rosterDisconnected,
                            "Jabber disconnected. Reconnect and try again.", false},
        AdditionFailureCase{"RequestRefusedByTransport", AdditionBreak::requestRefused,
                            "Contact saved, but the request could not be sent. Try again. "
                            "Connect to Jabber before changing contacts.",
                            true},
        AdditionFailureCase{"DisconnectedDuringRequest", AdditionBreak::requestDisconnected,
                            "Contact saved, but the request could not be sent. Try again. "
                            "Jabber disconnected. Reconnect and try again.",
                            true}),
    [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(JabberAdditionsTest, ASecondAdditionWhileOneIsUnderWayIsIgnored) {
  goOnline();
  additions.addContact("bob@example.com", "");
  additions.addContact("carol@example.com", "");
  EXPECT_EQ(sentStanzas(), QStringList{"iq set bob@example.com name=bob@example.com"});
}

TEST_F(JabberAdditionsTest, ConfirmingAStrangerAddsThemAnswersAndAsksBack) {
  goOnline();
  presence("from='erin@example.com/pc' type='subscribe'", "hi");
  additions.respond("erin@example.com", true);
  EXPECT_TRUE(additions.respondingJIDs().contains("erin@example.com"));
  EXPECT_EQ(sentStanzas(), QStringList{"iq set erin@example.com name=erin@example.com"});
  // A second answer while this one is under way does nothing.
  additions.respond("erin@example.com", false);
  EXPECT_EQ(sentStanzas().size(), 1);

  replyToLast();
  EXPECT_EQ(sentStanzas(), QStringList{"presence subscribed erin@example.com"});
  EXPECT_EQ(roster.requests().size(), 1) << "the request stays until the answer is out";
  reportLastSent();
  EXPECT_TRUE(roster.requests().isEmpty());
  EXPECT_EQ(storedRequests(), QList<JabberSubscriptionRequest>());
  EXPECT_FALSE(additions.respondingJIDs().contains("erin@example.com"));
  EXPECT_EQ(sentStanzas(), QStringList{"presence subscribe erin@example.com"});

  transports.last().report(JabberTransportEvent::sendFailed(takeLastID(), "stream closed"));
  EXPECT_EQ(roster.requestError(),
            "Request confirmed, but the return request failed: stream closed");
}

TEST_F(JabberAdditionsTest, DenyingSendsOnlyTheRefusalAndAFailedAnswerKeepsTheRequest) {
  goOnline("<item jid='gus@example.com' subscription='to'/>");
  presence("from='erin@example.com' type='subscribe'");
  presence("from='gus@example.com' type='subscribe'");

  additions.respond("erin@example.com", false);
  EXPECT_EQ(sentStanzas(), QStringList{"presence unsubscribed erin@example.com"});
  transports.last().report(JabberTransportEvent::sendFailed(takeLastID(), "stream closed"));
  EXPECT_EQ(roster.requestError(), "stream closed");
  EXPECT_EQ(requestAddresses(), (QStringList{"erin@example.com", "gus@example.com"}));
  EXPECT_TRUE(additions.respondingJIDs().isEmpty());

  additions.respond("erin@example.com", false);
  EXPECT_EQ(roster.requestError(), std::nullopt);
  reportLastSent();
  EXPECT_EQ(requestAddresses(), QStringList{"gus@example.com"});
  EXPECT_TRUE(sentStanzas().isEmpty());

  // Confirming someone already in the roster whose presence the user sees: no entry, no ask.
  additions.respond("gus@example.com", true);
  EXPECT_EQ(sentStanzas(), QStringList{"presence subscribed gus@example.com"});
  reportLastSent();
  EXPECT_TRUE(sentStanzas().isEmpty());
  EXPECT_TRUE(roster.requests().isEmpty());
}

TEST_F(JabberAdditionsTest, AnsweringNeedsARequestAConnectionAndTheRoster) {
  connectAndAskRoster();
  presence("from='erin@example.com' type='subscribe'");
  additions.respond("nobody@example.com", true);
  EXPECT_EQ(roster.requestError(), std::nullopt);
  additions.respond("erin@example.com", true);
  EXPECT_EQ(roster.requestError(), JabberContactAdditions::respondNotReadyText);
  EXPECT_EQ(sentStanzas(), QStringList{"iq get"});

  // Stopping the connection ends every answer under way.
  replyToLast("<query xmlns='jabber:iq:roster'/>");
  additions.respond("erin@example.com", false);
  transports.last().report(JabberTransportEvent::disconnected("gone", false));
  additions.connectionStopped();
  EXPECT_TRUE(additions.respondingJIDs().isEmpty());
  EXPECT_EQ(roster.requestError(), "Jabber disconnected. Reconnect and try again.");
  EXPECT_EQ(requestAddresses(), QStringList{"erin@example.com"});
}

} // namespace
