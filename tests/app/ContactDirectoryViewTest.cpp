/*
 * Drives the contacts pane through its widgets and compares its rows, labels, menus and alerts
 * with what was put into the view model and the sessions. A test builds DirectoryOnScreen, signs
 * in to Telegram if it needs to, sets contacts on the view model and reads the list through
 * rowTitles, which runs the event loop until the list has caught up. Deletions go from the row
 * menu or confirmDeletion to an alert and then to requests, which the test answers one after
 * another in the order the session sends them. The Jabber test puts a second pane with a
 * connectable session over the same view model.
 */
#include "app/ContactDirectoryView.h"
#include "AppTestSupport.h"
#include "ScriptedTelegram.h"
#include "app/ChatDeletion.h"
#include "app/ContactRowDelegate.h"
#include "app/ContactRowModel.h"
#include "app/NewConversationView.h"
#include "core/ChatViewModel.h"
#include "irc/IRCConnectionManager.h"
#include "irc/IRCCredentialStore.h"
#include "jabber/JabberAddContactView.h"
#include "jabber/JabberSession.h"
#include "jabber/JabberTestPeers.h"
#include "jabber/XMPPJabberTransport.h"
#include "telegram/TelegramContacts.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

// The contacts directory over a Telegram session on the scripted TDLib and a Jabber session on
// a real prosody server whose other accounts are online, offline and yet to answer.
namespace {

// The initial is the first letter of the name. The username goes in as given, so a plain text such
// as "Telegram contact" can stand there and becomes the subtitle of an offline row.
ContactChoice directoryContact(qint64 id, const QString &name, const QString &username,
                               bool online = false) {
  return ContactChoice{id, name, username, name.left(1), std::nullopt, online};
}

// The rows the list shows once the pane has caught up with the sessions (at the end of a turn).
QStringList rowTitles(const ContactDirectoryView &view) {
  const auto *model = static_cast<const ContactRowModel *>(view.list()->model());
  // The list's model lags behind view.rows() until the event loop runs, so reading it straight
  // after a change would give the old rows. A timeout is a non-fatal failure: the stale titles are
  // still returned and appear in the caller's own comparison.
  EXPECT_TRUE(testsupport::waitUntil([&] { return model->rows() == view.rows(); }, 2000));
  QStringList titles;
  // The "# " keeps a heading apart from a contact of the same name, so an expected list such as
  // {"# Telegram", "Bob"} checks the kind of each row as well as its title.
  for (const ContactRow &row : model->rows())
    titles << (row.kind == ContactRow::Kind::section ? "# " + row.title : row.title);
  return titles;
}

// The pointer leads into the caller's list and holds only as long as that list does. A caller
// passing view.rows() directly must use the result within the same expression; otherwise it keeps
// the rows in a variable first. Null when no row has the title.
const ContactRow *rowTitled(const QList<ContactRow> &rows, const QString &title) {
  for (const ContactRow &row : rows)
    if (row.title == title)
      return &row;
  return nullptr;
}

// Headings count as rows: with "# Telegram", "Eve", "Frank" the index of Eve is 1 and that of
// Frank is 2. The result is -1 when the title is absent.
int rowIndex(const ContactDirectoryView &view, const QString &title) {
  const QList<ContactRow> rows = view.rows();
  for (int i = 0; i < rows.size(); ++i)
    if (rows[i].title == title)
      return i;
  return -1;
}

// The pane with an unconnected Jabber session and a Telegram session on the stand-in.
struct DirectoryOnScreen {
  // First of the members because the others are built on its preferences and session. Members are
  // destroyed in reverse order, so the pane, declared after everything it is given, goes before
  // what it refers to.
  ScriptedTelegram telegram;
  ChatViewModel viewModel{std::make_shared<EmptyTelegramService>(false), *telegram.preferences};
  // The factory hands out a null transport, so this session cannot reach a server. The roster test
  // makes a session of its own for that reason.
  JabberSession jabber{*telegram.preferences, [] { return std::unique_ptr<JabberTransport>(); }};
  IRCConnectionManager irc;
  IRCCredentialStore ircStore{false, std::make_unique<IRCKeychainStorage>(SecretStore())};
  // The layout's deletion, which the pane hands a confirmed deletion; its alerts are windows of
  // their own here.
  ChatDeletion deletion{{viewModel, telegram.session, jabber, irc, ircStore}, nullptr};
  ContactDirectoryView view{viewModel, telegram.session, jabber, *telegram.preferences, deletion};
  // The ids of the contacts whose opening was asked for, in order, whether or not the session then
  // accepted it.
  QList<qint64> opened;

