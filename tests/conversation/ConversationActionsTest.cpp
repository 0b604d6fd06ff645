/*
 * Tests the conversation pane's delete, forward and save actions from the request to what comes
 * out of the handlers. Most tests show chats, let the pane settle, post an action naming a message
 * id, and then work the confirmation box, forward sheet or save panel that answers it. What gets
 * through is read from lists kept by the fixture, such as deletions, forwards, suggested names and
 * alerts, which grow over a whole test, so one final comparison also covers the earlier rounds.
 * Dialogs close asynchronously, so tests that go on after a dismissal usually wait for its
 * accessor to return null first. One test runs a real Telegram session to see a refusal travel
 * back to the pane.
 */
#include "ConversationPaneFixture.h"
#include "conversation/ConversationMessageActions.h"
#include "conversation/ForwardDestinationModel.h"
#include "conversation/ForwardMessageView.h"
#include "core/NotificationService.h"
#include "core/SoundManager.h"
#include "telegram/TelegramMessageSender.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>

namespace {

using panetest::chat;
using panetest::ConversationPaneTest;
using panetest::message;
using panetest::messages;

// Apart from the titles, only the form of these ids sets the two chats apart from the Telegram
// ones, whose ids in these tests are plain numbers.
constexpr auto actionsJabberID = "jabber:me@x.org:carol@x.org";
constexpr auto actionsIrcID = "irc:acct:#chan";

// Reads the sheet's model in row order, so comparing the result checks the order of the rows as
// well as which chats are offered.
QStringList destinationTitles(const ForwardMessageView &sheet) {
  QStringList titles;
  for (const Chat &each : sheet.destinations().destinations())
    titles << each.title;
  return titles;
}

// Both accessors ask the pane again at each call and give null when no dialog is open. Keep no
// pointer from them across a close: the next request is answered by a new dialog.
class ConversationActionsTest : public ConversationPaneTest {
protected:
  // The chats are picked for the search cases: Bob's preview holds markup and the word "see",
  // which no title has, and two Telegram titles contain a space. Ada is the source and has the
  // messages the actions name. An ASSERT that fails in here leaves only this helper, not the test
  // that called it.
  void showChats() {
    Chat bob = chat("200", "Bob");
    bob.preview = QStringLiteral("<b>see</b> you");
    bob.isMuted = true;
    show({chat("100", "Ada", messages(4)), bob, chat(actionsJabberID, "Carol"),
          chat(actionsIrcID, "#chan"), chat("300", "Bobby Tables"), chat("400", "Dora the Cat")},
         "100");
    ASSERT_TRUE(settle());
  }
  ForwardMessageView *sheet() const { return pane->messageActions().forwardSheet(); }
  QMessageBox *confirmation() const { return pane->messageActions().deleteConfirmation(); }
};

// Three rounds on the same message: the Cancel button, Escape, then the confirm button. The first
// two must also clear the remembered message, or a dismissed request would linger in the pane.
TEST_F(ConversationActionsTest, DeletingAsksFirstAndDeletesOnceOnlyWhenConfirmed) {
  showChats();
  ASSERT_TRUE(postAndWait(QStringLiteral("{action: 'delete', id: '3'}")));
  ASSERT_TRUE(confirmation());
  EXPECT_TRUE(confirmation()->isVisible());
  EXPECT_EQ(confirmation()->windowModality(), Qt::WindowModal);
  EXPECT_EQ(confirmation()->text(), "Delete this message?");
  EXPECT_EQ(confirmation()->informativeText(), "This will delete the message from Telegram.");
  EXPECT_EQ(pane->messageActions().messageToDelete()->id, "3");
  QTest::mouseClick(confirmation()->findChild<QPushButton *>("deleteCancelButton"), Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return !confirmation(); }));
  EXPECT_FALSE(pane->messageActions().messageToDelete());
  EXPECT_TRUE(deletions.isEmpty());

  ASSERT_TRUE(postAndWait(QStringLiteral("{action: 'delete', id: '3'}")));
  ASSERT_TRUE(confirmation());
  // Escape goes to the box itself and has to count as a cancel, not as the default answer.
  QTest::keyClick(confirmation(), Qt::Key_Escape);
  ASSERT_TRUE(testsupport::waitUntil([&] { return !confirmation(); }));
  EXPECT_FALSE(pane->messageActions().messageToDelete());
  EXPECT_TRUE(deletions.isEmpty());

  ASSERT_TRUE(postAndWait(QStringLiteral("{action: 'delete', id: '3'}")));
  ASSERT_TRUE(confirmation());
  QTest::mouseClick(confirmation()->findChild<QPushButton *>("deleteConfirmButton"),
                    Qt::LeftButton);
  ASSERT_TRUE(testsupport::waitUntil([&] { return !confirmation(); }));
  // Entries read message@chat. The list was never emptied, so a single entry shows both that the
  // dismissed rounds deleted nothing and that confirming deleted once.
  EXPECT_EQ(deletions, QStringList{"3@100"});
}

