/*
 * Drives one conversation pane through view model changes and user input, and checks which of its
 * parts show and what they say. Tests set up chats and a selection, have the pane refreshed with
 * refreshNow() or the fixture's show(), then read its widgets. Where the web page itself matters,
 * settle() has to succeed before shownMessageIDs() or run() queries it. The message limit and the
 * attachment buttons are checked over several kinds of chat id; the longer tests walk one pane
 * through successive states, so the order of their steps counts.
 */
#include "ConversationPaneFixture.h"
#include "conversation/ComposerView.h"
#include "conversation/ContentUnavailableView.h"
#include "conversation/ConversationHeader.h"
#include "conversation/ConversationSearchBar.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>

namespace {

using panetest::chat;
using panetest::ConversationPaneTest;
using panetest::message;
using panetest::messages;

// isVisibleTo() asks whether the widget would show if the pane did, so the answer does not depend
// on the pane's own window being on screen.
bool visibleIn(const QWidget &widget, const ConversationView &pane) {
  return widget.isVisibleTo(&pane);
}

TEST_F(ConversationPaneTest, WithNothingSelectedOnlyChooseAConversationShows) {
  viewModel.replaceChats({chat("100", "Ada")});
  viewModel.setSelectedChatID(std::nullopt);
  pane->refreshNow();
  EXPECT_TRUE(visibleIn(pane->noSelectionNotice(), *pane));
  EXPECT_EQ(pane->noSelectionNotice().title(), "Choose a conversation");
  EXPECT_EQ(pane->noSelectionNotice().description(), "");
  EXPECT_FALSE(visibleIn(pane->header(), *pane));
  EXPECT_FALSE(visibleIn(pane->composerSlot(), *pane));
  // With no chat chosen there is not even a transcript view to hide.
  EXPECT_EQ(pane->transcriptView(), nullptr);

  // A selection the list does not hold is no selection either.
  viewModel.setSelectedChatID(QStringLiteral("404"));
  pane->refreshNow();
  EXPECT_TRUE(visibleIn(pane->noSelectionNotice(), *pane));
}

// Messages are numbered from 1, so the oldest one still shown is messages - shown + 1: 40 messages
// with 15 shown start at 40 - 15 + 1 = 26, and with 30 shown at 11.
struct WindowCase {
  const char *name;
  const char *chatID;
  int messages;
  const char *firstShown;
  int shown;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WindowCase; failures then print the case's name instead of its raw bytes.
void PrintTo(const WindowCase &c, std::ostream *out) {
  *out << c.name;
}

// WithParamInterface adds only GetParam(). TestWithParam would bring in a second testing::Test
// base beside the one the pane fixture already has.
class ConversationPaneWindow : public ConversationPaneTest,
                               public testing::WithParamInterface<WindowCase> {};

// The transcript gets the newest 15 messages (IRC: 30), in order, cut on every draw.
TEST_P(ConversationPaneWindow, TheTranscriptShowsTheNewestMessagesOfTheChat) {
  const WindowCase &c = GetParam();
  // The pane cuts whatever it is given, not only what the view model kept.
  const Chat visible =
      ConversationView::chatWithVisibleMessages(chat(c.chatID, "Chat", messages(c.messages)));
  // Stops the test before first() is called on a list that might be empty.
  ASSERT_EQ(visible.messages.size(), c.shown);
  EXPECT_EQ(visible.messages.first().id, c.firstShown);

  show({chat(c.chatID, "Chat", messages(c.messages))}, c.chatID);
  ASSERT_TRUE(settle());
  // Splitting an empty string yields one empty part. Skipping such parts makes a blank page count
  // as 0 ids, so the size check below fails with a true number.
  const QStringList ids = shownMessageIDs().split(',', Qt::SkipEmptyParts);
  ASSERT_EQ(ids.size(), c.shown);
  EXPECT_EQ(ids.first(), c.firstShown);
  EXPECT_EQ(ids.last(), QString::number(c.messages));

  // One more message: the window moves on by one in the open page.
  QList<Message> more = messages(c.messages + 1);
  show({chat(c.chatID, "Chat", more)}, c.chatID);
  ASSERT_TRUE(settle());
  const QStringList moved = shownMessageIDs().split(',');
  // A full window stays at its cap while a short one grows: Telegram gives min(16, 15) = 15, the
  // chat of three gives min(4, 15) = 4. The cast is there because std::min needs both arguments of
  // one type.
  EXPECT_EQ(moved.size(), std::min(c.shown + 1, int(ChatViewModel::messageCapFor(c.chatID))));
  EXPECT_EQ(moved.last(), QString::number(c.messages + 1));
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Networks, ConversationPaneWindow,
    testing::Values(WindowCase{"telegram_40_shows_15", "100", 40, "26", 15},
                    WindowCase{"jabber_40_shows_15", "jabber:me@x.org:ada@x.org", 40, "26", 15},
                    WindowCase{"irc_40_shows_30", "irc:acct:#chan", 40, "11", 30},
                    WindowCase{"three_show_all", "100", 3, "1", 3}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

struct HeaderCase {
  const char *name;
  const char *chatID;
  // The expected state of the audio, video and more buttons alike; search is enabled whatever the
  // network.
  bool canAttach;
};

void PrintTo(const HeaderCase &c, std::ostream *out) {
  *out << c.name;
}

class ConversationPaneHeader : public ConversationPaneTest,
                               public testing::WithParamInterface<HeaderCase> {};

// The header shows what the chat says as written, and offers attachments to Telegram chats only.
TEST_P(ConversationPaneHeader, ShowsTheChatAsWrittenAndAttachesOnlyForTelegram) {
  const HeaderCase &c = GetParam();
  // Markup in the title and subtitle would be rendered if the labels guessed their format.
  // QLabel::text() returns the raw string either way, so it is the textFormat() checks that prove
  // the tags are drawn as characters.
  Chat shown = chat(c.chatID, QStringLiteral("<b>x</b><img src=file:///etc/hostname>"));
  shown.subtitle = QStringLiteral("<i>online</i> & away");
  show({shown}, c.chatID);
  ConversationHeader &header = pane->header();
  auto *title = header.findChild<QLabel *>(QStringLiteral("headerTitle"));
  auto *subtitle = header.findChild<QLabel *>(QStringLiteral("headerSubtitle"));
  ASSERT_TRUE(title && subtitle);
  EXPECT_EQ(title->text(), shown.title);
  EXPECT_EQ(title->textFormat(), Qt::PlainText);
  EXPECT_EQ(subtitle->text(), shown.subtitle);
  EXPECT_EQ(subtitle->textFormat(), Qt::PlainText);

  EXPECT_TRUE(header.searchButton()->isEnabled());
  EXPECT_EQ(header.audioButton()->isEnabled(), c.canAttach);
  EXPECT_EQ(header.videoButton()->isEnabled(), c.canAttach);
  EXPECT_EQ(header.moreButton()->isEnabled(), c.canAttach);
  EXPECT_EQ(header.audioButton()->toolTip(), "Attach audio");
  EXPECT_EQ(header.videoButton()->toolTip(), "Attach video");
  QStringList items;
  // The menu's entries are the same in every case; for chats without attachments only the button
  // that opens it is disabled.
  for (const QAction *action : header.moreMenu()->actions())
    items << action->text();
  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ(items, (QStringList{"Send Photo…", "Send File…"}));
}

INSTANTIATE_TEST_SUITE_P(Networks, ConversationPaneHeader,
                         testing::Values(HeaderCase{"telegram", "100", true},
                                         HeaderCase{"jabber", "jabber:me@x.org:ada@x.org", false},
                                         HeaderCase{"irc", "irc:acct:#chan", false}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

// The topic, the empty-chat notice, the error line and the composer's place follow the chat.
TEST_F(ConversationPaneTest, LinesUnderAndOverTheTranscriptFollowTheChat) {
  // Three chats cover the combinations: an empty channel with a topic and a notice text, a
  // read-only chat whose messages must suppress its notice text, and an empty chat with no text at
  // all.
  Chat channel = chat("irc:acct:#chan", "#chan");
  channel.conversationTopic = QStringLiteral("<b>Topic</b>");
  channel.emptyConversationText = QStringLiteral("Say <i>hi</i>");
  Chat server = chat("irc:acct:server", "Server", messages(2));
  server.isReadOnly = true;
  server.emptyConversationText = QStringLiteral("Nothing yet");
  Chat quiet = chat("100", "Quiet");
  show({channel, server, quiet}, channel.id);
  // The pane brings its own composer; exactly one shows its error line (the pane's).
  ASSERT_NE(qobject_cast<ComposerView *>(pane->composer()), nullptr);
  // findChildren() searches the whole tree below the pane, so a label nested inside the composer
  // would be counted too.
  EXPECT_EQ(pane->findChildren<QLabel *>(QStringLiteral("messagingErrorLabel")).size(), 1);
  EXPECT_EQ(pane->findChildren<QLabel *>(QStringLiteral("messagingError")).size(), 0);

  EXPECT_TRUE(visibleIn(pane->topicLabel(), *pane));
  EXPECT_EQ(pane->topicLabel().text(), "<b>Topic</b>");
  EXPECT_EQ(pane->topicLabel().textFormat(), Qt::PlainText);
  EXPECT_TRUE(visibleIn(pane->emptyNotice(), *pane));
  EXPECT_EQ(pane->emptyNotice().title(), "No messages yet");
  EXPECT_EQ(pane->emptyNotice().description(), "Say <i>hi</i>");
  // The notice lies over the transcript, so mouse events have to pass through it to what is
  // beneath.
  EXPECT_TRUE(pane->emptyNotice().testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(visibleIn(pane->composerSlot(), *pane));
  EXPECT_FALSE(visibleIn(pane->readOnlyNotice(), *pane));
  EXPECT_FALSE(visibleIn(pane->errorLabel(), *pane));

  viewModel.setMessagingError(QStringLiteral("<b>No</b> route"));
  viewModel.setSelectedChatID(server.id);
  pane->refreshNow();
  EXPECT_FALSE(visibleIn(pane->topicLabel(), *pane));
  // Messages to show: no notice, whatever text the chat has for an empty conversation.
  EXPECT_FALSE(visibleIn(pane->emptyNotice(), *pane));
  EXPECT_TRUE(visibleIn(pane->readOnlyNotice(), *pane));
  EXPECT_EQ(pane->readOnlyNotice().text(), "Server and service notices appear here.");
  EXPECT_FALSE(visibleIn(pane->composerSlot(), *pane));
  // The error line does not depend on the composer: it shows here although this chat hides the
  // composer's place.
  EXPECT_TRUE(visibleIn(pane->errorLabel(), *pane));
  EXPECT_EQ(pane->errorLabel().text(), "<b>No</b> route");
  EXPECT_EQ(pane->errorLabel().textFormat(), Qt::PlainText);

  // No text for an empty conversation: nothing over the empty transcript.
  viewModel.setSelectedChatID(quiet.id);
  pane->refreshNow();
  EXPECT_FALSE(visibleIn(pane->emptyNotice(), *pane));
}

// The search bar as the user drives it, with the selected match centred in the real page.
TEST_F(ConversationPaneTest, SearchFindsStepsAndClosesWithTheMatchCentredInThePage) {
  // Fifteen messages just fill a Telegram chat's window, so all stay in the page. Ids are one
  // above the list index: the matches at 3, 8 and 13 are messages 4, 9 and 14, and their differing
  // capitals show that case is ignored.
  QList<Message> history = messages(15);
  history[3].text = QStringLiteral("Hello from four");
  history[8].text = QStringLiteral("hello from nine");
  history[13].text = QStringLiteral("say HELLO");
  show({chat("100", "Ada", history), chat("200", "Bob", {message("1", "hello")})}, "100");
  ASSERT_TRUE(settle());
  ConversationSearchBar &bar = pane->searchBar();
  EXPECT_FALSE(visibleIn(bar, *pane));

  QTest::mouseClick(pane->header().searchButton(), Qt::LeftButton);
  EXPECT_TRUE(visibleIn(bar, *pane));
  // Focus can arrive a few turns of the event loop after the click, and the typing below needs it.
  ASSERT_TRUE(testsupport::waitUntil([&] { return bar.field()->hasFocus(); }));
  EXPECT_EQ(bar.field()->placeholderText(), "Search this conversation");
  EXPECT_EQ(bar.countLabel()->text(), "0 results");
  EXPECT_FALSE(bar.nextButton()->isEnabled());

  QTest::keyClicks(bar.field(), QStringLiteral("hello"));
  pane->refreshNow();
  EXPECT_EQ(bar.countLabel()->text(), "1 of 3");
  EXPECT_TRUE(bar.previousButton()->isEnabled());
  // Typing has already selected the first match, so Return steps on to the second, message 9.
  QTest::keyClick(bar.field(), Qt::Key_Return);
  pane->refreshNow();
  EXPECT_EQ(bar.countLabel()->text(), "2 of 3");
  ASSERT_TRUE(settle());
  // Gives the distance between the message's middle and the viewport's. In a viewport 500 high, a
  // message 60 high with its top at 240 has its middle at 270, 20 away from 250 and within the
  // limit of 40.
  const QString centreOffset =
      QStringLiteral("(() => { const r = document.getElementById('m-9').getBoundingClientRect();"
                     " return Math.abs(r.top + r.height / 2 - window.innerHeight / 2); })()");
  EXPECT_TRUE(run(QStringLiteral("document.getElementById('m-9').classList.contains('selected')"))
                  .toBool());
  // Polled, because the page may still be scrolling when the selection is already marked.
  EXPECT_TRUE(testsupport::waitUntil([&] { return run(centreOffset).toDouble() < 40; }));

  // Two steps back from match 2 pass 1 and wrap round to 3; the single step forward after that
  // wraps from 3 to 1.
  QTest::mouseClick(bar.previousButton(), Qt::LeftButton);
  QTest::mouseClick(bar.previousButton(), Qt::LeftButton);
  pane->refreshNow();
  EXPECT_EQ(bar.countLabel()->text(), "3 of 3");
  QTest::mouseClick(bar.nextButton(), Qt::LeftButton);
  pane->refreshNow();
  EXPECT_EQ(bar.countLabel()->text(), "1 of 3");
  QTest::mouseClick(bar.nextButton(), Qt::LeftButton);
  QTest::mouseClick(bar.nextButton(), Qt::LeftButton);
  pane->refreshNow();
  // An assertion, since the change of chat below means something only when the selection stands on
  // a match the next chat lacks.
  ASSERT_EQ(bar.countLabel()->text(), "3 of 3");

  // Another chat: the bar stays open with its query, and the third match is gone.
  viewModel.setSelectedChatID(QStringLiteral("200"));
  pane->refreshNow();
  EXPECT_TRUE(visibleIn(bar, *pane));
  EXPECT_EQ(bar.field()->text(), "hello");
  // The selection is not moved to the one match there is: the count reads 0 and the page marks
  // nothing until Return steps onto it.
  EXPECT_EQ(bar.countLabel()->text(), "0 of 1");
  ASSERT_TRUE(settle());
  EXPECT_EQ(run(QStringLiteral("document.querySelectorAll('.selected').length")).toInt(), 0);
  QTest::keyClick(bar.field(), Qt::Key_Return);
  pane->refreshNow();
  EXPECT_EQ(bar.countLabel()->text(), "1 of 1");

  // Escape closes the bar; opening it again starts afresh.
  QTest::keyClick(bar.field(), Qt::Key_Escape);
  EXPECT_FALSE(visibleIn(bar, *pane));
  // Closing has to end the search itself and clear the mark in the page, not just hide the bar.
  EXPECT_FALSE(pane->search().isSearching());
  ASSERT_TRUE(settle());
  EXPECT_EQ(run(QStringLiteral("document.querySelectorAll('.selected').length")).toInt(), 0);
  pane->toggleSearch();
  EXPECT_EQ(bar.field()->text(), "");
  EXPECT_EQ(pane->search().selectedIndex(), 0);
  // The close button is the second way out, beside Escape.
  QTest::mouseClick(bar.closeButton(), Qt::LeftButton);
  EXPECT_FALSE(visibleIn(bar, *pane));
}

} // namespace