  DirectoryOnScreen() {
    // As the root view installs it.
    viewModel.openContactHandler = [this](qint64 id) {
      // Recorded before the session is asked, so a test can tell a click that did not arrive from
      // an opening that was refused.
      opened << id;
      telegram.session.contactDirectory().openPrivateChat(id);
    };
    view.resize(360, 600);
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
};

// ---- Telegram contacts, search and the empty state ----

TEST(ContactDirectory, EmptyStateSaysWhetherTheSearchFoundNothing) {
  DirectoryOnScreen d;
  EXPECT_TRUE(apptest::shown(d.view.emptyState()));
  EXPECT_EQ(d.view.emptyDescriptionLabel()->text(),
            "Your Telegram and Jabber contacts will appear here.");
  apptest::screenshot(&d.view, "contacts-directory-empty");
  // A single blank already counts as a search and changes the sentence. The label is read with no
  // turn of the event loop in between, so it has to follow the field at once, unlike the rows of
  // the list.
  d.view.searchField()->setText(" ");
  EXPECT_EQ(d.view.emptyDescriptionLabel()->text(), "No contacts match your search.");
  EXPECT_EQ(d.view.searchField()->placeholderText(), "Search All Contacts");
}

TEST(ContactDirectory, TelegramRowsKeepTheViewModelsOrderAndSearchIsNotTrimmed) {
  DirectoryOnScreen d;
  // The order 3, 1, 2 is sorted neither by id nor by name, so any sorting done by the pane would
  // show.
  d.viewModel.setContacts({directoryContact(3, "Zed", "@zed", true),
                           directoryContact(1, "Alice Liddell", "@wonder"),
                           directoryContact(2, "Bob", "Telegram contact")});
  EXPECT_EQ(rowTitles(d.view), (QStringList{"# Telegram", "Zed", "Alice Liddell", "Bob"}));
  EXPECT_TRUE(apptest::shown(d.view.list()));
  const QList<ContactRow> rows = d.view.rows();
  // "Online" takes the place of the username "@zed" for a contact who is online; Bob, who is
  // offline, keeps the text given as his username.
  EXPECT_EQ(rowTitled(rows, "Zed")->subtitle, "Online");
  EXPECT_TRUE(rowTitled(rows, "Zed")->subtitleIsOnline);
  EXPECT_EQ(rowTitled(rows, "Bob")->subtitle, "Telegram contact");

  // "ALI" matches a name regardless of case and "@won" matches a username. The blank finds Alice
  // Liddell by her name and Bob by "Telegram contact", but not Zed, who has none in "Zed" or
  // "@zed". " zed" finds nothing because its leading blank is part of the search.
  const struct {
    QString search;
    QStringList titles;
  } searches[] = {
      {"ALI", {"# Telegram", "Alice Liddell"}},
      {" ", {"# Telegram", "Alice Liddell", "Bob"}}, // a blank counts
      {"@won", {"# Telegram", "Alice Liddell"}},
      {" zed", {}},
  };
  for (const auto &search : searches) {
    d.view.searchField()->setText(search.search);
    EXPECT_EQ(rowTitles(d.view), search.titles) << search.search.toStdString();
    // A search without matches drops the heading too, so the expected titles are empty exactly
    // when the empty state has to show.
    EXPECT_EQ(apptest::shown(d.view.emptyState()), search.titles.isEmpty());
  }
}

TEST(ContactDirectory, ABurstOfChangesIsShownOnceAtTheEndOfTheTurn) {
  DirectoryOnScreen d;
  // Attached once the pane is on screen, so that resets made while it was being set up do not
  // count.
  QSignalSpy resets(d.view.list()->model(), &QAbstractItemModel::modelReset);
  for (int count = 1; count <= 50; ++count) {
    QList<ContactChoice> contacts;
    for (int id = 1; id <= count; ++id)
      contacts << directoryContact(id, QStringLiteral("Contact %1").arg(id), "@c");
    d.viewModel.setContacts(contacts);
  }
  // The fifty changes were made without returning to the event loop, so a reset here would mean
  // that the pane rebuilds its list for each change.
  EXPECT_EQ(resets.count(), 0);
  // Fifty contacts and the heading make 51. Waiting inside rowTitles runs the event loop, and that
  // is when the single reset counted below happens.
  EXPECT_EQ(rowTitles(d.view).size(), 51);
  EXPECT_EQ(resets.count(), 1);
}

TEST(ContactDirectory, StatusMarksFollowThePreferenceAndFallBackToAquaTabs) {
  DirectoryOnScreen d;
  EXPECT_EQ(d.view.delegate()->statusIconStyle(), StatusIconStyle::aquaTabs);
  d.telegram.preferences->setString(PreferenceKeys::contactStatusIconStyle, "cubert");
  EXPECT_EQ(d.view.delegate()->statusIconStyle(), StatusIconStyle::cubert);
  // "cubert" is still in force at this point, so an unknown name that was merely ignored would
  // leave it in place; the check needs a real return to the default.
  d.telegram.preferences->setString(PreferenceKeys::contactStatusIconStyle, "no-such-set");
  EXPECT_EQ(d.view.delegate()->statusIconStyle(), StatusIconStyle::aquaTabs);
}

TEST(ContactDirectory, RefreshTelegramShowsOnlyWhileSignedIn) {
  DirectoryOnScreen d;
  using Step = TelegramSessionStep;
  for (const Step &step :
       {Step::idle(), Step::starting(), Step::phoneNumber(), Step::verificationCode(),
        Step::password("hint"), Step::unavailable("gone")}) {
    d.telegram.session.setStep(step);
    EXPECT_FALSE(apptest::shown(d.view.refreshTelegramButton())) << int(step.kind());
  }
  // Takes the session back from the last step of the loop, unavailable, so that signing in starts
  // from idle.
  d.telegram.session.setStep(Step::idle());
  d.telegram.signIn();
  ASSERT_TRUE(apptest::shown(d.view.refreshTelegramButton()));
  // Counted before the click because signing in may have asked for the contacts already; only the
  // difference belongs to the button.
  const int asked = d.telegram.sentCount("getContacts");
  d.view.refreshTelegramButton()->click();
  EXPECT_EQ(d.telegram.sentCount("getContacts"), asked + 1);
  EXPECT_FALSE(apptest::shown(d.view.refreshJabberButton()));
}

// The session's refusal of an opening is shown here, not only in the new-conversation sheet
// that clears it when it opens.
TEST(ContactDirectory, AnOpeningTheSessionRefusesIsShownInThePane) {
  DirectoryOnScreen d;
  d.viewModel.setContacts({directoryContact(1, "Alice", "@alice")});
  ASSERT_EQ(rowTitles(d.view), (QStringList{"# Telegram", "Alice"}));
  // Row 0 is the heading, so Alice is row 1. The session is not signed in and refuses within the
  // click, which is why the label is read without waiting.
  apptest::clickRow(d.view.list(), 1);
  EXPECT_EQ(d.opened, QList<qint64>{1});
  EXPECT_TRUE(apptest::shown(d.view.conversationErrorLabel()));
  EXPECT_EQ(d.view.conversationErrorLabel()->text(), TelegramContacts::notConnectedText);

  d.telegram.signIn();
  // Shortened before the click that starts the opening. The script gives no answer to it, so the
  // opening ends by timing out after 100 ms.
  d.telegram.session.state().conversationTimeoutInterval = std::chrono::milliseconds(100);
  apptest::clickRow(d.view.list(), 1);
  // A new attempt takes the previous refusal away at once. Without this check, the wait below
  // could be satisfied by the old sentence still standing there.
  EXPECT_FALSE(apptest::shown(d.view.conversationErrorLabel()));
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return apptest::shown(d.view.conversationErrorLabel()); }));
  EXPECT_EQ(d.view.conversationErrorLabel()->text(), TelegramContacts::timedOutText);
  EXPECT_EQ(d.view.conversationErrorLabel()->textFormat(), Qt::PlainText);
}

