/*
 * Drives the new-conversation sheet with clicks and keys and checks both ends: the requests that
 * leave the scripted Telegram session, and the text, focus, enabled state and size of the sheet.
 * Requests stay unanswered until a test calls answer, so the busy state between a click and its
 * reply can be examined at leisure. Replies take effect through the event loop, which is why
 * waitUntil stands before the checks that depend on them. The contacts and username modes come
 * first, then closing and reopening, then the add-contact form. A hook at the end picks the
 * display platform and must run before the application object exists.
 */
#include "app/NewConversationView.h"
#include "AppDesktop.h"
#include "AppTestSupport.h"
#include "ScriptedTelegram.h"
#include "app/AddContactForm.h"
#include "app/CharacterPalette.h"
#include "app/ContactRowModel.h"
#include "support/MainThreadTurns.h"
#include "support/XcbPlatform.h"
#include "telegram/TelegramContacts.h"
#include "transcript/TranscriptRendering.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

// The new-conversation sheet and its add-contact form on a Telegram session over the scripted
// TDLib: what the user types reaches the session as typed, and the sheet shows what the session
// answers.
namespace {

using Mode = NewConversationView::Mode;

// Member order matters: destruction runs backwards, so the spy goes first, then the sheet, then
// its parent widget, and last the session that the sheet was built on. With the host destroyed
// first, it would delete its child sheet and the unique_ptr would delete it again.
struct SheetOnScreen {
  ScriptedTelegram telegram;
  QWidget host;
  std::unique_ptr<NewConversationView> sheet;
  std::unique_ptr<QSignalSpy> finished;

  // Passing false for signedIn leaves the session unconnected, which is how the tests reach its
  // refusals.
  explicit SheetOnScreen(Mode mode, bool signedIn = true) {
    if (signedIn)
      telegram.signIn();
    host.resize(900, 700);
    host.show();
    open(mode);
  }
  // May be called again to replace the sheet on the same session. The spy is made before the sheet
  // opens, so an early finish is counted, and each new sheet gets a spy that starts at zero.
  void open(Mode mode) {
    sheet = std::make_unique<NewConversationView>(telegram.session, mode, &host);
    finished = std::make_unique<QSignalSpy>(sheet.get(), &QDialog::finished);
    sheet->open();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
  }
  TelegramSession &session() { return telegram.session; }
  AddContactForm &form() { return *sheet->addContactForm(); }
  void type(QLineEdit *field, const QString &text) {
    field->setFocus();
    QTest::keyClicks(field, text);
  }
  // Wants exactly one finished signal besides the hidden sheet, so a sheet that finished twice
  // would not count as closed.
  bool closed() const { return !sheet->isVisible() && finished->count() == 1; }
};

// Each user covers one case: Alice has a public username, Bob has none but is online, Carol has no
// last name and is findable as "mali_c", and Dan's names carry markup that must come out
// unchanged. Tests rely on the ids, such as 11 for Alice.
const QList<QJsonObject> &sheetRoster() {
  static const QList<QJsonObject> roster{
      ScriptedTelegram::user(11, "Alice", "Liddell", "wonder"),
      ScriptedTelegram::user(12, "Bob", "Stone", QString(), true),
      ScriptedTelegram::user(13, "Carol", "", "mali_c"),
      ScriptedTelegram::user(14, "<b>Dan</b>", "&Co", QString()),
  };
  return roster;
}

// Titles in the model's row order, so a comparison with a list checks the sorting as well as the
// filtering.
QStringList shownNames(const NewConversationView &sheet) {
  QStringList names;
  for (const ContactRow &row : sheet.contactModel()->rows())
    names << row.title;
  return names;
}

// ---- How each opener finds the sheet ----

struct OpeningCase {
  const char *name;
  Mode mode;
  const char *title;
  bool picker;
  const char *focused;
  int height;
};

// GoogleTest finds this by argument lookup and prints the case's name in failures instead of the
// struct's raw bytes.
void PrintTo(const OpeningCase &c, std::ostream *out) {
  *out << c.name;
}

class NewConversationOpening : public testing::TestWithParam<OpeningCase> {};

// The leftover error and the request count are both set up before the sheet is built. That way the
// test can tell that opening the sheet clears the error, and that exactly one roster request was
// added to whatever signing in had sent.
TEST_P(NewConversationOpening, TitlePickerFocusAndAFreshRosterRequest) {
  const OpeningCase &c = GetParam();
  ScriptedTelegram telegram;
  telegram.signIn();
  telegram.session.setConversationError(QStringLiteral("left by an earlier sheet"));
  const int rosterRequests = telegram.sentCount("getContacts");
  QWidget host;
  host.show();
  NewConversationView sheet(telegram.session, c.mode, &host);
  sheet.open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));

  EXPECT_EQ(sheet.titleLabel()->text(), c.title);
  EXPECT_EQ(apptest::shown(sheet.modePicker()), c.picker);
  EXPECT_EQ(sheet.modePicker()->accessibleName(), "Start a conversation");
  ASSERT_NE(sheet.focusWidget(), nullptr);
  EXPECT_EQ(sheet.focusWidget()->objectName(), c.focused);
  EXPECT_EQ(telegram.session.conversationError(), std::nullopt);
  EXPECT_FALSE(apptest::shown(sheet.errorBox()));
  EXPECT_TRUE(testsupport::waitUntil(
      [&] { return telegram.sentCount("getContacts") == rosterRequests + 1; }));
  // These are the heights with neither an error nor a busy row showing. The add form's 450 is the
  // base for the larger sizes checked further down.
  EXPECT_EQ(sheet.size(), QSize(440, c.height));
}