// Calls the actions directly instead of posting them, so the refusal has to come from behind the
// page, whatever the page offers. requestDelete is given no chat id, which is why the chat is
// selected first.
TEST_F(ConversationActionsTest, JabberAndIrcChatsNeitherConfirmNorForward) {
  showChats();
  for (const char *id : {actionsJabberID, actionsIrcID}) {
    SCOPED_TRACE(id);
    viewModel.setSelectedChatID(QString::fromLatin1(id));
    pane->messageActions().requestDelete(message("1", "hi"));
    pane->messageActions().requestForward(message("1", "hi"), QString::fromLatin1(id));
    EXPECT_FALSE(confirmation());
    EXPECT_FALSE(sheet());
    EXPECT_FALSE(pane->messageActions().forwardRequest());
  }
}

// The sheet offers the Telegram chats other than the source in list order, narrowed by title,
// follows the chat list, forwards once and always ends the request when it closes.
TEST_F(ConversationActionsTest, TheForwardSheetOffersTelegramChatsAndForwardsOnce) {
  showChats();
  ASSERT_TRUE(postAndWait(QStringLiteral("{action: 'forward', id: '2'}")));
  ASSERT_TRUE(sheet());
  EXPECT_EQ(sheet()->windowModality(), Qt::WindowModal);
  EXPECT_EQ(sheet()->size(), QSize(480, 540));
  EXPECT_EQ(pane->messageActions().forwardRequest()->sourceChatID, "100");
  EXPECT_EQ(pane->messageActions().forwardRequest()->message.id, "2");
  // Ada is missing as the source, Carol and #chan because they are not Telegram chats.
  EXPECT_EQ(destinationTitles(*sheet()), (QStringList{"Bob", "Bobby Tables", "Dora the Cat"}));
  // Focus may arrive only after the window has been activated, so it is waited for rather than
  // read at once.
  ASSERT_TRUE(testsupport::waitUntil([&] { return sheet()->searchField()->hasFocus(); }));
  EXPECT_EQ(sheet()->searchField()->placeholderText(), "Search chats");
  // Titles and previews are painted as written, never read as markup.
  EXPECT_EQ(sheet()->destinations().index(0).data(ForwardDestinationModel::previewRole),
            "<b>see</b> you");

  // The cases in turn: case is ignored; a lone space is searched for as typed, not trimmed away,
  // so "Bob" drops out; "see" stands only in Bob's preview, which is not searched; "carol" names a
  // chat that is not offered and must not surface through the search; an empty text brings all the
  // destinations back.
  const std::pair<const char *, QStringList> filters[] = {
      {"bOB", {"Bob", "Bobby Tables"}},
      {" ", {"Bobby Tables", "Dora the Cat"}},
      {"see", {}},
      {"carol", {}},
      {"", {"Bob", "Bobby Tables", "Dora the Cat"}},
  };
  for (const auto &[typed, expected] : filters) {
    SCOPED_TRACE(typed);
    // Clears the text of the round before, since keyClicks adds to what is there. For the empty
    // case no key is typed at all, so this call alone has to restore the list.
    sheet()->searchField()->clear();
    QTest::keyClicks(sheet()->searchField(), QString::fromUtf8(typed));
    EXPECT_EQ(destinationTitles(*sheet()), expected);
  }
  // Return in the search field neither forwards nor closes.
  QTest::keyClick(sheet()->searchField(), Qt::Key_Return);
  EXPECT_TRUE(sheet() && sheet()->isVisible());

  // The search is empty at this point, so the rows follow the new list: Eve becomes row 0 and Bob
  // row 1, the row clicked below.
  viewModel.replaceChats({chat("100", "Ada", messages(4)), chat("500", "Eve"), chat("200", "Bob")});
  EXPECT_EQ(destinationTitles(*sheet()), (QStringList{"Eve", "Bob"}));

  QListView *list = sheet()->destinationList();
  // visualRect gives viewport coordinates, so the click has to go to the viewport and not to the
  // list widget.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualRect(list->model()->index(1, 0)).center());
  ASSERT_TRUE(testsupport::waitUntil([&] { return !sheet(); }));
  // Entries read message:source>target, here message 2 from Ada's chat to Bob's.
  EXPECT_EQ(forwards, QStringList{"2:100>200"});
  EXPECT_FALSE(pane->messageActions().forwardRequest());

  // A new sheet starts from an empty, focused search; Cancel and Escape forward nothing.
  for (const bool byEscape : {false, true}) {
    ASSERT_TRUE(postAndWait(QStringLiteral("{action: 'forward', id: '3'}")));
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->searchField()->text(), "");
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet()->searchField()->hasFocus(); }));
    if (byEscape)
      QTest::keyClick(sheet()->searchField(), Qt::Key_Escape);
    else
      QTest::mouseClick(sheet()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !sheet(); }));
    EXPECT_FALSE(pane->messageActions().forwardRequest());
  }
  EXPECT_EQ(forwards.size(), 1);

  // Without a forward handler (before the start-up connects one) a row only closes the sheet.
  viewModel.liveForwardHandler = nullptr;
  ASSERT_TRUE(postAndWait(QStringLiteral("{action: 'forward', id: '3'}")));
  ASSERT_TRUE(sheet());
  // Picks row 0 without a mouse click. The sheet must still close, and the count below must stay
  // at the one forward made earlier.
  sheet()->forwardTo(0);
  ASSERT_TRUE(testsupport::waitUntil([&] { return !sheet(); }));
  EXPECT_EQ(forwards.size(), 1);
}

