/*
 * Checks what a live session shows and stores against what other clients on the same server send
 * and receive. SetUp makes the user's account and an unconnected session; tests that need other
 * people sign them in on streams of their own, whose stanzas gather in a list. Replies, pushes and
 * presence arrive through the event loop, so tests poll for them with waitUntil and send the next
 * stanza only once the state it builds on has been seen. Saves run at the end of a turn, so the
 * event loop is turned before stored bytes are read.
 */
#include "JabberTestPeers.h"
#include "jabber/JabberSession.h"
#include "jabber/XMPPJabberTransport.h"
#include "platform/Preferences.h"
#include "support/ProsodyServer.h"

#include <QCoreApplication>
#include <algorithm>
#include <gtest/gtest.h>

// The roster, contact requests and presence through the real session on a real server: the
// user's account through the session, the other people (and the user's own other client)
// through client streams of our own. The suite's tests share one server; each takes accounts of
// its own so that no roster carries over.
namespace {

using testsupport::ProsodyServer;

// The session is left unconnected by SetUp so that a test can first fill the server's roster or
// sign in another client, and the first fetch then finds what that left.
class JabberRosterProsodyTest : public testsupport::ProsodySuite {
protected:
  void SetUp() override {
    me = registerJabberTestAccount(*server, "me");
    // The certificates are copied into the factory by its capture, so a transport can be made at
    // any later time without going back to the server object.
    session = std::make_unique<JabberSession>(
        *preferences,
        [authorities = server->caCertificates()]() -> std::unique_ptr<JabberTransport> {
          return std::make_unique<XMPPJabberTransport>(authorities);
        });
  }

  // "peer" is only the stem of the name. Tests take the address, user and password from the
  // returned account, as several are registered on the one server.
  JabberTestAccount newPeer() { return registerJabberTestAccount(*server, "peer"); }

  // Waits for the roster and not just for the connection, because callers look up contacts
  // straight after. If ten seconds pass, the state's failure text goes into the message.
  void connectSession() {
    session->connect(me.on(*server));
    ASSERT_TRUE(testsupport::waitUntil([&] { return session->rosterLoaded(); }, 10000))
        << session->state().failure.toStdString();
    EXPECT_EQ(session->state().kind, JabberSession::State::Kind::connected);
  }

  // Tests read the list long after this returns, for whatever has come since, so it is declared
  // before the stream and outlives it.
  std::unique_ptr<XmppClientStream> signIn(const JabberTestAccount &account,
                                           QList<XmlElement> &received) {
    return signInAvailableJabberPeer(*server, account.user, account.password, received);
  }

  // Gives null for an address not on the roster. The pointer leads into the session's own list and
  // holds only until that list changes, which is why the waits look the contact up again at each
  // poll instead of keeping it.
  const JabberContact *contact(const QString &jid) const {
    const QList<JabberContact> &contacts = session->contacts();
    const auto found = std::find_if(contacts.begin(), contacts.end(),
                                    [&](const JabberContact &entry) { return entry.jid == jid; });
    return found == contacts.end() ? nullptr : &*found;
  }
  bool hasRequest(const QString &jid) const {
    return std::any_of(
        session->requests().begin(), session->requests().end(),
        [&](const JabberSubscriptionRequest &request) { return request.jid == jid; });
  }

  // The peer lets the session's account see its presence (it asks first, as adding does).
  void peerAccepts(XmppClientStream &peer, const JabberTestAccount &peerAccount,
                   QList<XmlElement> &peerReceived) {
    // The peer may approve only after the request has reached it: an approval that answers no
    // request would leave the subscription as it was. So both the outcome of the add and the
    // peer's copy of "subscribe" are awaited first.
    session->addContact(peerAccount.address, {});
    ASSERT_TRUE(testsupport::waitUntil([&] {
      return session->lastAddedJID() == peerAccount.address &&
             gotPresence(peerReceived, "subscribe", me.address);
    })) << session->contactError().value_or("").toStdString();
    ASSERT_TRUE(peer.send(presenceTo(me.address, "subscribed")));
    // "to" means the account sees the peer's presence but not the reverse. It comes back as a
    // roster push, so presence the peer sends after this wait is certain to be shown.
    ASSERT_TRUE(testsupport::waitUntil([&] {
      const JabberContact *entry = contact(peerAccount.address);
      return entry && entry->subscription == "to";
    }));
  }