// The last argument makes the case name part of the test name, so the names must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Openers, NewConversationOpening,
                         testing::Values(OpeningCase{"FromTheChatList", Mode::contacts, "New Chat",
                                                     true, "searchField", 520},
                                         OpeningCase{"FromTheContactsDirectory", Mode::add,
                                                     "Add Contact", false, "firstNameField", 450}),
                         [](const testing::TestParamInfo<OpeningCase> &opening) {
                           return opening.param.name;
                         });

// ---- Mode "contacts" ----

TEST(NewConversationContacts, SearchIsTrimmedAndIgnoresLetterCase) {
  SheetOnScreen s(Mode::contacts);
  s.telegram.answerRoster(sheetRoster());
  ASSERT_TRUE(testsupport::waitUntil([&] { return s.sheet->shownContactCount() == 4; }));
  // The session keeps the roster by name; outside text is kept as its characters.
  EXPECT_EQ(shownNames(*s.sheet),
            (QStringList{"<b>Dan</b> &Co", "Alice Liddell", "Bob Stone", "Carol"}));
  // Row 2, counted from 0, is Bob in name order. Being online takes the subtitle; Carol in row 3
  // is offline and shows her username instead.
  EXPECT_EQ(s.sheet->contactModel()->rows()[2].subtitle, "Online");
  EXPECT_TRUE(s.sheet->contactModel()->rows()[2].subtitleIsOnline);
  EXPECT_EQ(s.sheet->contactModel()->rows()[3].subtitle, "@mali_c");
  apptest::screenshot(s.sheet.get(), "new-conversation-contacts");

  // The text is trimmed and then matched anywhere in the name or username: " ALI " becomes "ALI",
  // which is found in "Alice" and inside "mali_c". Bob matches "contact" although his row says
  // "Online", so the search does not depend on the subtitle being shown.
  const struct {
    QString search;
    QStringList names;
  } searches[] = {
      {"   ", {"<b>Dan</b> &Co", "Alice Liddell", "Bob Stone", "Carol"}},
      {" ALI ", {"Alice Liddell", "Carol"}}, // "Carol" by her username
      {"@won", {"Alice Liddell"}},
      {"contact", {"<b>Dan</b> &Co", "Bob Stone"}}, // no public username: "Telegram contact"
      {"zzz", {}},
  };
  for (const auto &search : searches) {
    s.sheet->searchField()->setText(search.search);
    EXPECT_EQ(shownNames(*s.sheet), search.names) << search.search.toStdString();
    // The empty label must be visible exactly when no row is left, so both directions are checked
    // for each search.
    EXPECT_EQ(apptest::shown(s.sheet->emptyLabel()), search.names.isEmpty());
  }
  EXPECT_EQ(s.sheet->emptyLabel()->text(), "No matching contacts.");

  // Return in the search field presses nothing.
  s.sheet->searchField()->setText("Alice");
  // The search leaves one match here, so a Return that opened the first row would be noticed. The
  // sum covers the three requests by which a conversation could start.
  QTest::keyClick(s.sheet->searchField(), Qt::Key_Return);
  EXPECT_TRUE(s.sheet->isVisible());
  EXPECT_FALSE(s.session().creatingConversation());
  EXPECT_EQ(s.telegram.sentCount("createPrivateChat") + s.telegram.sentCount("importContacts") +
                s.telegram.sentCount("searchPublicChat"),
            0);
}