TEST(ContactDirectory, SessionErrorsShowAsPlainTextWhileTheSessionsHoldThem) {
  DirectoryOnScreen d;
  // The markup makes a difference visible: a QLabel left to detect the format itself would draw
  // this in bold. text() returns the raw string either way, so the format is checked separately.
  d.telegram.session.setErrorMessage(QStringLiteral("<b>FLOOD_WAIT</b>"));
  EXPECT_TRUE(apptest::shown(d.view.telegramErrorLabel()));
  EXPECT_EQ(d.view.telegramErrorLabel()->text(), "<b>FLOOD_WAIT</b>");
  EXPECT_EQ(d.view.telegramErrorLabel()->textFormat(), Qt::PlainText);
  d.telegram.session.setErrorMessage(std::nullopt);
  EXPECT_FALSE(apptest::shown(d.view.telegramErrorLabel()));
}

TEST(ContactDirectory, TheAddMenuOpensTheTwoSheets) {
  DirectoryOnScreen d;
  EXPECT_EQ(d.view.addButton()->toolTip(), "Add Contact");
  QMenu *menu = d.view.addButton()->menu();
  ASSERT_NE(menu, nullptr);
  QStringList items;
  // The order matters beyond the wording, as the items are triggered by index below: 0 for
  // Telegram, 1 for Jabber.
  for (QAction *action : menu->actions())
    items << action->text();
  EXPECT_EQ(items, (QStringList{"Add Telegram Contact…", "Add Jabber Contact…"}));

  menu->actions()[0]->trigger();
  ASSERT_NE(d.view.newConversationSheet(), nullptr);
  EXPECT_EQ(d.view.newConversationSheet()->mode(), NewConversationView::Mode::add);
  EXPECT_TRUE(d.view.newConversationSheet()->isVisible());
  QTest::keyClick(d.view.newConversationSheet(), Qt::Key_Escape);
  // The sheet need not be gone when the key press returns, so the test waits until the pane no
  // longer holds it before opening the other one.
  EXPECT_TRUE(testsupport::waitUntil([&] { return !d.view.newConversationSheet(); }));

  menu->actions()[1]->trigger();
  ASSERT_NE(d.view.jabberAddContactSheet(), nullptr);
  EXPECT_TRUE(d.view.jabberAddContactSheet()->isVisible());
  QTest::keyClick(d.view.jabberAddContactSheet(), Qt::Key_Escape);
  EXPECT_TRUE(testsupport::waitUntil([&] { return !d.view.jabberAddContactSheet(); }));
}