// Chosen with the arrow keys far down a long list, the destination stays chosen while the chat
// list changes under the sheet (a preview, a new chat above it), and Return forwards to it; when
// the chosen chat goes away nothing stays chosen.
TEST_F(ConversationActionsTest, TheChosenDestinationFollowsItsChatAcrossUpdates) {
  // Ada sits at index 0 and "Chat n" at index n with id 1000 + n. The sheet leaves Ada out, so row
  // r shows chats[r + 1].
  QList<Chat> chats{chat("100", "Ada", messages(4))};
  for (int n = 1; n <= 200; ++n)
    chats << chat(QString::number(1000 + n), QStringLiteral("Chat %1").arg(n));
  show(chats, "100");
  ASSERT_TRUE(settle());
  ASSERT_TRUE(postAndWait(QStringLiteral("{action: 'forward', id: '2'}")));
  ASSERT_TRUE(sheet());
  QListView *list = sheet()->destinationList();
  list->setFocus();
  // Home fixes the start at row 0, so 99 steps down end on row 99, which is chats[100] with id
  // 1100.
  QTest::keyClick(list, Qt::Key_Home);
  for (int step = 0; step < 99; ++step)
    QTest::keyClick(list, Qt::Key_Down);
  ASSERT_EQ(list->currentIndex().row(), 99);

  // Changes the chosen chat itself, so its row is updated while it is the current one.
  chats[100].preview = QStringLiteral("a new preview");
  viewModel.replaceChats(chats);
  EXPECT_EQ(list->currentIndex().data(ForwardDestinationModel::chatIDRole), "1100");
  // Index 1 is the first row of the sheet, so every destination moves down by one and the chosen
  // chat goes from row 99 to row 100.
  chats.insert(1, chat("999", "Newcomer"));
  viewModel.replaceChats(chats);
  EXPECT_EQ(list->currentIndex().data(ForwardDestinationModel::chatIDRole), "1100");
  EXPECT_EQ(list->currentIndex().row(), 100);

  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_TRUE(testsupport::waitUntil([&] { return !sheet(); }));
  EXPECT_EQ(forwards, QStringList{"2:100>1100"});

  ASSERT_TRUE(postAndWait(QStringLiteral("{action: 'forward', id: '3'}")));
  ASSERT_TRUE(sheet());
  // This is a new sheet with a list of its own; the earlier pointer belonged to the one that
  // closed.
  list = sheet()->destinationList();
  list->setCurrentIndex(list->model()->index(5, 0));
  // The id is copied out before the update, because afterwards the current index no longer leads
  // to that chat.
  const QString chosen = list->currentIndex().data(ForwardDestinationModel::chatIDRole).toString();
  chats.removeIf([&](const Chat &each) { return each.id == chosen; });
  viewModel.replaceChats(chats);
  EXPECT_FALSE(list->currentIndex().isValid());
}