// The roster request is never answered, so the session has no contacts. The text for an empty
// roster must win over "No matching contacts.", which would suggest that another search could
// help.
TEST(NewConversationContacts, AnEmptyRosterSaysSoWhateverTheSearch) {
  SheetOnScreen s(Mode::contacts);
  s.sheet->searchField()->setText("x");
  EXPECT_TRUE(apptest::shown(s.sheet->emptyLabel()));
  EXPECT_EQ(s.sheet->emptyLabel()->text(),
            "No contacts yet. Add a contact or enter a Telegram username.");
}

TEST(NewConversationContacts, ARowOpensItsChatWhileTheRestWaitsThenTheSheetCloses) {
  SheetOnScreen s(Mode::contacts);
  s.telegram.answerRoster(sheetRoster());
  ASSERT_TRUE(testsupport::waitUntil([&] { return s.sheet->shownContactCount() == 4; }));
  const int refreshes = s.telegram.sentCount("getContacts");

  // Dan sorts first, so row 1 is Alice, whose id is 11. The request stays unanswered until the end
  // of the test, which holds the sheet in its busy state for the checks that follow.
  apptest::clickRow(s.sheet->contactList(), 1);
  ASSERT_TRUE(s.session().creatingConversation());
  EXPECT_EQ(s.telegram.lastSent("createPrivateChat").value("user_id").toInteger(), 11);
  EXPECT_TRUE(apptest::shown(s.sheet->busyRow()));
  EXPECT_EQ(s.sheet->busyLabel()->text(), "Opening chat…");
  EXPECT_FALSE(s.sheet->contactList()->isEnabled());
  EXPECT_FALSE(s.sheet->refreshButton()->isEnabled());
  EXPECT_FALSE(s.sheet->modePicker()->isEnabled());
  EXPECT_TRUE(s.sheet->searchField()->isEnabled());
  EXPECT_TRUE(s.sheet->closeButton()->isEnabled());
  // Both a disabled button and a second row are tried while the chat is opening. The unchanged
  // counts show that neither leads to another request.
  s.sheet->refreshButton()->click();
  apptest::clickRow(s.sheet->contactList(), 2);
  EXPECT_EQ(s.telegram.sentCount("getContacts"), refreshes);
  EXPECT_EQ(s.telegram.sentCount("createPrivateChat"), 1);
  // In this mode the busy row fits into the normal 520 height, unlike in the add form, which grows
  // for it.
  EXPECT_EQ(s.sheet->size(), QSize(440, 520));

  s.telegram.answer("createPrivateChat", ScriptedTelegram::privateChat(11, "Alice Liddell"));
  ASSERT_TRUE(testsupport::waitUntil([&] { return s.closed(); }));
  EXPECT_EQ(s.session().newlyOpenedChatID(), "11");
}

// Without a sign-in there is no roster to answer, so the contact is put into the session directly.
// The refusal then has to come from the click on the row, and the sheet stays open to show it.
TEST(NewConversationContacts, ARowClickedBeforeSignInShowsTheSessionsRefusal) {
  SheetOnScreen s(Mode::contacts, false);
  s.session().setContacts({ContactChoice{5, "Eve", "@eve", "E", std::nullopt, false}});
  apptest::clickRow(s.sheet->contactList(), 0);
  EXPECT_TRUE(apptest::shown(s.sheet->errorBox()));
  EXPECT_EQ(s.sheet->errorBox()->toPlainText(), TelegramContacts::notConnectedText);
  EXPECT_TRUE(s.sheet->isVisible());
}

// ---- Mode "username" ----

