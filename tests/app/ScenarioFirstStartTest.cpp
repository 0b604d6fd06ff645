// A first start as a person meets it: nothing stored, the welcome over the window, a Jabber
// account set up against prosody, and then the window with the account's roster and its chats,
// where a contact writes and gets an answer.
#include "AppTestSupport.h"
#include "GateWindow.h"
#include "app/ChatListModel.h"
#include "app/ChatListView.h"
#include "app/ContactDirectoryView.h"
#include "app/ContactRowModel.h"
#include "app/ContentView.h"
#include "conversation/ComposerTextField.h"
#include "jabber/JabberCredentialStore.h"

#include <QAbstractButton>
#include <QListView>
#include <gtest/gtest.h>

namespace {

using Panel = SignInGateRule::Panel;

// Runs one scenario as a single ordered test, where each stage needs the state left by the one
// before: registered accounts, a roster entry on the server, the saved account, the open window.
// Alice acts through widgets with mouse and keys, while Bob is a bare XMPP stream whose incoming
// stanzas gather in a list the test polls. Whatever depends on the server is awaited with a time
// limit, and an ASSERT ends the run where later steps could not go on.
class ScenarioFirstStart : public testsupport::ProsodySuite {};

} // namespace

TEST_F(ScenarioFirstStart, WelcomeJabberSetupContinueThenTheRosterAndChats) {
  apptest::ScenarioShots shots("first-start");
  const JabberTestAccount alice = registerJabberTestAccount(*server, "alice");
  const JabberTestAccount bob = registerJabberTestAccount(*server, "bob");
  // Alice keeps Bob in her roster from another client she used before.
  {
    // Declared before the stream that fills it, so it is destroyed after it; the wait below reads
    // it as stanzas arrive.
    QList<XmlElement> ignored;
    std::unique_ptr<XmppClientStream> earlier =
        signInJabberPeer(*server, alice.user, alice.password, ignored);
    // The name given here, not the address, is the title "Bob" by which the contact row and later
    // the chat are found.
    ASSERT_TRUE(earlier->send(XmlElement::make("iq")
                                  .withAttribute("type", "set")
                                  .withAttribute("id", "roster-bob")
                                  .withChild(XmlElement::make("query", "jabber:iq:roster")
                                                 .withChild(XmlElement::make("item")
                                                                .withAttribute("jid", bob.address)
                                                                .withAttribute("name", "Bob")))));
    // A reply to an iq carries the id of its request, so this holds the stream open until the
    // server has answered. Leaving the block sooner could let the window load a roster without
    // Bob.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
          return std::any_of(ignored.begin(), ignored.end(), [](const XmlElement &stanza) {
            return stanza.name == "iq" && stanza.attribute("id") == "roster-bob";
          });
        },
        10000));
  }

  approot::RootWorld world;
  apptest::GateWindow g(world);
  g.open(server->caCertificates());
  ASSERT_TRUE(testsupport::waitUntil([&] { return g.shows(Panel::welcome); }));
  shots.take(&g.gate(), "welcome");

  QTest::mouseClick(g.gate().signInWithJabberButton(), Qt::LeftButton);
  ASSERT_TRUE(g.shows(Panel::jabberSetup));
  shots.take(&g.gate(), "jabber-setup");
  apptest::typeJabberAccountInTheGate(g, alice, server->port());
  shots.take(&g.gate(), "jabber-account-saved");

  QTest::mouseClick(g.gate().continueButton(), Qt::LeftButton);
  // Checked without waiting: the gate must be gone by the time the click returns.
  ASSERT_FALSE(g.gate().isVisible());
  EXPECT_EQ(g.choice(), "jabber");
  EXPECT_TRUE(approot::jabberAccountStored(world.keyring));
  shots.take(g.window.get(), "window");

  // The roster under "Contacts".
  QTest::mouseClick(apptest::child<QAbstractButton>(*g.window, "drawer.Contacts"), Qt::LeftButton);
  auto *contacts = g.window->findChild<ContactDirectoryView *>();
  ASSERT_NE(contacts, nullptr);
  // The rows are read afresh on each poll, because the roster comes from the server after the view
  // exists.
  ASSERT_TRUE(testsupport::waitUntil(
      [&] {
        const QList<ContactRow> rows = contacts->rows();
        return apptest::shown(contacts) &&
               std::any_of(rows.begin(), rows.end(),
                           [](const ContactRow &row) { return row.title == "Bob"; });
      },
      10000));
  shots.take(g.window.get(), "roster");

  // Bob writes: his chat comes into the merged list under "Chats".
  QTest::mouseClick(apptest::child<QAbstractButton>(*g.window, "drawer.Chats"), Qt::LeftButton);
  QList<XmlElement> bobReceived;
  std::unique_ptr<XmppClientStream> bobStream =
      signInJabberPeer(*server, bob.user, bob.password, bobReceived);
  // Without available presence the server would not deliver to this stream a chat message sent to
  // Bob's bare address, and Alice's answer would be missed.
  ASSERT_TRUE(bobStream->send(XmlElement::make("presence")));
  ASSERT_TRUE(bobStream->send(XmlElement::make("message")
                                  .withAttribute("to", alice.address)
                                  .withAttribute("type", "chat")
                                  .withChild(XmlElement::make("body").withText("welcome aboard"))));
  // The chat may be absent or still lack its preview, so both are polled; the selection below
  // dereferences the result unchecked.
  ASSERT_TRUE(testsupport::waitUntil(
      [&] {
        const std::optional<Chat> bobChat = g.chatTitled("Bob");
        return bobChat && bobChat->preview == "welcome aboard";
      },
      10000));
  shots.take(g.window.get(), "bob-writes");

  // Selecting the chat and answering from the composer, with the keyboard.
  g.selectChat(g.chatTitled("Bob")->id);
  ComposerTextField *field = g.composer();
  ASSERT_NE(field, nullptr);
  QTest::keyClicks(field, "thanks, Bob");
  QTest::keyClick(field, Qt::Key_Return);
  // Looks at what reached Bob's stream, so the answer must have passed through the server, not
  // merely appeared in the window.
  EXPECT_TRUE(testsupport::waitUntil(
      [&] { return apptest::receivedBody(bobReceived, "thanks, Bob"); }, 10000));
  EXPECT_TRUE(field->text().isEmpty());
  shots.take(g.window.get(), "answered");
}