  // The type is written even if empty, so available presence, which has no type attribute, is
  // built by availableWithStatus instead.
  static XmlElement presenceTo(const QString &to, const QString &type, const QString &status = {}) {
    XmlElement presence =
        XmlElement::make("presence").withAttribute("to", to).withAttribute("type", type);
    if (!status.isEmpty())
      presence = std::move(presence).withChild(XmlElement::make("status").withText(status));
    return presence;
  }
  // Without "to" the server passes it on to everyone subscribed to the sender, and without a type
  // it means available.
  static XmlElement availableWithStatus(const QString &status) {
    return XmlElement::make("presence").withChild(XmlElement::make("status").withText(status));
  }
  // The server answers the sender under this id and pushes the changed item to the user's other
  // clients, the session among them.
  static XmlElement rosterSet(const QString &id, const XmlElement &item) {
    return XmlElement::make("iq")
        .withAttribute("type", "set")
        .withAttribute("id", id)
        .withChild(XmlElement::make("query", "jabber:iq:roster").withChild(item));
  }
  // The resource is cut off before comparing: "me@host/abc" counts as "me@host". The whole record
  // is searched, so this shows a new arrival only where no such presence came earlier. An empty
  // type stands for available presence.
  static bool gotPresence(const QList<XmlElement> &stanzas, const QString &type,
                          const QString &fromBare) {
    return std::any_of(stanzas.begin(), stanzas.end(), [&](const XmlElement &stanza) {
      return stanza.name == "presence" && stanza.attribute("type") == type &&
             stanza.attribute("from").section('/', 0, 0) == fromBare;
    });
  }