TEST(NewConversationUsername, OpenChatNeedsNonBlankTextAndPassesItAsTyped) {
  SheetOnScreen s(Mode::contacts);
  s.sheet->segment(Mode::username)->click();
  EXPECT_EQ(s.sheet->mode(), Mode::username);
  EXPECT_EQ(s.sheet->focusWidget(), s.sheet->usernameField());
  EXPECT_EQ(s.sheet->titleLabel()->text(), "New Chat");

  // Blank text must be stopped on both paths, the button and the Return key, since Return could
  // otherwise get past a disabled button.
  s.type(s.sheet->usernameField(), "   ");
  EXPECT_FALSE(s.sheet->openChatButton()->isEnabled());
  QTest::keyClick(s.sheet->usernameField(), Qt::Key_Return);
  EXPECT_EQ(s.telegram.sentCount("searchPublicChat"), 0);

  // A lone @ sign enables it; the session answers with its sentence.
  s.sheet->usernameField()->clear();
  s.type(s.sheet->usernameField(), "@");
  EXPECT_TRUE(s.sheet->openChatButton()->isEnabled());
  QTest::keyClick(s.sheet->usernameField(), Qt::Key_Return);
  EXPECT_EQ(s.sheet->errorBox()->toPlainText(), TelegramContacts::invalidUsernameText);

  // Switching modes clears the error; coming back does not bring it back.
  s.sheet->segment(Mode::contacts)->click();
  EXPECT_FALSE(apptest::shown(s.sheet->errorBox()));
  EXPECT_EQ(s.sheet->focusWidget(), s.sheet->searchField());
  s.sheet->segment(Mode::username)->click();
  EXPECT_FALSE(apptest::shown(s.sheet->errorBox()));
  // Switching modes drops the error but keeps the typed text.
  EXPECT_EQ(s.sheet->usernameField()->text(), "@");

  s.sheet->usernameField()->clear();
  // The sheet passes the text on untouched and the session cleans it: " @Some_Name " goes out as
  // "Some_Name", without spaces or the @ sign and with its letter case kept. The field itself
  // still holds the original text after the refusal.
  s.type(s.sheet->usernameField(), " @Some_Name ");
  s.sheet->openChatButton()->click();
  EXPECT_EQ(s.telegram.lastSent("searchPublicChat").value("username").toString(), "Some_Name");
  EXPECT_FALSE(s.sheet->usernameField()->isEnabled());
  EXPECT_FALSE(s.sheet->openChatButton()->isEnabled());

  // Telegram's refusal, markup and all, is shown as its characters.
  s.telegram.answer(
      "searchPublicChat",
      {{"@type", "error"}, {"code", 400}, {"message", "<i>USERNAME_NOT_OCCUPIED</i>"}});
  ASSERT_TRUE(testsupport::waitUntil([&] { return apptest::shown(s.sheet->errorBox()); }));
  // Had the box read the message as rich text, its plain text would lack the <i> tags, so this
  // comparison shows that nothing was interpreted.
  EXPECT_EQ(s.sheet->errorBox()->toPlainText(), "<i>USERNAME_NOT_OCCUPIED</i>");
  apptest::screenshot(s.sheet.get(), "new-conversation-username-error");
  EXPECT_EQ(s.sheet->usernameField()->text(), " @Some_Name ");
  EXPECT_TRUE(s.sheet->isVisible());
}

// Closing must also end the request in the session. Otherwise the session would go on reporting
// that a conversation is being created after the sheet is gone.
TEST(NewConversationSheet, EscapeWhilePendingClosesAndCancelsTheRequest) {
  SheetOnScreen s(Mode::username);
  s.type(s.sheet->usernameField(), "someone");
  s.sheet->openChatButton()->click();
  ASSERT_TRUE(s.session().creatingConversation());

  QTest::keyClick(s.sheet.get(), Qt::Key_Escape);
  EXPECT_TRUE(s.closed());
  EXPECT_FALSE(s.session().creatingConversation());
  EXPECT_EQ(s.session().conversationError(), std::nullopt);
  // A late answer to the forgotten request changes nothing.
  s.telegram.answer("searchPublicChat", ScriptedTelegram::privateChat(21, "Someone"));
  // There is no condition to wait for when nothing should happen, so the event loop simply runs
  // for a moment to let the late answer arrive.
  QTest::qWait(50);
  EXPECT_EQ(s.session().newlyOpenedChatID(), std::nullopt);
}