// ---- Deleting a Telegram contact with its chat ----

QJsonObject listedPrivateChat(qint64 id, const QString &title) {
  // A private chat as TDLib reports it once it stands in the main chat list. The order is a string
  // because TDLib's JSON writes 64-bit integers that way, and it must not be zero, which would
  // mean that the chat is not in the list.
  QJsonObject chat = ScriptedTelegram::privateChat(id, title);
  chat.insert("can_be_deleted_only_for_self", true);
  chat.insert("positions", QJsonArray{QJsonObject{{"@type", "chatPosition"},
                                                  {"list", QJsonObject{{"@type", "chatListMain"}}},
                                                  {"order", "100"},
                                                  {"is_pinned", false}}});
  return chat;
}

QPushButton *alertButton(QMessageBox *alert, const char *name) {
  // Looks for the object name, not the caption, and gives null when there is no alert or no such
  // button.
  return alert ? alert->findChild<QPushButton *>(QLatin1String(name)) : nullptr;
}

TEST(ContactDirectory, DeletingAContactConfirmsRunsAndClearsItsChatAway) {
  DirectoryOnScreen d;
  d.telegram.signIn();
  d.telegram.tdlib.queue(
      QJsonObject{{"@type", "updateNewChat"}, {"chat", listedPrivateChat(11, "<i>Eve</i>")}});
  ASSERT_TRUE(testsupport::waitUntil([&] { return d.telegram.session.chats().size() == 1; }));
  // There is no root view here to carry chats from the session to the view model, so the test does
  // it. The chat has to be there for its later disappearance to prove anything.
  d.viewModel.replaceChats(d.telegram.session.chats());
  d.viewModel.setContacts(
      {directoryContact(11, "<i>Eve</i>", "@eve"), directoryContact(12, "Frank", "@frank")});

  ASSERT_EQ(rowTitles(d.view), (QStringList{"# Telegram", "<i>Eve</i>", "Frank"}));
  // The caller owns the menu. Its items take their enabled state when the menu is made, so the
  // test makes a new one after the deletion starts instead of looking at this one again.
  std::unique_ptr<QMenu> menu(d.view.makeRowMenu(rowIndex(d.view, "<i>Eve</i>")));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(d.view.makeRowMenu(0), nullptr) << "a section has no menu";
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions()[0]->text(), "Delete Chat and Contact…");
  menu->actions()[0]->trigger();

  // The alert does not block: trigger() returns with it open, and the test goes on to read it and
  // press its buttons.
  QMessageBox *alert = d.view.confirmationAlert();
  ASSERT_NE(alert, nullptr);
  apptest::screenshot(&d.view, "contacts-directory-telegram");
  apptest::screenshot(alert, "contacts-directory-delete-alert");
  EXPECT_EQ(alert->text(), "Delete chat and contact?");
  EXPECT_EQ(alert->informativeText(),
            "Remove <i>Eve</i> from your Telegram contacts and delete your copy of the "
            "conversation? This cannot be undone. The other person's copy is kept.");
  // Qt's internal name for the label holding the informative text. QMessageBox has no accessor for
  // that label, and its format decides whether "<i>Eve</i>" is shown as typed or in italics.
  auto *informative = alert->findChild<QLabel *>("qt_msgbox_informativelabel");
  ASSERT_NE(informative, nullptr);
  EXPECT_EQ(informative->textFormat(), Qt::PlainText);
  ASSERT_NE(alertButton(alert, "deleteButton"), nullptr);
  EXPECT_EQ(alertButton(alert, "deleteButton")->text(), "Delete Chat and Contact");
  alertButton(alert, "deleteButton")->click();
  EXPECT_TRUE(testsupport::waitUntil([&] { return !d.view.confirmationAlert(); }));

  // While it runs, the contact's item is disabled and another's is not.
  ASSERT_TRUE(d.telegram.session.deletingContactIDs().contains(11));
  menu.reset(d.view.makeRowMenu(rowIndex(d.view, "<i>Eve</i>")));
  EXPECT_FALSE(menu->actions()[0]->isEnabled());
  menu.reset(d.view.makeRowMenu(rowIndex(d.view, "Frank")));
  EXPECT_TRUE(menu->actions()[0]->isEnabled());

  // The deletion runs in two steps: the request to delete the history is sent after the contact's
  // removal has been answered. Each answer therefore waits for its request, and until the first
  // one contact 11 counts as being deleted.
  d.telegram.answer("removeContacts", {{"@type", "ok"}});
  ASSERT_TRUE(testsupport::waitUntil([&] { return d.telegram.sentCount("deleteChatHistory"); }));
  d.telegram.answer("deleteChatHistory", {{"@type", "ok"}});
  ASSERT_TRUE(testsupport::waitUntil([&] { return d.viewModel.chats().isEmpty(); }));
  // With a listed chat the contact's row goes along with the chat, though the test has not set the
  // contacts again.
  EXPECT_EQ(rowTitles(d.view), (QStringList{"# Telegram", "Frank"}));
  EXPECT_EQ(d.view.deletionErrorAlert(), nullptr);
}