  // Declared before the session, which is built on it, so that it is destroyed after it.
  testsupport::TempPreferences preferences;
  JabberTestAccount me;
  std::unique_ptr<JabberSession> session;
};

TEST_F(JabberRosterProsodyTest, AddingAContactIsAnsweredAndTheirRequestIsConfirmed) {
  const JabberTestAccount bob = newPeer();
  QList<XmlElement> bobReceived;
  std::unique_ptr<XmppClientStream> bobStream = signIn(bob, bobReceived);
  connectSession();

  // Capitals in the address and spaces around the name: the lookups below use the plain address
  // and "Bob", so both have to be normalised on the way in.
  session->addContact(bob.address.toUpper(), "  Bob  ");
  ASSERT_TRUE(testsupport::waitUntil([&] { return session->lastAddedJID() == bob.address; }))
      << session->contactError().value_or("").toStdString();
  EXPECT_FALSE(session->addingContact());
  // The add can be settled before the server has passed the request on to Bob, hence a wait of its
  // own.
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return gotPresence(bobReceived, "subscribe", me.address); }));
  ASSERT_NE(contact(bob.address), nullptr);
  EXPECT_EQ(contact(bob.address)->displayName, "Bob");
  EXPECT_TRUE(contact(bob.address)->subscriptionPending);
  session->clearAddOutcome();
  EXPECT_EQ(session->lastAddedJID(), std::nullopt);

  // Bob lets the account see his presence: he shows online, in the chat with him too.
  ASSERT_TRUE(bobStream->send(presenceTo(me.address, "subscribed")));
  // The roster push with "to" and Bob's presence are separate stanzas, so one condition waits
  // until both have been taken in.
  ASSERT_TRUE(testsupport::waitUntil([&] {
    const JabberContact *entry = contact(bob.address);
    return entry && entry->subscription == "to" && entry->isOnline;
  }));
  const std::optional<QString> chatID = session->openChat(bob.address);
  ASSERT_TRUE(chatID.has_value());
  const auto chat = std::find_if(session->chats().begin(), session->chats().end(),
                                 [&](const Chat &shown) { return shown.id == *chatID; });
  ASSERT_NE(chat, session->chats().end());
  EXPECT_EQ(chat->title, "Bob");
  EXPECT_TRUE(chat->subtitle.contains("Online")) << chat->subtitle.toStdString();

  // Bob asks in return; confirming it makes the subscription mutual.
  ASSERT_TRUE(bobStream->send(presenceTo(me.address, "subscribe", "Hi there")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return hasRequest(bob.address); }));
  EXPECT_EQ(session->requests()[0].message, "Hi there");
  session->respond(bob.address, true);
  // Read in the same turn as respond(), so the address must be marked while the answer is still on
  // its way. The mark is gone again once the subscription reads "both".
  EXPECT_TRUE(session->respondingJIDs().contains(bob.address));
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return gotPresence(bobReceived, "subscribed", me.address); }));
  ASSERT_TRUE(testsupport::waitUntil([&] { return contact(bob.address)->subscription == "both"; }));
  EXPECT_TRUE(session->requests().isEmpty());
  EXPECT_TRUE(session->respondingJIDs().isEmpty());
  EXPECT_EQ(session->requestError(), std::nullopt);

  // Now subscribed, Bob is told the account is available once. A message sent after the
  // confirmation reaches him after everything the session sent before it.
  ASSERT_TRUE(session->sendText("after the confirmation", *chatID));
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return std::any_of(bobReceived.begin(), bobReceived.end(), [](const XmlElement &stanza) {
      const XmlElement *body = stanza.child("body");
      return stanza.name == "message" && body && body->text == "after the confirmation";
    });
  }));
  // Counted rather than searched for: the server announces the account to a new subscriber by
  // itself, so a count of two would mean that the session had announced it as well.
  EXPECT_EQ(std::count_if(bobReceived.begin(), bobReceived.end(),
                          [&](const XmlElement &stanza) {
                            return stanza.name == "presence" &&
                                   stanza.attribute("type").isEmpty() &&
                                   stanza.attribute("from").section('/', 0, 0) == me.address;
                          }),
            1);
}

// A roster as large as real accounts keep (12,000 contacts, an answer of about 1.4 MB) is read
// and shown whole.
TEST_F(JabberRosterProsodyTest, ARosterOfTwelveThousandContactsIsShownWhole) {
  constexpr int count = 12000;
  QList<QPair<QString, QString>> contacts;
  for (int i = 0; i < count; ++i)
    contacts.append({QStringLiteral("contact%1@elsewhere.example").arg(i),
                     QStringLiteral("Contact number %1 of a large roster").arg(i)});
  // Written before the session connects, so that the whole list comes in the answer to the first
  // roster request and not as pushes.
  ASSERT_TRUE(server->writeRoster(me.user, contacts)) << server->error().toStdString();
  session->connect(me.on(*server));
  // Given a minute instead of the usual ten seconds, for the size of the answer.
  ASSERT_TRUE(testsupport::waitUntil([&] { return session->rosterLoaded(); }, 60000))
      << session->state().failure.toStdString();
  EXPECT_EQ(session->contacts().size(), count);
  // The last entry, contact11999, shows that the end of the answer was read too, with its name and
  // subscription intact.
  const JabberContact *last = contact(QStringLiteral("contact%1@elsewhere.example").arg(count - 1));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->displayName,
            QStringLiteral("Contact number %1 of a large roster").arg(count - 1));
  EXPECT_EQ(last->subscription, "both");
  EXPECT_EQ(session->state().kind, JabberSession::State::Kind::connected);
}