// The sheet reacts to a change of the opened chat while it is on screen, not to the value it
// finds. "99" is already there when the second sheet opens and does nothing, clearing it does
// nothing either, and setting "99" again closes the sheet, although it is the same id as before.
TEST(NewConversationSheet, AnOpenedChatLeftFromBeforeDoesNotCloseANewSheet) {
  SheetOnScreen s(Mode::username);
  s.session().setNewlyOpenedChatID(QStringLiteral("99"));
  s.open(Mode::username);
  EXPECT_TRUE(s.sheet->isVisible());
  s.session().setNewlyOpenedChatID(std::nullopt);
  EXPECT_TRUE(s.sheet->isVisible());
  s.session().setNewlyOpenedChatID(QStringLiteral("99"));
  EXPECT_TRUE(s.closed());
}

// ---- Mode "add": the add-contact form ----

TEST(AddContactForm, ReturnWalksTheFieldsAndTheEmojiButtonTypesIntoTheNote) {
  // Focus is moved back to the first name before the emoji button is clicked, so finding it in the
  // note afterwards proves that the button put it there. The emoji must land after "Met at ",
  // where setText leaves the cursor.
  SheetOnScreen s(Mode::add);
  AddContactForm &form = s.form();
  ASSERT_EQ(s.sheet->focusWidget(), form.firstNameField());
  EXPECT_EQ(form.firstNameField()->placeholderText(), "First Name");
  EXPECT_EQ(form.phoneField()->accessibleDescription(), "Include plus and the country code");
  QTest::keyClick(form.firstNameField(), Qt::Key_Return);
  EXPECT_EQ(s.sheet->focusWidget(), form.lastNameField());
  QTest::keyClick(form.lastNameField(), Qt::Key_Return);
  EXPECT_EQ(s.sheet->focusWidget(), form.phoneField());
  QTest::keyClick(form.phoneField(), Qt::Key_Return);
  EXPECT_EQ(s.sheet->focusWidget(), form.noteField());
  EXPECT_EQ(s.telegram.sentCount("importContacts"), 0) << "Return in a field pressed Create";

  form.firstNameField()->setFocus();
  form.noteField()->setText("Met at ");
  QTest::mouseClick(form.emojiButton(), Qt::LeftButton);
  EXPECT_EQ(s.sheet->focusWidget(), form.noteField());
  ASSERT_NE(form.characterPalette(), nullptr);
  EXPECT_TRUE(form.characterPalette()->isVisible());
  QListWidget *emoji = form.characterPalette()->list();
  ASSERT_GT(emoji->count(), 0);
  apptest::clickRow(emoji, 0);
  EXPECT_EQ(form.noteField()->text(), "Met at " + emoji->item(0)->text());
}

// Emoji sequences (keycaps, a flag and a heart joined after the emoji selector) in the cells of
// the form's emoji palette, drawn whole and in colour: as wide as as many pictographs.
TEST(AddContactForm, TheEmojiPaletteDrawsEmojiSequencesWholeInColour) {
  // Each sequence gets its own cell by splitting at the spaces. The layout is forced before the
  // grab, because the list would otherwise postpone it and the image could show the earlier cells.
  QWidget window;
  window.show();
  CharacterPalette palette(&window);
  palette.orderFront();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&palette));
  QListWidget *cells = palette.list();
  testsupport::expectEmojiSequencesDrawnWhole([cells](const QString &text) {
    cells->clear();
    cells->addItems(text.split(u' '));
    cells->doItemsLayout();
    return cells->viewport()->grab().toImage();
  });
}

// What is typed into the form's fields is drawn as the composer draws it: emoji sequences whole
// and in colour.
TEST(AddContactForm, TheFieldsDrawEmojiSequencesWhole) {
  SheetOnScreen s(Mode::add);
  AddContactForm &form = s.form();
  for (QLineEdit *field :
       {form.firstNameField(), form.lastNameField(), form.phoneField(), form.noteField()}) {
    SCOPED_TRACE(field->objectName().toStdString());
    field->setFocus();
    testsupport::expectEmojiSequencesDrawnWhole([&](const QString &text) {
      field->clear();
      testsupport::typeCharacters(field, text);
      QCoreApplication::processEvents();
      EXPECT_EQ(field->text(), text);
      return testsupport::grabInWindow(*field);
    });
  }
}