// Without a listed chat the session finds the chat first; the pane has nothing to clear away.
TEST(ContactDirectory, DeletingAContactWithoutAListedChatStillDeletesBoth) {
  DirectoryOnScreen d;
  d.telegram.signIn();
  d.viewModel.setContacts({directoryContact(11, "Eve", "@eve")});
  d.view.confirmDeletion(d.viewModel.contacts().first());
  alertButton(d.view.confirmationAlert(), "deleteButton")->click();
  // With no chat known for the contact, the session asks for one first, already within the click.
  // The answer supplies the chat whose history is deleted after the contact is removed.
  ASSERT_EQ(d.telegram.lastSent("createPrivateChat").value("user_id").toInteger(), 11);
  d.telegram.answer("createPrivateChat", listedPrivateChat(11, "Eve"));
  ASSERT_TRUE(testsupport::waitUntil([&] { return d.telegram.sentCount("removeContacts"); }));
  d.telegram.answer("removeContacts", {{"@type", "ok"}});
  ASSERT_TRUE(testsupport::waitUntil([&] { return d.telegram.sentCount("deleteChatHistory"); }));
  d.telegram.answer("deleteChatHistory", {{"@type", "ok"}});
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return d.telegram.session.deletingContactIDs().isEmpty(); }));
  // The view model's lists are the root view's to update from the session.
  EXPECT_EQ(d.viewModel.contacts().size(), 1);
  EXPECT_EQ(d.view.deletionErrorAlert(), nullptr);
}