// Each destination row shows the chat's avatar: its blue disc left of the title.
TEST_F(ConversationActionsTest, TheForwardSheetRowsShowTheChatsAvatars) {
  showChats();
  ASSERT_TRUE(postAndWait(QStringLiteral("{action: 'forward', id: '2'}")));
  ASSERT_TRUE(sheet());
  QListView *list = sheet()->destinationList();
  const QRect row = list->visualRect(list->model()->index(0, 0));
  const QImage shown = list->viewport()->grab().toImage();
  // Inside the disc, clear of the initial in its middle.
  const QColor disc = shown.pixelColor(
      row.left() + ForwardDestinationDelegate::horizontalPadding + 8, row.center().y());
  // Asks for a clear margin of blue over red instead of an exact colour, so a plain white, grey or
  // black background fails and a small change of shade does not.
  EXPECT_GT(disc.blue(), disc.red() + 60) << disc.name().toStdString();
  QTest::mouseClick(sheet()->cancelButton(), Qt::LeftButton);
}

// The real TDLib, offline and not signed in, refuses the forward: its sentence becomes the
// pane's messaging error instead of passing for success. A forward with ids the session cannot
// read sends nothing and says nothing.
TEST_F(ConversationActionsTest, AForwardTelegramRefusesShowsTheSessionsError) {
  // Declared first and so destroyed last, after the two services. The session belongs to the
  // fixture and is given pointers to those locals, so it is shut down at the end of the body while
  // they still exist.
  testsupport::TempDataHome home;
  SoundManager sounds{*preferences, [](const QString &) {}};
  NotificationService notifications;
  session.setAlertServices(&sounds, &notifications);
  session.setDatabaseKeySource([] {
    return TelegramDatabaseKeyResult{QString::fromLatin1(QByteArray(32, 'k').toBase64()), {}};
  });
  session.setReceiveInterval(10);
  session.start(94575, QStringLiteral("0123456789abcdef0123456789abcdef"));
  // Reaching the phone number step means TDLib is running but has no account, the state in which
  // it refuses a forward.
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return session.step() == TelegramSession::Step::phoneNumber(); }, 30000));
  // As the start-up installs it.
  viewModel.liveForwardHandler = [this](const QString &messageID, const QString &source,
                                        const QString &target) {
    session.messageSender().forwardMessage(messageID, source, target);
  };
  // Records the value at each change, a cleared error included, so the comparison below would also
  // catch an extra or a reset message.
  QList<std::optional<QString>> errors;
  QObject::connect(&viewModel, &ChatViewModel::messagingErrorChanged,
                   [&] { errors << viewModel.messagingError(); });

  Chat ada = chat("100", "Ada", messages(2));
  // This id cannot be read as a number. It is forwarded first, so an error it raised would show up
  // as an additional entry in the list.
  ada.messages << message("not-a-number", "odd id");
  show({ada, chat("200", "Bob")}, "100");
  ASSERT_TRUE(settle());
  ASSERT_TRUE(postAndWait(QStringLiteral("{action: 'forward', id: 'not-a-number'}")));
  ASSERT_TRUE(sheet());
  sheet()->forwardTo(0);
  ASSERT_TRUE(postAndWait(QStringLiteral("{action: 'forward', id: '2'}")));
  sheet()->forwardTo(0);
  ASSERT_TRUE(testsupport::waitUntil([&] { return !errors.isEmpty(); }, 30000));
  ASSERT_TRUE(session.forwardError());
  EXPECT_FALSE(session.forwardError()->isEmpty());
  // Exactly one entry for two forwards: the unreadable id added none, and the refused one was
  // reported once.
  EXPECT_EQ(errors, (QList<std::optional<QString>>{session.forwardError()}));
  // The refusal stays in the forward error and must not spill into the session's general one.
  EXPECT_FALSE(session.errorMessage());
  // Brings the labels up to date now instead of waiting for the pane's own refresh. isVisibleTo
  // asks whether the label would show within the pane, whether or not the pane itself is on
  // screen.
  pane->refreshNow();
  EXPECT_TRUE(pane->errorLabel().isVisibleTo(pane.get()));
  EXPECT_EQ(pane->errorLabel().text(), *session.forwardError());
  session.shutDown();
}

// The name also becomes the suffix of the test's name, so it may hold only letters, digits and
// underscores, and must differ from case to case.
struct SaveNameCase {
  const char *name;
  std::optional<QString> documentName;
  const char *suggested;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SaveNameCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const SaveNameCase &c, std::ostream *out) {
  *out << c.name;
}

class ConversationSaveName : public ConversationPaneTest,
                             public testing::WithParamInterface<SaveNameCase> {};

// The sender names the document: the save panel is offered a plain base name only.
TEST_P(ConversationSaveName, TheSavePanelIsOfferedAPlainBaseName) {
  Message document = message("7", "a file");
  document.documentName = GetParam().documentName;
  show({chat("100", "Ada", {document})}, "100");
  ASSERT_TRUE(settle());
  ASSERT_TRUE(postAndWait(QStringLiteral("{action: 'saveDocument', id: '7'}")));
  EXPECT_EQ(suggestedNames, QStringList{QString::fromUtf8(GetParam().suggested)});
  EXPECT_FALSE(pane->documentSaver().status());
}