// A field holding more emoji than a field is typed with keeps the plain font: laid out in the
// colour emoji font, whose images are decoded at each layout, a paste of thousands would take
// seconds at every key.
TEST(AddContactForm, AFieldFullOfEmojiCostsLittleProcessorTime) {
  // U+1F600 takes two UTF-16 units, so 16000 of them make 32000, just under QLineEdit's default
  // limit of 32767, and the paste arrives uncut. The repaint is inside the measured block so that
  // drawing is paid for there and not later.
  SheetOnScreen s(Mode::add);
  QLineEdit *note = s.form().noteField();
  note->setFocus();
  const QString pasted = QString::fromUtf8("\U0001F600").repeated(16000);
  QApplication::clipboard()->setText(pasted);
  const testsupport::TurnCost cost = testsupport::costOf([&] {
    QTest::keyClick(note, Qt::Key_V, Qt::ControlModifier);
    QCoreApplication::processEvents();
    note->repaint();
  });
  EXPECT_EQ(note->text(), pasted);
  EXPECT_LT(cost.workMs, 1000) << cost.text();
}

// Goes through a refusal by the session, a corrected second try and its success on one form. The
// single importContacts request counted near the end also shows that the refused 70-letter name
// was never sent.
TEST(AddContactForm, CreateHandsOverTheTextsAsTypedAndKeepsThemThroughAFailure) {
  SheetOnScreen s(Mode::add);
  AddContactForm &form = s.form();
  const QString longName(70, u'a');
  s.type(form.firstNameField(), longName);
  s.type(form.phoneField(), "+44 7700 900123");
  form.createButton()->click();
  EXPECT_EQ(s.sheet->errorBox()->toPlainText(), TelegramContacts::invalidNameText);
  EXPECT_EQ(form.firstNameField()->text(), longName);
  // The error box adds 90 to the form's normal height of 450.
  EXPECT_EQ(s.sheet->size(), QSize(440, 540));
  apptest::screenshot(s.sheet.get(), "add-contact-error");

  form.firstNameField()->clear();
  s.type(form.firstNameField(), "  Ada ");
  s.type(form.noteField(), "  ");
  // Return in the note presses Create, the sheet's default button.
  QTest::keyClick(form.noteField(), Qt::Key_Return);
  // The name is trimmed and the spaces leave the phone number, but the note of two spaces goes out
  // exactly as typed.
  const QJsonObject contact =
      s.telegram.lastSent("importContacts").value("contacts").toArray().first().toObject();
  EXPECT_EQ(contact.value("first_name").toString(), "Ada");
  EXPECT_EQ(contact.value("phone_number").toString(), "+447700900123");
  EXPECT_EQ(contact.value("note").toObject().value("text").toString(), "  ");
  EXPECT_FALSE(apptest::shown(s.sheet->errorBox()));
  EXPECT_EQ(s.sheet->busyLabel()->text(), "Saving contact and opening chat…");
  // The error has gone and the busy row has come, which takes 50 above the normal 450 instead of
  // 90.
  EXPECT_EQ(s.sheet->size(), QSize(440, 500));
  apptest::screenshot(s.sheet.get(), "add-contact-busy");
  for (QWidget *part : QList<QWidget *>{form.firstNameField(), form.noteField(), form.emojiButton(),
                                        form.createButton()})
    EXPECT_FALSE(part->isEnabled()) << part->objectName().toStdString();
  // Called directly, past the disabled button: create itself has to refuse while a request is
  // pending, or the contact would be imported twice.
  form.create();
  EXPECT_EQ(s.telegram.sentCount("importContacts"), 1);

  // The number belongs to user 31: the session saves the contact and opens the chat.
  s.telegram.answer("importContacts", {{"@type", "importedContacts"},
                                       {"user_ids", QJsonArray{31}},
                                       {"importer_count", QJsonArray{0}}});
  ASSERT_TRUE(testsupport::waitUntil([&] { return s.telegram.sentCount("createPrivateChat"); }));
  s.telegram.answer("createPrivateChat", ScriptedTelegram::privateChat(31, "Ada"));
  ASSERT_TRUE(testsupport::waitUntil([&] { return s.closed(); }));
}