TEST(ContactDirectory, ADeletionBeforeSignInIsReportedUntilOK) {
  DirectoryOnScreen d;
  d.viewModel.setContacts({directoryContact(11, "Eve", "@eve")});
  d.view.confirmDeletion(d.viewModel.contacts().first());
  ASSERT_NE(d.view.confirmationAlert(), nullptr);
  alertButton(d.view.confirmationAlert(), "deleteButton")->click();

  // Without a sign-in the refusal comes within the click, so the error alert is there with no wait
  // and no request to answer.
  QMessageBox *error = d.view.deletionErrorAlert();
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(error->text(), "Deletion could not be completed");
  EXPECT_EQ(error->informativeText(), "Connect to Telegram before deleting a contact.");
  alertButton(error, "deletionFailedOK")->click();
  EXPECT_TRUE(testsupport::waitUntil([&] { return !d.view.deletionErrorAlert(); }));
  EXPECT_EQ(rowTitles(d.view), (QStringList{"# Telegram", "Eve"}));
}

TEST(ContactDirectory, CancelLeavesTheContactAlone) {
  DirectoryOnScreen d;
  d.telegram.signIn();
  d.viewModel.setContacts({directoryContact(11, "Eve", "@eve")});
  d.view.confirmDeletion(d.viewModel.contacts().first());
  alertButton(d.view.confirmationAlert(), "cancelButton")->click();
  EXPECT_TRUE(testsupport::waitUntil([&] { return !d.view.confirmationAlert(); }));
  EXPECT_TRUE(d.telegram.session.deletingContactIDs().isEmpty());
  // Both possible first requests are ruled out: removeContacts, which starts a deletion when the
  // chat is listed, and createPrivateChat, which starts it when, as here, it is not.
  EXPECT_EQ(d.telegram.sentCount("removeContacts"), 0);
  EXPECT_EQ(d.telegram.sentCount("createPrivateChat"), 0);
}

// ---- The Jabber roster on a real server ----

class ContactDirectoryJabber : public testsupport::ProsodySuite {};