// Only what follows the last slash counts: "../../.ssh/id_rsa" gives "id_rsa", "notes/" leaves
// nothing, and "a/.." leaves "..", which names a folder; the last two fall back to "Document". In
// the final case the bell, the line feed and the right-to-left override (U+202E) are dropped,
// which joins the rest to "invoice.pdf".
INSTANTIATE_TEST_SUITE_P(
    Names, ConversationSaveName,
    testing::Values(SaveNameCase{"plain", QStringLiteral("report.pdf"), "report.pdf"},
                    SaveNameCase{"none", std::nullopt, "Document"},
                    SaveNameCase{"empty", QStringLiteral(""), "Document"},
                    SaveNameCase{"dot", QStringLiteral("."), "Document"},
                    SaveNameCase{"dot_dot", QStringLiteral(".."), "Document"},
                    SaveNameCase{"climbing_path", QStringLiteral("../../.ssh/id_rsa"), "id_rsa"},
                    SaveNameCase{"folder_only", QStringLiteral("notes/"), "Document"},
                    SaveNameCase{"ends_in_dot_dot", QStringLiteral("a/.."), "Document"},
                    SaveNameCase{"control_characters", QStringLiteral("in\u0007voice\n.pdf\u202e"),
                                 "invoice.pdf"}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// Saving goes through the Telegram session: a file on disk is copied into place, an unknown
// document is reported in the status line and an alert.
TEST_F(ConversationPaneTest, SavingADocumentReportsItsProgressAndFailure) {
  QTemporaryDir folder;
  const QString source = folder.filePath("source.pdf");
  QFile file(source);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("%PDF-1.4 content");
  // Closing flushes the buffered bytes, so the copy made later finds the whole content on disk.
  file.close();
  Message onDisk = message("7", "on disk");
  onDisk.documentName = QStringLiteral("report.pdf");
  onDisk.documentPath = source;
  // Has a name but no path, so there is no local file to copy. The markup in the name goes with
  // the plain text check on the status label.
  Message unknown = message("8", "gone");
  unknown.documentName = QStringLiteral("<b>old</b>.pdf");
  show({chat("100", "Ada", {onDisk, unknown})}, "100");
  ASSERT_TRUE(settle());

  saveDestination = folder.filePath("saved.pdf");
  QStringList statuses;
  QObject::connect(&pane->documentSaver(), &DocumentSaver::statusChanged,
                   [&] { statuses << pane->documentSaver().status().value_or("none"); });
  ASSERT_TRUE(postAndWait(QStringLiteral("{action: 'saveDocument', id: '7'}")));
  // The copy may outlast the posted action, so the file is opened only once the saver is idle
  // again.
  ASSERT_TRUE(testsupport::waitUntil([&] { return !pane->documentSaver().isBusy(); }));
  QFile saved(*saveDestination);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), "%PDF-1.4 content");
  // The sentences name the file chosen in the panel, saved.pdf, not the sender's report.pdf.
  // "none" stands for the status being cleared at the end.
  EXPECT_EQ(statuses, (QStringList{"Downloading saved.pdf…", "Saving saved.pdf…", "none"}));

  const QString sentence = QStringLiteral(
      "This attachment is no longer available. Reopen the conversation and try again.");
  saveDestination = folder.filePath("<i>old</i>.pdf");
  ASSERT_TRUE(postAndWait(QStringLiteral("{action: 'saveDocument', id: '8'}")));
  ASSERT_TRUE(testsupport::waitUntil([&] { return !alerts.isEmpty(); }));
  EXPECT_EQ(alerts, QStringList{"Could not save attachment: " + sentence});
  pane->refreshNow();
  EXPECT_TRUE(pane->statusLabel().isVisibleTo(pane.get()));
  EXPECT_EQ(pane->statusLabel().text(), "Could not save attachment: " + sentence);
  EXPECT_EQ(pane->statusLabel().textFormat(), Qt::PlainText);

  // Cancelling the save panel saves nothing and says nothing more.
  saveDestination.reset();
  // Drops what the two earlier saves recorded. Message 7 was saved without trouble before, so an
  // empty list now can only come from the cancelled panel.
  statuses.clear();
  ASSERT_TRUE(postAndWait(QStringLiteral("{action: 'saveDocument', id: '7'}")));
  EXPECT_TRUE(statuses.isEmpty());
  EXPECT_FALSE(pane->documentSaver().isBusy());
}

} // namespace