TEST_F(JabberRosterProsodyTest, TheRosterIsFetchedAndFollowsChangesMadeByAnotherClient) {
  const QString carol = "carol@" + server->domain();
  const QString dave = "dave@" + server->domain();
  // The user's other client puts Carol on the roster before the session connects.
  QList<XmlElement> otherReceived;
  std::unique_ptr<XmppClientStream> other = signIn(me, otherReceived);
  ASSERT_TRUE(other->send(
      rosterSet("carol-1", XmlElement::make("item")
                               .withAttribute("jid", carol)
                               .withAttribute("name", "Carol")
                               .withChild(XmlElement::make("group").withText("Friends")))));
  // The session may connect only after the server has answered the set; otherwise Carol could
  // arrive as a push and the fetch itself would go untested.
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return std::any_of(otherReceived.begin(), otherReceived.end(), [](const XmlElement &stanza) {
      return stanza.attribute("id") == "carol-1";
    });
  }));

  connectSession();
  ASSERT_EQ(session->contacts().size(), 1);
  EXPECT_EQ(session->contacts()[0],
            (JabberContact{carol, "Carol", {}, false, "none", false, QStringList{"Friends"}}));

  // Its later changes come as pushes: a rename, a new entry, a removal.
  ASSERT_TRUE(other->send(rosterSet(
      "carol-2",
      XmlElement::make("item").withAttribute("jid", carol).withAttribute("name", "Caroline"))));
  ASSERT_TRUE(
      other->send(rosterSet("dave-1", XmlElement::make("item").withAttribute("jid", dave))));
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return contact(dave) && contact(carol) && contact(carol)->displayName == "Caroline";
  }));
  // Dave's item has no name, so the address stands in for it.
  EXPECT_EQ(contact(dave)->displayName, dave);
  // A pushed item replaces the entry whole: the rename named no group, so "Friends" is gone.
  EXPECT_TRUE(contact(carol)->groups.isEmpty());
  ASSERT_TRUE(other->send(rosterSet("carol-3", XmlElement::make("item")
                                                   .withAttribute("jid", carol)
                                                   .withAttribute("subscription", "remove"))));
  ASSERT_TRUE(testsupport::waitUntil([&] { return !contact(carol); }));

  // The other client's presence is the user's own, never a contact.
  ASSERT_TRUE(other->send(availableWithStatus("On the phone")));
  session->refreshRoster();
  ASSERT_TRUE(testsupport::waitUntil([&] { return session->rosterLoaded(); }));
  QStringList addresses;
  for (const JabberContact &entry : session->contacts())
    addresses.append(entry.jid);
  EXPECT_EQ(addresses, QStringList{dave});

  // What the pushes left is kept for the next start, once the turn ends.
  QCoreApplication::processEvents();
  // The key is a fixed prefix followed by the account's bare address. Decoding gives nullopt for
  // bytes that cannot be read, which is checked before the size.
  const std::optional<QList<JabberContact>> stored = JabberRosterCodec::decodeContacts(
      preferences->bytesValue(QLatin1String(JabberRoster::rosterKeyPrefix) + me.address));
  ASSERT_TRUE(stored.has_value());
  ASSERT_EQ(stored->size(), 1);
  EXPECT_EQ((*stored)[0].jid, dave);
}

