#include "JabberRosterFixture.h"
#include "JabberTestPeers.h"
#include "jabber/XMPPJabberTransport.h"
#include "support/ProsodyServer.h"

#include <QScopeGuard>
#include <algorithm>
#include <gtest/gtest.h>

// Adding a contact and answering a request on a real server, alice through the session and her
// roster, bob through a client stream of our own.
namespace {

// Hands the session every event of a real transport and then gives the roster the presence
// stanzas and roster pushes of the account's server, as the session's dispatcher does.
class RosterTeeTransport : public JabberTransport {
public:
  RosterTeeTransport(QList<QSslCertificate> authorities, JabberRoster *&roster)
      : inner_(std::move(authorities)), roster_(roster) {}

  std::optional<JabberError> connect(const JabberAccount &account) override {
    inner_.onEvent = [this](const JabberTransportEvent &event) {
      emitEvent(event);
      if (event.kind == JabberTransportEvent::Kind::stanza && roster_)
        route(rosterStanza(event.text));
    };
    return inner_.connect(account);
  }
  std::optional<JabberError> send(const QString &xml) override { return inner_.send(xml); }
  void disconnect() override {
    inner_.onEvent = nullptr;
    inner_.disconnect();
  }

private:
  void route(const XmlElement &stanza) {
    if (stanza.name == "presence") {
      roster_->receivePresence(stanza);
      return;
    }
    const XmlElement *query = JabberSession::rosterQuery(stanza);
    const std::optional<QString> from = JabberXml::attribute(stanza, "from");
    if (stanza.name == "iq" && stanza.attribute("type") == "set" && query &&
        (!from || roster_->isOwnAddress(*from)))
      roster_->applyRoster(*query);
  }

  XMPPJabberTransport inner_;
  JabberRoster *&roster_;
};

bool bobGotPresenceFromAlice(const QList<XmlElement> &stanzas, const QString &type) {
  return std::any_of(stanzas.begin(), stanzas.end(), [&](const XmlElement &stanza) {
    return stanza.name == "presence" && stanza.attribute("type") == type &&
           stanza.attribute("from").startsWith("alice@");
  });
}

using JabberRosterProsodyTest = testsupport::ProsodySuite;

TEST_F(JabberRosterProsodyTest, AddingBobIsAnsweredAndBobsRequestIsConfirmed) {
  testsupport::TempPreferences preferences;
  JabberRoster *rosterSeen = nullptr;
  const QList<QSslCertificate> authorities = server->caCertificates();
  JabberSession session(*preferences, [&]() -> std::unique_ptr<JabberTransport> {
    return std::make_unique<RosterTeeTransport>(authorities, rosterSeen);
  });
  int publishes = 0;
  JabberRoster roster(*preferences, rosterLinkTo(session, publishes));
  JabberContactAdditions additions(roster);
  rosterSeen = &roster;
  // The transport outlives the roster: it must not reach it once the roster is gone.
  const auto forgetRoster = qScopeGuard([&] { rosterSeen = nullptr; });

  QList<XmlElement> bobReceived;
  std::unique_ptr<XmppClientStream> bob =
      signInJabberPeer(*server, "bob", QLatin1String(kBobPassword), bobReceived);
  ASSERT_TRUE(bob->send(XmlElement::make("iq")
                            .withAttribute("type", "get")
                            .withAttribute("id", "bob-roster")
                            .withChild(XmlElement::make("query", "jabber:iq:roster"))));
  ASSERT_TRUE(bob->send(XmlElement::make("presence")));

  session.connect(JabberAccount{"alice@" + server->domain(), "127.0.0.1",
                                static_cast<int>(server->port()), QLatin1String(kAlicePassword)});
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return session.state().kind == JabberSession::State::Kind::connected; }, 10000));
  roster.refreshRoster();
  ASSERT_TRUE(testsupport::waitUntil([&] { return roster.rosterLoaded(); }));

  const QString bobAddress = "bob@" + server->domain();
  additions.addContact(bobAddress, "Bob");
  ASSERT_TRUE(testsupport::waitUntil([&] { return additions.lastAddedJID() == bobAddress; }))
      << additions.contactError().value_or("").toStdString();
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return bobGotPresenceFromAlice(bobReceived, "subscribe"); }));
  EXPECT_EQ(roster.contact(bobAddress)->displayName, "Bob");

  ASSERT_TRUE(bob->send(XmlElement::make("presence")
                            .withAttribute("to", "alice@" + server->domain())
                            .withAttribute("type", "subscribed")));
  ASSERT_TRUE(testsupport::waitUntil([&] {
    const JabberContact *contact = roster.contact(bobAddress);
    return contact && contact->subscription == "to" && contact->isOnline;
  })) << roster.contacts().size();

  ASSERT_TRUE(bob->send(XmlElement::make("presence")
                            .withAttribute("to", "alice@" + server->domain())
                            .withAttribute("type", "subscribe")
                            .withChild(XmlElement::make("status").withText("Hi Alice"))));
  ASSERT_TRUE(testsupport::waitUntil([&] { return roster.hasRequest(bobAddress); }));
  EXPECT_EQ(roster.requests()[0].message, "Hi Alice");
  additions.respond(bobAddress, true);
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return bobGotPresenceFromAlice(bobReceived, "subscribed"); }));
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return roster.contact(bobAddress)->subscription == "both"; }));
  EXPECT_TRUE(roster.requests().isEmpty());
  EXPECT_EQ(roster.requestError(), std::nullopt);
}

} // namespace