// The short time-out is set before Create is pressed, so that the request runs under it, and no
// answer is ever scripted. The form must come back enabled with its texts, ready for another try.
TEST(AddContactForm, NoAnswerWithinTheTimeOutIsReportedAndTheFormComesBack) {
  SheetOnScreen s(Mode::add);
  s.session().state().conversationTimeoutInterval = std::chrono::milliseconds(100);
  AddContactForm &form = s.form();
  s.type(form.firstNameField(), "Ada");
  s.type(form.phoneField(), "+447700900123");
  form.createButton()->click();
  ASSERT_TRUE(s.session().creatingConversation());
  ASSERT_TRUE(testsupport::waitUntil([&] { return apptest::shown(s.sheet->errorBox()); }));
  EXPECT_EQ(s.sheet->errorBox()->toPlainText(), TelegramContacts::timedOutText);
  EXPECT_TRUE(form.createButton()->isEnabled());
  EXPECT_EQ(form.phoneField()->text(), "+447700900123");
  EXPECT_TRUE(s.sheet->isVisible());
}

// Space on Create and once more while the contact is being created, as if the first had not
// been taken: the second presses nothing else, the keyboard waits on the form, and it is back on
// Create once the form comes back.
TEST(AddContactForm, ASecondSpaceWhileTheContactIsCreatedPressesNothingElse) {
  // The 300 ms leave time for the second Space while the request is pending, and then end it
  // without an answer, which brings the form back.
  SheetOnScreen s(Mode::add);
  s.session().state().conversationTimeoutInterval = std::chrono::milliseconds(300);
  AddContactForm &form = s.form();
  s.type(form.firstNameField(), "Ada");
  s.type(form.phoneField(), "+447700900123");
  ASSERT_TRUE(testsupport::activate(*s.sheet)) << "the display gave the sheet no focus";
  form.createButton()->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(s.sheet->focusWidget(), form.createButton());
  // The key goes to the window and not to the button, so Qt delivers it to whatever has the focus,
  // as with a real keyboard. This is what lets the second Space reveal a wrong focus.
  QTest::keyClick(s.sheet->windowHandle(), Qt::Key_Space);
  ASSERT_TRUE(s.session().creatingConversation());
  // When a focused widget is disabled, Qt passes the focus to the next one in the tab order, where
  // a Space could press another button. Resting on the form avoids that.
  EXPECT_EQ(s.sheet->focusWidget(), &form);
  QTest::keyClick(s.sheet->windowHandle(), Qt::Key_Space);
  EXPECT_TRUE(s.sheet->isVisible());
  EXPECT_EQ(s.telegram.sentCount("importContacts"), 1);
  ASSERT_TRUE(testsupport::waitUntil([&] { return form.createButton()->isEnabled(); }));
  EXPECT_EQ(s.sheet->focusWidget(), form.createButton());
  EXPECT_TRUE(s.sheet->isVisible());
  EXPECT_EQ(form.firstNameField()->text(), "Ada");
}

// The fields are empty as well, yet the sentence is the one about the connection, so that is what
// the user hears about first.
TEST(AddContactForm, BeforeSignInCreateShowsTheSessionsSentence) {
  SheetOnScreen s(Mode::add, false);
  s.form().createButton()->click();
  EXPECT_EQ(s.sheet->errorBox()->toPlainText(), TelegramContacts::notConnectedText);
}

} // namespace

// Qt reads QT_QPA_PLATFORM when the application object is constructed, so a later change would
// have no effect. A platform other than offscreen is left as it is, and the rendering decision is
// made in either case.
void quorvexTestBeforeApplication() {
  // The window tests run on the test environment's display when there is one.
  // (The shared test main has chosen the offscreen platform by then.)
  if (qEnvironmentVariableIsSet("DISPLAY") && qgetenv("QT_QPA_PLATFORM") == "offscreen")
    qputenv("QT_QPA_PLATFORM", testsupport::xcbPlatform);
  TranscriptRendering::decideAtStart(0, nullptr);
}