TEST_F(JabberRosterProsodyTest, PresenceOfSeveralResourcesSetsTheOnlineStateAndStatus) {
  const JabberTestAccount bob = newPeer();
  QList<XmlElement> phoneReceived, desktopReceived;
  std::unique_ptr<XmppClientStream> phone = signIn(bob, phoneReceived);
  connectSession();
  // An ASSERT inside a helper only returns from that helper; the macro is what ends the test when
  // the subscription was not set up.
  ASSERT_NO_FATAL_FAILURE(peerAccepts(*phone, bob, phoneReceived));
  std::unique_ptr<XmppClientStream> desktop = signIn(bob, desktopReceived);

  // Online state and text are awaited together, since a text alone could still be the one from the
  // step before. A contact not on the roster counts as not shown yet.
  const auto shown = [&](bool online, const QString &status) {
    return testsupport::waitUntil([&] {
      const JabberContact *entry = contact(bob.address);
      return entry && entry->isOnline == online && entry->statusMessage == status;
    });
  };
  // Of several resources, the status text shown is the smallest.
  ASSERT_TRUE(phone->send(availableWithStatus("Working")));
  ASSERT_TRUE(desktop->send(availableWithStatus("Away from desk")));
  ASSERT_TRUE(shown(true, "Away from desk"));
  ASSERT_TRUE(desktop->send(XmlElement::make("presence").withAttribute("type", "unavailable")));
  ASSERT_TRUE(shown(true, "Working"));
  ASSERT_TRUE(phone->send(availableWithStatus("Commuting")));
  // New presence from the phone replaces its "Working" rather than standing beside it: there is
  // one text for each resource.
  ASSERT_TRUE(shown(true, "Commuting"));
  // A resource without a status text shows none, however the others read.
  ASSERT_TRUE(desktop->send(XmlElement::make("presence")));
  ASSERT_TRUE(shown(true, ""));
  ASSERT_TRUE(desktop->send(XmlElement::make("presence").withAttribute("type", "unavailable")));
  ASSERT_TRUE(shown(true, "Commuting"));
  ASSERT_TRUE(phone->send(XmlElement::make("presence").withAttribute("type", "unavailable")));
  ASSERT_TRUE(shown(false, ""));

  // A resource that comes back shows again; the end of the session's connection takes every
  // contact offline.
  ASSERT_TRUE(desktop->send(availableWithStatus("Back")));
  ASSERT_TRUE(shown(true, "Back"));
  // The checks after this call run with no turn of the event loop between, so connect() itself
  // must take the contacts offline. They stay listed, as the address is the same.
  session->connect(
      JabberAccount{me.address, "127.0.0.1", static_cast<int>(server->port()), "another"});
  ASSERT_NE(contact(bob.address), nullptr);
  EXPECT_FALSE(contact(bob.address)->isOnline);
  EXPECT_EQ(contact(bob.address)->statusMessage, "");
}

TEST_F(JabberRosterProsodyTest, ARequestIsWithdrawnByItsSenderOrDenied) {
  const JabberTestAccount bob = newPeer();
  QList<XmlElement> bobReceived;
  std::unique_ptr<XmppClientStream> bobStream = signIn(bob, bobReceived);
  connectSession();

  ASSERT_TRUE(bobStream->send(presenceTo(me.address, "subscribe", "Let me in")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return hasRequest(bob.address); }));
  ASSERT_TRUE(bobStream->send(presenceTo(me.address, "unsubscribe")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return !hasRequest(bob.address); }));
  QCoreApplication::processEvents(); // the turn's save
  // An empty list and not nullopt: the withdrawal has to store a readable list with no entries, so
  // that the request does not return at the next start.
  EXPECT_EQ(JabberRosterCodec::decodeRequests(preferences->bytesValue(
                QLatin1String(JabberRoster::requestsKeyPrefix) + me.address)),
            QList<JabberSubscriptionRequest>{});

  ASSERT_TRUE(bobStream->send(presenceTo(me.address, "subscribe", "Please")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return hasRequest(bob.address); }));
  session->respond(bob.address, false);
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return gotPresence(bobReceived, "unsubscribed", me.address); }));
  // Bob having the denial does not yet mean that the session has settled its own answer, so that
  // is awaited separately. Denying leaves neither a request nor a contact behind.
  ASSERT_TRUE(testsupport::waitUntil([&] { return session->respondingJIDs().isEmpty(); }));
  EXPECT_FALSE(hasRequest(bob.address));
  EXPECT_EQ(contact(bob.address), nullptr);
  EXPECT_EQ(session->requestError(), std::nullopt);
}

} // namespace