TEST_F(ContactDirectoryJabber, RosterOrderSubtitlesAndOpeningAChat) {
  DirectoryOnScreen d;
  // The fixture's session has no transport, so this test connects one of its own and gives it a
  // second pane. The deletion passed to that pane still refers to the fixture's Jabber session,
  // which does not matter while nothing is deleted here.
  JabberSession jabber(
      *d.telegram.preferences,
      [authorities = server->caCertificates()]() -> std::unique_ptr<JabberTransport> {
        return std::make_unique<XMPPJabberTransport>(authorities);
      });
  ContactDirectoryView view(d.viewModel, d.telegram.session, jabber, *d.telegram.preferences,
                            d.deletion);
  view.show();

  const JabberTestAccount me = registerJabberTestAccount(*server, "me");
  const JabberTestAccount zoe = registerJabberTestAccount(*server, "zoe");
  const JabberTestAccount anna = registerJabberTestAccount(*server, "anna");
  const JabberTestAccount bob = registerJabberTestAccount(*server, "bob");
  jabber.connect(me.on(*server));
  ASSERT_TRUE(testsupport::waitUntil([&] { return jabber.rosterLoaded(); }, 10000))
      << jabber.state().failure.toStdString();

  // Zoe and Anna accept the request to see them; Anna then leaves, Bob never answers.
  const auto befriend = [&](const JabberTestAccount &peer, const QString &name,
                            QList<XmlElement> &received) {
    std::unique_ptr<XmppClientStream> stream =
        signInJabberPeer(*server, peer.user, peer.password, received);
    // Asking for the roster and then sending presence makes the peer an available resource, to
    // which the server delivers the subscription request awaited below.
    EXPECT_TRUE(stream->send(XmlElement::make("iq")
                                 .withAttribute("type", "get")
                                 .withAttribute("id", "roster")
                                 .withChild(XmlElement::make("query", "jabber:iq:roster"))));
    // Sent before anyone is subscribed. The server passes the peer's current presence on once the
    // request is approved, so the status text reaches the roster row then.
    EXPECT_TRUE(
        stream->send(XmlElement::make("presence")
                         .withChild(XmlElement::make("status").withText("<b>Out walking</b>"))));
    jabber.addContact(peer.address, name);
    EXPECT_TRUE(testsupport::waitUntil([&] { return jabber.lastAddedJID() == peer.address; }));
    // Clears the result so that the next contact added does not start with this one's outcome.
    jabber.clearAddOutcome();
    // The approval has to answer a request that has arrived; sent earlier, it would not belong to
    // any subscription.
    EXPECT_TRUE(testsupport::waitUntil([&] {
      return std::any_of(received.begin(), received.end(), [](const XmlElement &stanza) {
        return stanza.name == "presence" && stanza.attribute("type") == "subscribe";
      });
    }));
    EXPECT_TRUE(stream->send(XmlElement::make("presence")
                                 .withAttribute("to", me.address)
                                 .withAttribute("type", "subscribed")));
    // The caller has to keep the stream: the peer stays online as long as it exists.
    return stream;
  };
  // Declared before the streams and so destroyed after them, because stanzas are still appended to
  // these lists while the streams are open.
  QList<XmlElement> zoeReceived, annaReceived;
  std::unique_ptr<XmppClientStream> zoeStream = befriend(zoe, "Zoe", zoeReceived);
  std::unique_ptr<XmppClientStream> annaStream = befriend(anna, "Anna", annaReceived);
  jabber.addContact(bob.address, "bob");
  ASSERT_TRUE(testsupport::waitUntil(
      [&] {
        // Kept in a variable because the two row pointers lead into it. Both peers must be seen
        // online before Anna leaves; otherwise her being offline could simply be the state she
        // started in.
        const QList<ContactRow> rows = view.rows();
        const ContactRow *annaRow = rowTitled(rows, "Anna");
        const ContactRow *zoeRow = rowTitled(rows, "Zoe");
        return rowTitled(rows, "bob") && annaRow && annaRow->isOnline && zoeRow && zoeRow->isOnline;
      },
      10000));
  // Ends Anna's connection, which the server reports to her subscribers as her going offline.
  annaStream.reset();
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return !rowTitled(view.rows(), "Anna")->isOnline; }, 10000));

  // Presence comes before the alphabet: Zoe is online and leads, while an order by name alone
  // would begin with Anna.
  EXPECT_EQ(rowTitles(view), (QStringList{"# Jabber", "Zoe", "Anna", "bob"}));
  const QList<ContactRow> rows = view.rows();
  EXPECT_EQ(rowTitled(rows, "Zoe")->subtitle, "<b>Out walking</b>");
  EXPECT_EQ(rowTitled(rows, "bob")->subtitle, "Request sent · awaiting approval");
  // The initial is a capital although the name was saved as "bob".
  EXPECT_EQ(rowTitled(rows, "bob")->initials, "B");
  view.resize(360, 500);
  apptest::screenshot(&view, "contacts-directory-jabber");

  // A search that finds Jabber contacts only shows no Telegram heading.
  d.viewModel.setContacts({directoryContact(1, "Carl", "@carl")});
  // The account name in capitals checks that the search of the roster ignores case too. Carl does
  // not match, so his heading has to go with him.
  view.searchField()->setText(anna.user.toUpper());
  EXPECT_EQ(rowTitles(view), (QStringList{"# Jabber", "Anna"}));

  // Only what the row draws takes the click: not the space between the name and the logo.
  ASSERT_EQ(rowTitles(view), (QStringList{"# Jabber", "Anna"}));
  // The same call without a position opens a Telegram contact in the tests above; on a Jabber row
  // it lands on empty space and must open nothing.
  apptest::clickRow(view.list(), 1);
  EXPECT_EQ(jabber.newlyOpenedChatID(), std::nullopt);
  apptest::clickRow(view.list(), 1, 30); // the avatar
  ASSERT_TRUE(jabber.newlyOpenedChatID().has_value());
  EXPECT_TRUE(jabber.newlyOpenedChatID()->endsWith(":" + anna.address));
  // The Jabber chat is opened by its own session, so the view model's handler for Telegram
  // contacts must not have been called.
  EXPECT_TRUE(d.opened.isEmpty());
}

} // namespace
