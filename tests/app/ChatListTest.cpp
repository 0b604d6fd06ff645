// The chat list: its rows as a model over the view model, the painted row's contents, the
// status row, the row menus and the deletion of a chat on each network, driven through the
// real widgets.
#include "AppDesktop.h"
#include "AppRootFixture.h"
#include "app/AppPalettes.h"
#include "app/ChatActionMenu.h"
#include "app/ChatDeletion.h"
#include "app/ChatListModel.h"
#include "app/ChatListView.h"
#include "app/ChatRowDelegate.h"
#include "app/ContactDirectoryView.h"
#include "app/ContentView.h"
#include "conversation/ConversationHeader.h"
#include "conversation/ConversationView.h"
#include "irc/IRCAccountWrites.h"
#include "irc/IRCConnectionManager.h"
#include "irc/IRCCredentialStore.h"
#include "jabber/JabberAddContactView.h"
#include "platform/Preferences.h"
#include "support/ChildProcess.h"
#include "support/XcbPlatform.h"
#include "support/telegram/ScriptedTdjson.h"
#include "support/telegram/SessionStart.h"
#include "telegram/TelegramSession.h"
#include "transcript/EmoticonPackManager.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using approot::telegramChat;

// The badge: the full count above zero, an empty pill for a chat only marked unread.
struct BadgeCase {
  const char *name;
  qint64 unread;
  bool marked;
  std::optional<QString> badge;
};
void PrintTo(const BadgeCase &c, std::ostream *out) {
  *out << c.name;
}
const BadgeCase badgeCases[] = {
    {"None", 0, false, std::nullopt},
    {"MarkedOnly", 0, true, QString()},
    {"CountWinsOverMark", 3, true, QString("3")},
    {"NegativeIsNone", -2, false, std::nullopt},
    {"LargeNeverShortened", 1234, false, QString("1234")},
};
class ChatRowBadge : public ::testing::TestWithParam<BadgeCase> {};

// The menu's items for a chat, by network and flags.
struct MenuCase {
  const char *name;
  Chat chat;
  QSet<QString> deleting;
  QStringList texts;
  bool deleteEnabled;
};
void PrintTo(const MenuCase &c, std::ostream *out) {
  *out << c.name;
}

Chat menuChat(const QString &id, std::function<void(Chat &)> adjust = {}) {
  Chat chat = telegramChat(id, 1);
  if (adjust)
    adjust(chat);
  return chat;
}

const MenuCase menuCases[] = {
    {"TelegramGroupHasNoDeletion",
     menuChat("100"),
     {},
     {"Pin", "Mark as Unread", "Mute", "Archive"},
     false},
    {"TelegramContactChat",
     menuChat("101", [](Chat &c) { c.contactUserID = 7, c.canDeleteForSelf = true; }),
     {},
     {"Pin", "Mark as Unread", "Mute", "Archive", "Delete Chat and Contact…"},
     true},
    {"TelegramContactChatThatCannotBeDeleted",
     menuChat("102", [](Chat &c) { c.contactUserID = 7; }),
     {},
     {"Pin", "Mark as Unread", "Mute", "Archive", "Delete Chat and Contact…"},
     false},
    {"TelegramDeletionUnderWay",
     menuChat("103", [](Chat &c) { c.contactUserID = 7, c.canDeleteForSelf = true; }),
     {"103"},
     {"Pin", "Mark as Unread", "Mute", "Archive", "Deleting…"},
     false},
    {"FlagsSetShowTheirOpposites",
     menuChat("jabber:a:b@x",
              [](Chat &c) { c.isPinned = c.isMuted = c.isArchived = c.isMarkedUnread = true; }),
     {},
     {"Unpin", "Mark as Read", "Unmute", "Move to Chat List", "Delete Chat…"},
     true},
    {"IRCWithUnreadMessages",
     menuChat("irc:k:#c", [](Chat &c) { c.unreadCount = 3; }),
     {},
     {"Pin", "Mark as Read", "Mute", "Archive", "Delete Chat…"},
     true},
};
class ChatRowMenu : public ::testing::TestWithParam<MenuCase> {};

QStringList idsOfRows(const ChatListModel &model) {
  QStringList ids;
  for (int row = 0; row < model.rowCount(); ++row)
    ids.append(model.isHeader(row) ? QStringLiteral("[Archived]") : model.chatAt(row)->id);
  return ids;
}

// Fills the view model with 2,000 Telegram chats ("1000" newest to "2999") and selects one.
void fillLongList(ChatViewModel &viewModel, const QString &selected) {
  QList<Chat> chats;
  for (int index = 0; index < 2000; ++index)
    chats.append(telegramChat(QString::number(1000 + index), 5000 - index));
  viewModel.replaceChats(chats);
  viewModel.setSelectedChatID(selected);
}

} // namespace

TEST_P(ChatRowBadge, ShowsTheCountOrAPill) {
  Chat chat = telegramChat("1", 1);
  chat.unreadCount = GetParam().unread;
  chat.isMarkedUnread = GetParam().marked;
  EXPECT_EQ(ChatRowDelegate::badgeText(chat), GetParam().badge);
}
INSTANTIATE_TEST_SUITE_P(Cases, ChatRowBadge, ::testing::ValuesIn(badgeCases),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(ChatRow, ADraftOfAnyTextTakesThePreviewsPlaceAndTheIDNamesTheNetwork) {
  Chat chat = telegramChat("1", 1);
  chat.preview = "last message";
  EXPECT_EQ(ChatRowDelegate::previewLine(chat), std::make_pair(QString("last message"), false));
  chat.draftText = " ";
  EXPECT_EQ(ChatRowDelegate::previewLine(chat), std::make_pair(QString(" "), true));
  EXPECT_EQ(ChatRowDelegate::networkName("irc:k:#c"), "IRC");
  EXPECT_EQ(ChatRowDelegate::networkName("jabber:a:b@x"), "Jabber");
  EXPECT_EQ(ChatRowDelegate::networkName("-100200"), "Telegram");
}

// A last message or a draft of megabytes: the row takes its start alone, never cutting a pair.
TEST(ChatRow, APreviewOfALongTextIsItsStart) {
  Chat chat = telegramChat("1", 1);
  chat.preview = QString(4'000'000, u'x');
  EXPECT_EQ(ChatRowDelegate::previewLine(chat),
            std::make_pair(QString(ChatRowDelegate::previewLength, u'x'), false));
  const QString emoji = QStringLiteral("\U0001F600");
  chat.draftText =
      QString(ChatRowDelegate::previewLength - 1, u'y') + emoji + QString(3'000'000, u'z');
  const auto [draft, isDraft] = ChatRowDelegate::previewLine(chat);
  EXPECT_TRUE(isDraft);
  EXPECT_EQ(draft, QString(ChatRowDelegate::previewLength - 1, u'y'));
}

TEST_P(ChatRowMenu, ItemsFollowTheChat) {
  ChatViewModel viewModel(std::make_shared<EmptyTelegramService>(false));
  const QList<ChatActionMenu::Item> items =
      ChatActionMenu::items(GetParam().chat, GetParam().deleting, viewModel, {});
  QStringList texts;
  for (const ChatActionMenu::Item &item : items)
    texts.append(item.text);
  EXPECT_EQ(texts, GetParam().texts);
  if (items.size() == 5) {
    EXPECT_EQ(items[4].enabled, GetParam().deleteEnabled);
  }
  // The separators: before mute and before the deletion.
  EXPECT_TRUE(items[2].separatorBefore);
  EXPECT_FALSE(items[1].separatorBefore);
}
INSTANTIATE_TEST_SUITE_P(Cases, ChatRowMenu, ::testing::ValuesIn(menuCases),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(ChatRowMenu, ItemsPassTheOppositeFlagToTheHandlers) {
  ChatViewModel viewModel(std::make_shared<EmptyTelegramService>(false));
  QStringList calls;
  viewModel.pinChatHandler = [&](bool value, const QString &id, bool archived) {
    calls.append(QString("pin %1 %2 %3").arg(value).arg(id).arg(archived));
  };
  viewModel.markUnreadHandler = [&](bool value, const QString &id) {
    calls.append(QString("unread %1 %2").arg(value).arg(id));
  };
  viewModel.muteChatHandler = [&](bool value, const QString &id) {
    calls.append(QString("mute %1 %2").arg(value).arg(id));
  };
  Chat archived = menuChat("5", [](Chat &c) { c.isArchived = true, c.isMarkedUnread = true; });
  QList<ChatActionMenu::Item> items = ChatActionMenu::items(archived, {}, viewModel, {});
  for (int index : {0, 1, 2, 3})
    items[index].action(); // archiving has no handler installed: nothing happens
  EXPECT_EQ(calls, (QStringList{"pin 1 5 1", "unread 0 5", "mute 1 5"}));

  calls.clear();
  items = ChatActionMenu::items(menuChat("6"), {}, viewModel, {});
  items[1].action();
  EXPECT_EQ(calls, QStringList{"unread 1 6"});
}

TEST(ChatListModel, ArchivedChatsFormAGroupThatFollowsTheSearch) {
  ChatViewModel viewModel(std::make_shared<EmptyTelegramService>(false));
  Chat first = telegramChat("1", 3);
  first.isArchived = true;
  Chat second = telegramChat("2", 2);
  second.title = "Weekend plans";
  Chat third = telegramChat("3", 1);
  third.isArchived = true;
  third.preview = "see you at the weekend";
  viewModel.replaceChats({first, second, third});
  ChatListModel model(viewModel);
  EXPECT_EQ(idsOfRows(model), (QStringList{"2", "[Archived]", "1", "3"}));

  viewModel.setSearchText("WEEKEND");
  model.refreshNow();
  EXPECT_EQ(idsOfRows(model), (QStringList{"2", "[Archived]", "3"}));
  viewModel.setSearchText("see you");
  model.refreshNow();
  EXPECT_EQ(idsOfRows(model), (QStringList{"[Archived]", "3"}));
  viewModel.setSearchText("plans");
  model.refreshNow();
  EXPECT_EQ(idsOfRows(model), QStringList{"2"});
}

TEST(ChatListModel, ChangesOfOneTurnRepaintOnlyTheRowsThatChanged) {
  ChatViewModel viewModel(std::make_shared<EmptyTelegramService>(false));
  QList<Chat> chats;
  for (int index = 0; index < 50; ++index)
    chats.append(telegramChat(QString::number(1000 + index), 100 - index));
  viewModel.replaceChats(chats);
  ChatListModel model(viewModel);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

  // Many changes in one turn: one refresh; rows 3 and 4 changed, then row 10.
  const qint64 refreshes = model.refreshCount();
  for (int round = 0; round < 20; ++round) {
    chats[3].unreadCount = round;
    chats[4].preview = QString::number(round);
    chats[10].isMuted = true;
    viewModel.replaceChats(chats);
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(model.refreshCount(), refreshes + 1);
  EXPECT_EQ(reset.count(), 0);
  ASSERT_EQ(changed.count(), 2);
  EXPECT_EQ(changed[0][0].toModelIndex().row(), 3);
  EXPECT_EQ(changed[0][1].toModelIndex().row(), 4);
  EXPECT_EQ(changed[1][0].toModelIndex().row(), 10);

  // A chat that moves lays the list out anew.
  chats.move(20, 0);
  viewModel.replaceChats(chats);
  QCoreApplication::processEvents();
  EXPECT_EQ(reset.count(), 1);
  EXPECT_EQ(model.chatAt(0)->id, chats[0].id);
}

// The rows taken up change by change, turn after turn, against rows built whole from the view
// model: chats added, removed, moved, pinned, archived (the header comes and goes), or changed in
// place. A turn whose chats all keep their rows repaints just those rows and lays nothing out.
TEST(ChatListModel, RowsTakenChangeByChangeAreTheRowsBuiltWhole) {
  ChatViewModel viewModel(std::make_shared<EmptyTelegramService>(false));
  QList<Chat> initial;
  for (int index = 0; index < 300; ++index)
    initial.append(telegramChat(QString::number(1000 + index), index % 20));
  viewModel.updateChats(initial, {});
  ChatListModel model(viewModel);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  const auto rowsOf = [](const ChatListModel &rows) {
    QStringList shown;
    for (int row = 0; row < rows.rowCount(); ++row)
      shown.append(rows.isHeader(row) ? QStringLiteral("[Archived]")
                                      : rows.chatAt(row)->id + u'/' + rows.chatAt(row)->preview);
    return shown;
  };
  QRandomGenerator random(99);
  for (int turn = 0; turn < 150; ++turn) {
    const bool inPlace = turn % 3 == 0;
    QList<Chat> updated;
    QStringList removed;
    QSet<QString> touched;
    for (int i = 0, count = 1 + int(random.bounded(inPlace ? 5 : 12)); i < count; ++i) {
      const QString id = QString::number(1000 + random.bounded(360));
      if (touched.contains(id))
        continue;
      touched.insert(id);
      const Chat *listed = viewModel.chat(id);
      if (inPlace) {
        if (!listed)
          continue;
        Chat chat = *listed;
        chat.preview = QStringLiteral("turn %1").arg(turn);
        updated.append(chat);
      } else if (random.bounded(5) == 0) {
        removed.append(id);
      } else {
        Chat chat = telegramChat(id, random.bounded(20), random.bounded(8) == 0);
        chat.isArchived = random.bounded(6) == 0;
        chat.preview = QStringLiteral("turn %1").arg(turn);
        updated.append(chat);
      }
    }
    changed.clear();
    reset.clear();
    viewModel.updateChats(updated, removed);
    QCoreApplication::processEvents();

    ChatListModel whole(viewModel);
    ASSERT_EQ(rowsOf(model), rowsOf(whole)) << "turn " << turn;
    if (!inPlace)
      continue;
    EXPECT_EQ(reset.count(), 0) << "turn " << turn;
    QSet<int> repainted;
    for (const QList<QVariant> &change : std::as_const(changed))
      for (int row = change[0].toModelIndex().row(); row <= change[1].toModelIndex().row(); ++row)
        repainted.insert(row);
    QSet<int> expected;
    for (const Chat &chat : std::as_const(updated))
      expected.insert(model.rowOf(chat.id));
    EXPECT_EQ(repainted, expected) << "turn " << turn;
  }
}

// A burst into a long list, as a flood of new senders brings it (hundreds of new chats on top,
// the selected chat moving up among them, others leaving), is taken in one refresh: the
// selection stays on its chat, whose row shows it selected, and the rows are the ones built
// whole from the view model.
TEST(ChatListModel, ABurstIntoALongListKeepsTheSelectionOnItsChat) {
  ChatViewModel viewModel(std::make_shared<EmptyTelegramService>(false));
  fillLongList(viewModel, QStringLiteral("2500"));
  ChatListModel model(viewModel);
  QCoreApplication::processEvents();
  const qint64 refreshes = model.refreshCount();

  QList<Chat> burst;
  for (int index = 0; index < 600; ++index)
    burst.append(telegramChat(QStringLiteral("stranger%1").arg(index), 9000 + index % 3));
  Chat selected = *viewModel.chat(QStringLiteral("2500"));
  selected.lastActivityTimestamp = 9001;
  selected.preview = QStringLiteral("hello");
  burst.append(selected);
  QStringList removed;
  for (int index = 0; index < 50; ++index)
    removed.append(QString::number(1100 + 7 * index));
  viewModel.updateChats(burst, removed);
  QCoreApplication::processEvents();

  EXPECT_EQ(model.refreshCount(), refreshes + 1);
  EXPECT_EQ(viewModel.selectedChatID(), QStringLiteral("2500"));
  const int row = model.rowOf(QStringLiteral("2500"));
  ASSERT_GE(row, 0);
  EXPECT_TRUE(model.isSelected(row));
  EXPECT_EQ(model.chatAt(row)->preview, QStringLiteral("hello"));
  ChatListModel whole(viewModel);
  ASSERT_EQ(model.rowCount(), whole.rowCount());
  for (int index = 0; index < model.rowCount(); ++index)
    ASSERT_EQ(model.chatAt(index)->id, whole.chatAt(index)->id) << "row " << index;
  EXPECT_EQ(model.rowCount(), 2000 + 600 - 50);
}

// A keystroke in the composer changes the selected chat's draft: the list updates that row
// alone, with no refresh of the whole list, however many chats it holds.
TEST(ChatListModel, AKeystrokesDraftReachesItsRowAlone) {
  ChatViewModel viewModel(std::make_shared<EmptyTelegramService>(false));
  fillLongList(viewModel, QStringLiteral("1500"));
  ChatListModel model(viewModel);
  QCoreApplication::processEvents();
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  const qint64 refreshes = model.refreshCount();

  for (const char *typed : {"h", "he", "hel"}) {
    viewModel.setComposerText(typed);
    viewModel.composerChanged();
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(model.refreshCount(), refreshes);
  ASSERT_EQ(changed.count(), 3);
  for (const QList<QVariant> &change : changed) {
    EXPECT_EQ(change[0].toModelIndex().row(), model.rowOf("1500"));
    EXPECT_EQ(change[1].toModelIndex().row(), model.rowOf("1500"));
  }
  EXPECT_EQ(model.chatAt(model.rowOf("1500"))->draftText, "hel");
}

// The chat list in the window of a root view.
struct ChatListWindow : approot::WindowedRecordingRoot {
  ContentView &content() { return root->content(); }
  ChatListView &list() { return *content().chatList(); }
  // Chats "600", "601", … newest first, shown with one of them selected.
  QList<Chat> showNumberedChats(int count, const QString &selected) {
    QList<Chat> chats;
    for (int index = 0; index < count; ++index)
      chats.append(telegramChat(QString::number(600 + index), 1e9 - index));
    root->session().setChats(chats);
    settle();
    model().setSelectedChatID(selected);
    settle();
    return chats;
  }
  QRect rowRect(const QString &chatID) {
    list().model().refreshNow();
    return list().list().visualRect(list().model().index(list().model().rowOf(chatID)));
  }
  // Emoji sequences typed into the field, one character at a time, are drawn whole.
  void expectTypedEmojiDrawnWhole(QLineEdit *field) {
    field->setFocus();
    testsupport::expectEmojiSequencesDrawnWhole([&](const QString &text) {
      field->clear();
      testsupport::typeCharacters(field, text);
      settle();
      EXPECT_EQ(field->text(), text);
      return testsupport::grabInWindow(*field);
    });
  }
  // The start of a preview short of the network's logo after a title "Chat 8x".
  static constexpr int previewStart = 56;
  // The row's preview line as drawn: the lower half of its text column, right of the avatar.
  QImage previewLine(const QString &chatID, int width = -1) {
    const QRect row = rowRect(chatID);
    const int textLeft =
        row.left() + 2 * ChatRowDelegate::horizontalPadding + ChatRowDelegate::avatarSide;
    return list()
        .list()
        .viewport()
        ->grab(QRect(textLeft, row.center().y(), width < 0 ? row.right() - textLeft : width,
                     row.bottom() - row.center().y()))
        .toImage();
  }
  // Opens the row's menu and triggers the item with this text.
  void choose(const QString &chatID, const QString &text) {
    list().openMenu(rowRect(chatID).center());
    auto *menu = list().findChild<QMenu *>("chatRowMenu");
    ASSERT_TRUE(menu);
    QAction *action = menu->findChild<QAction *>("chatAction." + text);
    ASSERT_TRUE(action) << text.toStdString();
    ASSERT_TRUE(action->isEnabled());
    action->trigger();
    menu->close();
  }
  QMessageBox *waitForAlert(const char *name) {
    QMessageBox *alert = nullptr;
    testsupport::waitUntil([&] {
      alert = window.findChild<QMessageBox *>(name);
      return alert && alert->isVisible();
    });
    return alert;
  }
};

TEST_F(ChatListWindow, AClickSelectsTheChatOfTheRow) {
  root->session().setChats({telegramChat("51", 4e9), telegramChat("52", 4e9 - 1)});
  settle();
  ASSERT_TRUE(content().chatList());
  QTest::mouseClick(list().list().viewport(), Qt::LeftButton, {}, rowRect("52").center());
  settle();
  EXPECT_EQ(model().selectedChatID(), QString("52"));
  EXPECT_TRUE(list().model().isSelected(list().model().rowOf("52")));
  EXPECT_FALSE(list().model().isSelected(list().model().rowOf("51")));

  // Typing in the search field filters the list at once.
  auto *search = list().findChild<QLineEdit *>("chatSearchField");
  QTest::keyClicks(search, "chat 51");
  settle();
  EXPECT_EQ(model().searchText(), "chat 51");
  EXPECT_EQ(idsOfRows(list().model()), QStringList{"51"});
}

// The keyboard after a click on a row, the first (with the pane showing no chat yet) and a later
// one: what the user types next is the chat's draft, never the list's search.
TEST_F(ChatListWindow, AfterAClickTypingReachesTheChatsComposer) {
  root->session().setChats({telegramChat("51", 4e9), telegramChat("52", 4e9 - 1)});
  model().setSelectedChatID(std::nullopt);
  settle();
  ASSERT_TRUE(testsupport::activate(window)) << "the display gave the window no focus";
  for (const char *chatID : {"52", "51"}) {
    SCOPED_TRACE(chatID);
    QTest::mouseClick(list().list().viewport(), Qt::LeftButton, {}, rowRect(chatID).center());
    settle();
    ASSERT_EQ(model().selectedChatID(), QString(chatID));
    QWidget *focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused->objectName(), "composerTextField");
    QTest::keyClicks(focused, "hi");
    settle();
    EXPECT_EQ(model().composerText(), "hi");
    EXPECT_EQ(model().searchText(), "");
    EXPECT_EQ(idsOfRows(list().model()), (QStringList{"51", "52", jabberChat}));
  }
}

// With the list focused, Up and Down select the previous or next chat, over the archived group's
// header and no further than either end; from no selection, the first chat.
TEST_F(ChatListWindow, UpAndDownInTheFocusedListSelectTheNeighbouringChat) {
  Chat archived = telegramChat("54", 4e9 - 3);
  archived.isArchived = true;
  root->session().setChats({telegramChat("51", 4e9), telegramChat("52", 4e9 - 1),
                            telegramChat("53", 4e9 - 2), archived});
  settle();
  ASSERT_EQ(idsOfRows(list().model()),
            (QStringList{"51", "52", "53", jabberChat, "[Archived]", "54"}));
  model().setSelectedChatID(std::nullopt);
  settle();
  ASSERT_TRUE(testsupport::activate(window)) << "the display gave the window no focus";
  list().list().setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(list().list().hasFocus());
  const struct {
    Qt::Key key;
    QString selected;
  } steps[] = {
      {Qt::Key_Down, "51"},       {Qt::Key_Down, "52"}, {Qt::Key_Down, "53"},
      {Qt::Key_Down, jabberChat}, {Qt::Key_Down, "54"}, {Qt::Key_Down, "54"},
      {Qt::Key_Up, jabberChat},   {Qt::Key_Up, "53"},   {Qt::Key_Up, "52"},
      {Qt::Key_Up, "51"},         {Qt::Key_Up, "51"},
  };
  for (const auto &step : steps) {
    QTest::keyClick(&list().list(), step.key);
    settle();
    EXPECT_EQ(model().selectedChatID(), step.selected)
        << (step.key == Qt::Key_Up ? "Up to " : "Down to ") << step.selected.toStdString();
    EXPECT_TRUE(list().list().hasFocus());
  }
  // The chat a key selects is brought into view.
  showNumberedChats(100, QStringLiteral("600"));
  for (int index = 0; index < 40; ++index)
    QTest::keyClick(&list().list(), Qt::Key_Down);
  settle();
  EXPECT_EQ(model().selectedChatID(), QString("640"));
  EXPECT_TRUE(list().list().viewport()->rect().contains(rowRect("640")));
}

// What is typed into the search field is drawn as the composer draws it: emoji sequences whole
// and in colour.
TEST_F(ChatListWindow, TheSearchFieldDrawsEmojiSequencesWhole) {
  auto *search = list().findChild<QLineEdit *>("chatSearchField");
  ASSERT_TRUE(search);
  expectTypedEmojiDrawnWhole(search);
}

// The "Add Jabber Contact" sheet of the New Chat menu draws what is typed into its fields as the
// composer draws it: emoji sequences whole and in colour.
TEST_F(ChatListWindow, TheAddJabberContactFieldsDrawEmojiSequencesWhole) {
  auto *newChat = list().findChild<QToolButton *>("newChatMenu");
  ASSERT_TRUE(newChat && newChat->menu());
  newChat->menu()->findChild<QAction *>("addJabberContactAction")->trigger();
  JabberAddContactView *sheet = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    sheet = list().findChild<JabberAddContactView *>();
    return sheet && QTest::qWaitForWindowExposed(sheet);
  }));
  for (QLineEdit *field : sheet->fields()) {
    SCOPED_TRACE(field->objectName().toStdString());
    expectTypedEmojiDrawnWhole(field);
  }
  sheet->close();
}

// One Tab from the search field reaches the list and Shift+Tab goes back, as the window handles
// the keys. The list with the keyboard marks the row its keys start from (the first chat's while
// none is selected, then the selected chat's) with a frame in the look's highlight colour, in
// either look; the list without it shows no mark.
TEST_F(ChatListWindow, OneTabFromTheSearchFieldReachesTheListWhichMarksWhereTheKeyboardIs) {
  root->session().setChats({telegramChat("51", 4e9), telegramChat("52", 4e9 - 1)});
  settle();
  ASSERT_TRUE(testsupport::activate(window)) << "the display gave the window no focus";
  auto *search = list().findChild<QLineEdit *>("chatSearchField");
  ASSERT_TRUE(search);
  QListView &rows = list().list();
  const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(window.windowHandle(), key, modifiers);
    settle();
  };
  // The pixels in the highlight colour along the edges of the chat's row, where the frame goes
  // (clear of the avatar, whose colours may come near it).
  const auto framePixels = [&](const QString &chatID) {
    const QRect row = rowRect(chatID).adjusted(0, 0, 0, -ChatRowDelegate::rowGap);
    const QImage shown = rows.viewport()->grab(row).toImage();
    const QRgb highlight = rows.palette().color(QPalette::Active, QPalette::Highlight).rgb();
    constexpr int edge = 4;
    int count = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const bool onEdge =
            x < edge || y < edge || x >= shown.width() - edge || y >= shown.height() - edge;
        const QRgb pixel = shown.pixel(x, y);
        if (onEdge && std::abs(qRed(pixel) - qRed(highlight)) +
                              std::abs(qGreen(pixel) - qGreen(highlight)) +
                              std::abs(qBlue(pixel) - qBlue(highlight)) <
                          40)
          ++count;
      }
    return count;
  };
  constexpr int framed = 300;
  struct LightAgain {
    ~LightAgain() { AppPalettes::apply(false); }
  } lightAgain;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark look" : "light look");
    AppPalettes::apply(dark);
    model().setSelectedChatID(std::nullopt);
    settle();
    QTest::mouseClick(search, Qt::LeftButton);
    ASSERT_TRUE(search->hasFocus());
    EXPECT_EQ(framePixels("51"), 0);

    press(Qt::Key_Tab);
    ASSERT_TRUE(rows.hasFocus()) << "the keyboard is at "
                                 << (QApplication::focusWidget()
                                         ? QApplication::focusWidget()->objectName().toStdString()
                                         : std::string("nothing"));
    EXPECT_GT(framePixels("51"), framed);
    EXPECT_EQ(framePixels("52"), 0);
    press(Qt::Key_Down);
    EXPECT_EQ(model().selectedChatID(), QString("51"));
    press(Qt::Key_Down);
    EXPECT_EQ(model().selectedChatID(), QString("52"));
    EXPECT_GT(framePixels("52"), framed);
    EXPECT_EQ(framePixels("51"), 0);
    const QString folder = QStringLiteral(QUORVEX_BINARY_DIR "/screenshots/window");
    QDir().mkpath(folder);
    list().grab().save(folder +
                       (dark ? "/chat-list-keyboard-dark.png" : "/chat-list-keyboard.png"));
    press(Qt::Key_Up);
    EXPECT_EQ(model().selectedChatID(), QString("51"));

    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(search->hasFocus());
    EXPECT_EQ(framePixels("51"), 0);
  }
}

// The window's menu buttons in the dark look, on a display of their own with the real pointer:
// each one's hover plate and keyboard plate are the dark look's, under its light symbol (a style
// sheet that hid the menu arrow kept the light look's white plate), and its hover look goes once
// its menu has taken the pointer away and closed (it stayed, as the display reports no leaving
// while a menu holds the pointer).
TEST_F(ChatListWindow, TheMenuButtonsAreDrawnInTheDarkLookAndLetGoOfTheirHoverWithTheirMenus) {
  if (!qEnvironmentVariableIsSet("QUORVEX_TEST_CHILD")) {
    appdesktop::DesktopTurn turn;
    ASSERT_TRUE(turn.held());
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
      GTEST_SKIP() << "no X display";
    EXPECT_TRUE(testsupport::exitsCleanlyInChild(
        QStringLiteral("ChatListWindow.TheMenuButtonsAreDrawnInTheDarkLook*"),
        {{"QT_QPA_PLATFORM", QString::fromLatin1(testsupport::xcbPlatform)}}));
    return;
  }
  struct LightAgain {
    ~LightAgain() { AppPalettes::apply(false); }
  } lightAgain;
  AppPalettes::apply(true);
  root->session().setChats({telegramChat("51", 4e9)});
  settle();
  model().setSelectedChatID(QStringLiteral("51"));
  settle();
  ASSERT_TRUE(testsupport::activate(window)) << "the display gave the window no focus";
  // Each button with what shows it.
  const struct {
    const char *name;
    std::function<QToolButton *()> shown;
  } buttons[] = {
      {"new-chat", [&] { return list().findChild<QToolButton *>("newChatMenu"); }},
      {"more",
       [&] {
         auto *pane = qobject_cast<ConversationView *>(content().conversation());
         return pane ? pane->header().moreButton() : nullptr;
       }},
      {"add-contact",
       [&]() -> QToolButton * {
         content().setSidebarSelection(ContentView::contactsSelection);
         settle();
         auto *directory = window.findChild<ContactDirectoryView *>();
         return directory ? directory->addButton() : nullptr;
       }},
  };
  // The display's own pointer, as a user moves it.
  const auto pointAt = [](const QWidget *widget, const QPoint &where) {
    const QPoint global = widget->mapToGlobal(where);
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                              QString::number(global.x()), QString::number(global.y())}) == 0;
  };
  const auto xdotool = [](const QStringList &arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
  };
  const auto greys = [](const QImage &image) {
    qint64 sum = 0;
    int lightest = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        sum += qGray(image.pixel(x, y));
        lightest = std::max(lightest, qGray(image.pixel(x, y)));
      }
    return std::pair{int(sum / (image.width() * image.height())), lightest};
  };
  const int windowGrey = qGray(window.palette().color(QPalette::Window).rgb());
  constexpr int plateDistance = 48;
  constexpr int symbolContrast = 64;
  QDir().mkpath(QStringLiteral(QUORVEX_BINARY_DIR "/screenshots/window"));
  for (const auto &row : buttons) {
    SCOPED_TRACE(row.name);
    QToolButton *button = row.shown();
    ASSERT_TRUE(button);
    ASSERT_TRUE(testsupport::waitUntil([&] { return button->isVisible(); }));
    ASSERT_TRUE(button->isEnabled());
    // Away from every button to begin with.
    ASSERT_TRUE(pointAt(&window, window.rect().bottomRight() - QPoint(8, 8)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !button->underMouse(); }));
    // The button as the window shows it.
    const auto picture = [&] {
      settle();
      return window.grab(QRect(button->mapTo(&window, QPoint()), button->size())).toImage();
    };
    const auto expectDarkPlate = [&](const char *state) {
      SCOPED_TRACE(state);
      const QImage shown = picture();
      shown.save(QStringLiteral(QUORVEX_BINARY_DIR "/screenshots/window/") +
                 QLatin1String(row.name) + QStringLiteral("-dark-") +
                 QString::fromLatin1(state).replace(u' ', u'-') + QStringLiteral(".png"));
      const auto [mean, lightest] = greys(shown);
      EXPECT_LE(std::abs(mean - windowGrey), plateDistance);
      EXPECT_GE(lightest - mean, symbolContrast);
    };
    const int plainGrey = greys(picture()).first;
    // The keyboard's plate, as Tab gives it.
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasFocus());
    expectDarkPlate("with the keyboard");
    button->clearFocus();
    EXPECT_NEAR(greys(picture()).first, plainGrey, 2);

    ASSERT_TRUE(pointAt(button, button->rect().center()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return button->underMouse(); }));
    expectDarkPlate("hovered");

    // The menu, opened with a click; the pointer moves onto its first item, and Escape closes it.
    QMenu *menu = button->menu();
    bool used = false;
    QObject::connect(
        menu, &QMenu::aboutToShow, menu,
        [&] {
          QTimer::singleShot(0, menu, [&] {
            EXPECT_TRUE(testsupport::waitUntil([&] { return menu->isVisible(); }));
            EXPECT_TRUE(pointAt(menu, menu->actionGeometry(menu->actions().first()).center()));
            EXPECT_TRUE(testsupport::waitUntil([&] { return menu->activeAction(); }));
            used = xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
          });
        },
        Qt::SingleShotConnection);
    ASSERT_TRUE(xdotool({QStringLiteral("click"), QStringLiteral("1")}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return used && !menu->isVisible(); }));
    testsupport::letTheLoopTurn(10);
    EXPECT_FALSE(button->underMouse());
    EXPECT_NEAR(greys(picture()).first, plainGrey, 2);
  }
}

// Chats that load later and sort in above the selected one keep its row where it was on screen
// (as far as the rows below it allow); a list scrolled away from the selection stays where it
// was.
TEST_F(ChatListWindow, TheSelectedRowStaysInViewWhenChatsSortInAboveIt) {
  QList<Chat> chats = showNumberedChats(5, QStringLiteral("600"));
  const QRect before = rowRect("600");
  ASSERT_TRUE(list().list().viewport()->rect().contains(before));

  for (int index = 0; index < 200; ++index)
    chats.append(telegramChat(QString::number(700 + index), 2e9 - index));
  root->session().setChats(chats);
  settle();
  ASSERT_GE(list().model().rowOf("600"), 200);
  EXPECT_TRUE(list().list().viewport()->rect().contains(rowRect("600")));

  // Scrolled to the top, away from the selection: a new order leaves the list there.
  list().list().verticalScrollBar()->setValue(0);
  chats.append(telegramChat(QStringLiteral("999"), 3e9));
  root->session().setChats(chats);
  settle();
  EXPECT_EQ(list().list().verticalScrollBar()->value(), 0);
  EXPECT_EQ(list().model().rowOf("999"), 0);
}

// The regions painted on a widget.
struct PaintedRegions : QObject {
  QRegion painted;
  int paints = 0;
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint) {
      painted += static_cast<QPaintEvent *>(event)->region();
      ++paints;
    }
    return QObject::eventFilter(watched, event);
  }
};

// Keystrokes in the composer change the selected chat's draft, shown in its row: the shown list
// repaints that row alone, never the rest of the list, and nothing of the conversation's header
// or transcript.
TEST_F(ChatListWindow, AKeystrokeRepaintsTheSelectedRowAlone) {
  QList<Chat> chats = showNumberedChats(200, QStringLiteral("601"));
  auto *field = window.findChild<QPlainTextEdit *>("composerTextField");
  ASSERT_TRUE(field);
  ASSERT_TRUE(field->isEnabled());
  field->setFocus();
  QTest::qWait(100);
  const QRect row = rowRect("601");
  ASSERT_TRUE(list().list().viewport()->rect().contains(row));

  PaintedRegions listPaints;
  list().list().viewport()->installEventFilter(&listPaints);
  auto *pane = qobject_cast<ConversationView *>(content().conversation());
  ASSERT_TRUE(pane);
  PaintedRegions headerPaints;
  pane->header().installEventFilter(&headerPaints);
  for (const char key : {'h', 'e', 'l', 'l', 'o'}) {
    QTest::keyClick(field, key);
    QTest::qWait(20);
  }
  EXPECT_EQ(model().selectedChat()->draftText, "hello");
  EXPECT_GT(listPaints.paints, 0);
  EXPECT_EQ(listPaints.painted.subtracted(row), QRegion())
      << "painted " << listPaints.painted.boundingRect().height() << " px of the list's height";
  EXPECT_EQ(headerPaints.paints, 0);

  // New previews in the same order: the changed rows in view are repainted, nothing else.
  chats[0].preview = chats[2].preview = chats[150].preview = QStringLiteral("new");
  listPaints.painted = {};
  root->session().setChats(chats);
  settle();
  QTest::qWait(20);
  const QRegion changed = QRegion(rowRect("600")) + rowRect("602");
  EXPECT_FALSE(listPaints.painted.isEmpty());
  EXPECT_EQ(listPaints.painted.subtracted(changed), QRegion());
}

TEST_F(ChatListWindow, DeletingAJabberChatAsksFirstAndKeepsTheContact) {
  ASSERT_TRUE(content().chatList());
  choose(jabberChat, "Delete Chat…");
  QMessageBox *alert = waitForAlert("deleteChatConfirmation");
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->text(), "Delete chat?");
  EXPECT_EQ(alert->informativeText(),
            "Delete your local conversation with bob@quorvex.test? The Jabber contact stays in "
            "your roster. A new message can start a new chat.");
  // Cancel: nothing goes.
  QTest::mouseClick(alert->findChild<QPushButton *>("cancelDeleteButton"), Qt::LeftButton);
  settle();
  EXPECT_EQ(model().chats().size(), 1);
  EXPECT_EQ(content().deletion().chatToDelete(), std::nullopt);

  choose(jabberChat, "Delete Chat…");
  alert = waitForAlert("deleteChatConfirmation");
  ASSERT_TRUE(alert);
  QTest::mouseClick(alert->findChild<QPushButton *>("deleteChatButton"), Qt::LeftButton);
  settle();
  EXPECT_TRUE(model().chats().isEmpty());
  EXPECT_TRUE(root->jabberSession().chats().isEmpty());
  EXPECT_EQ(model().selectedChatID(), std::nullopt);
}

// The chat list of a window whose Telegram session is signed in through the scripted
// stand-in TDLib.
struct ScriptedTelegramWindow : ChatListWindow {
  ScriptedTdjson tdlib;
  void adjust(AppRootParts &parts) override {
    parts.telegramRequestSender = {};
    parts.prepareTelegram = [](TelegramSession &session) {
      session.setLibraryFolder(ScriptedTdjson::folder());
      session.setReceiveInterval(10);
    };
  }
  static QJsonObject authorization(const char *state) {
    return {{"@type", "updateAuthorizationState"},
            {"authorization_state", QJsonObject{{"@type", state}}}};
  }
  // Signs in on the stand-in, which lists one private chat with the user; true once the window
  // lists it beside the Jabber chat.
  bool signInWithPrivateChat(qint64 chatID, qint64 userID, const QString &title) {
    tdlib.queue(authorization("authorizationStateWaitTdlibParameters"));
    tdlib.queue(authorization("authorizationStateReady"));
    tdlib.queue(QJsonObject{
        {"@type", "updateNewChat"},
        {"chat",
         QJsonObject{
             {"@type", "chat"},
             {"id", chatID},
             {"type", QJsonObject{{"@type", "chatTypePrivate"}, {"user_id", userID}}},
             {"title", title},
             {"can_be_deleted_only_for_self", true},
             {"positions", QJsonArray{QJsonObject{{"@type", "chatPosition"},
                                                  {"list", QJsonObject{{"@type", "chatListMain"}}},
                                                  {"order", "9000"},
                                                  {"is_pinned", false}}}}}}});
    return startAndOpen(root->session(), 94575, "0123456789abcdef0123456789abcdef") &&
           testsupport::waitUntil(
               [&] {
                 settle();
                 return root->session().isReady() && model().chats().size() == 2;
               },
               10000);
  }
  // Telegram refuses the contact's removal: the failure alert over the window, once it shows.
  QMessageBox *refuseContactRemoval() {
    tdlib.queue(QJsonObject{{"@type", "error"},
                            {"code", 400},
                            {"message", "USER_ID_INVALID"},
                            {"@extra", sent("removeContacts").first().value("@extra")}});
    QMessageBox *failure = waitForAlert("deletionFailedAlert");
    EXPECT_TRUE(failure && failure->text() == ChatDeletion::failureTitle &&
                failure->informativeText().contains("USER_ID_INVALID"));
    return failure;
  }
  QList<QJsonObject> sent(const char *type) {
    QList<QJsonObject> matching;
    for (const QJsonObject &request : tdlib.sentRequests())
      if (request.value("@type") == QLatin1String(type))
        matching.append(request);
    return matching;
  }
};

TEST_F(ScriptedTelegramWindow, ADeletionAnsweredAfterTheListClosedIsStillReported) {
  ASSERT_TRUE(signInWithPrivateChat(61, 610, "<b>Ann</b> & co"));

  choose("61", "Delete Chat and Contact…");
  QMessageBox *alert = waitForAlert("deleteChatConfirmation");
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->text(), "Delete chat and contact?");
  EXPECT_TRUE(alert->informativeText().startsWith("Remove <b>Ann</b> & co from your Telegram"));
  // A title from outside is shown as typed, never as markup.
  for (const QLabel *label : alert->findChildren<QLabel *>()) {
    if (!label->text().isEmpty()) {
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
  }
  QTest::mouseClick(alert->findChild<QPushButton *>("deleteChatButton"), Qt::LeftButton);
  settle();
  ASSERT_EQ(sent("removeContacts").size(), 1);
  EXPECT_TRUE(root->session().deletingChatIDs().contains("61"));

  // While it runs the item says so; then the column turns to the contacts and the list goes.
  list().openMenu(rowRect("61").center());
  auto *menu = list().findChild<QMenu *>("chatRowMenu");
  ASSERT_TRUE(menu);
  QAction *deleting = menu->findChild<QAction *>("chatAction.Deleting…");
  ASSERT_TRUE(deleting);
  EXPECT_FALSE(deleting->isEnabled());
  menu->close();
  content().setSidebarSelection(ContentView::contactsSelection);
  settle();
  EXPECT_EQ(content().chatList(), nullptr);

  // Telegram refuses: the failure is told over the window, the chat stays.
  QMessageBox *failure = refuseContactRemoval();
  ASSERT_TRUE(failure);
  EXPECT_TRUE(idsOfRows(ChatListModel(model())).contains("61"));
  QTest::mouseClick(failure->findChild<QPushButton *>("deletionFailedOK"), Qt::LeftButton);
  settle();
  EXPECT_EQ(content().deletion().failureAlert(), nullptr);
}

// The contacts directory hands its deletion to the same place as the chat list: a failure that
// comes after the column turned back to the chats is still told over the window.
TEST_F(ScriptedTelegramWindow, AContactDeletionAnsweredAfterTheDirectoryClosedIsStillReported) {
  ASSERT_TRUE(signInWithPrivateChat(71, 710, "Bea"));
  model().setContacts({ContactChoice{710, "Bea", "@bea", "B", std::nullopt, false}});

  content().setSidebarSelection(ContentView::contactsSelection);
  settle();
  auto *directory = window.findChild<ContactDirectoryView *>();
  ASSERT_TRUE(directory);
  directory->confirmDeletion(model().contacts().first());
  ASSERT_TRUE(directory->confirmationAlert());
  QTest::mouseClick(directory->confirmationAlert()->findChild<QPushButton *>("deleteButton"),
                    Qt::LeftButton);
  settle();
  ASSERT_EQ(sent("removeContacts").size(), 1);
  content().setSidebarSelection(ContentView::chatsSelection);
  settle();
  EXPECT_EQ(window.findChild<ContactDirectoryView *>(), nullptr);

  QMessageBox *failure = refuseContactRemoval();
  ASSERT_TRUE(failure);
  EXPECT_TRUE(idsOfRows(ChatListModel(model())).contains("71"));
}

// The Telegram status row: at most one case, the first that applies.
struct StatusCase {
  const char *name;
  bool enabled;
  const char *choice;
  bool credentials;
  std::optional<QString> error;
  bool ready;
  QString text;
  bool enableButton;
  bool reloadButton;
};
void PrintTo(const StatusCase &c, std::ostream *out) {
  *out << c.name;
}
const StatusCase statusCases[] = {
    {"CannotStartHidesTheError", true, "telegram", false, QString("boom"), false,
     ChatListView::cannotStartText, false, false},
    {"TurnedOff", false, "telegram", true, std::nullopt, false, ChatListView::turnedOffText, true,
     false},
    {"TurnedOffForAnotherChoiceShowsNothing", false, "jabber", true, QString("boom"), false, "",
     false, false},
    {"ErrorWhileSigningIn", true, "telegram", true, QString("<i>boom</i>"), false,
     "Telegram: <i>boom</i>", false, false},
    {"ErrorWhenReadyOffersReload", true, "", true, QString("boom"), true, "Telegram: boom", false,
     true},
    {"NothingToSay", true, "telegram", true, std::nullopt, true, "", false, false},
};
struct ChatListStatus : approot::RecordingRoot, ::testing::WithParamInterface<StatusCase> {};

TEST_P(ChatListStatus, ShowsTheFirstCaseThatApplies) {
  const StatusCase &c = GetParam();
  Preferences &preferences = *world.preferences.preferences;
  preferences.setBool(PreferenceKeys::telegramEnabled, c.enabled);
  preferences.setString(PreferenceKeys::initialProtocolChoice, c.choice);
  CredentialStore store(c.credentials ? approot::bundleWithCredentials() : BundleInfo(),
                        world.keyring);
  ASSERT_TRUE(testsupport::loaded(store));
  root->session().setErrorMessage(c.error);
  if (c.ready)
    root->session().setStep(TelegramSessionStep::ready());
  ChatListView view({model(),
                     root->session(),
                     root->jabberSession(),
                     store,
                     preferences,
                     root->content().deletion(),
                     EmoticonPackManager::shared(),
                     {}});
  view.show();
  auto *text = view.findChild<QLabel *>("telegramStatusText");
  EXPECT_EQ(text->text(), c.text);
  EXPECT_EQ(text->textFormat(), Qt::PlainText);
  EXPECT_EQ(view.findChild<QLabel *>("telegramStatusSymbol")->isVisible(),
            c.text == ChatListView::cannotStartText);
  EXPECT_EQ(view.findChild<QWidget *>("telegramStatusRow")->isVisible(), !c.text.isEmpty());
  auto *enable = view.findChild<QPushButton *>("enableTelegramButton");
  EXPECT_EQ(enable->isVisible(), c.enableButton);
  EXPECT_EQ(view.findChild<QPushButton *>("reloadTelegramButton")->isVisible(), c.reloadButton);
  if (c.enableButton) {
    QTest::mouseClick(enable, Qt::LeftButton);
    EXPECT_TRUE(preferences.boolValue(PreferenceKeys::telegramEnabled, false));
    EXPECT_FALSE(view.findChild<QWidget *>("telegramStatusRow")->isVisible());
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, ChatListStatus, ::testing::ValuesIn(statusCases),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

// Rows of every kind on screen at once, saved for a look: pinned and muted marks before the
// time, a draft in place of the preview, the full unread count, the empty pill, a title cut off
// at its end, the archived group, and the selected row's highlight.
// A preview's emoji are drawn in colour, though the row's text font holds black-and-white
// glyphs for them, those of a character and a selector or keycap mark too; the characters alone
// stay text.
TEST_F(ChatListWindow, APreviewsEmojiAreDrawnInColour) {
  // How many colourful pixels each draws at least (none: text): the keycaps are pale blue
  // boxes, the double exclamation marks red (the colour emoji font's copyright and trade mark
  // signs, which take the same path, are grey).
  struct Case {
    const char *name;
    const char *preview;
    int colourful;
  };
  const Case cases[] = {
      {"pictographs", "12 \U0001F60E\U0001F609", 50},
      {"keycaps", "1\uFE0F\u20E3#\uFE0F\u20E3", 10},
      {"signs followed by the selector", "\u00A9\uFE0F\u203C\uFE0F\u2049\uFE0F", 20},
      {"the characters alone", "1# \u00A9\u00AE\u2122\u203C", -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Chat chat = telegramChat("81", 4e9);
    chat.preview = QString::fromUtf8(c.preview);
    root->session().setChats({chat});
    settle();
    const int colourful = testsupport::colourfulPixels(previewLine("81", previewStart));
    if (c.colourful >= 0)
      EXPECT_GT(colourful, c.colourful);
    else
      EXPECT_EQ(colourful, 0);
  }
}

namespace {

// The line ends with the ellipsis's grey dots after its last emoji, not with an emoji cut off.
void expectEndsWithEllipsis(const QImage &line) {
  // The columns that hold ink: darker than the row's background, or colourful.
  const QColor background = line.pixelColor(line.width() - 1, line.height() - 1);
  const auto inked = [&](const QColor &pixel) {
    return pixel.hsvSaturationF() > 0.5 || std::abs(pixel.valueF() - background.valueF()) > 0.2;
  };
  int lastInk = -1;
  int lastColour = -1;
  for (int x = 0; x < line.width(); ++x)
    for (int y = 0; y < line.height(); ++y) {
      const QColor pixel = line.pixelColor(x, y);
      if (inked(pixel))
        lastInk = x;
      if (pixel.hsvSaturationF() > 0.5 && pixel.valueF() > 0.4)
        lastColour = x;
    }
  ASSERT_GT(lastColour, 0) << "no emoji drawn";
  // Grey ink after the last emoji: the ellipsis, at least as wide as its three dots.
  EXPECT_GT(lastInk - lastColour, 5)
      << "the line ends at " << lastInk << ", its last emoji at " << lastColour;
}

} // namespace

// A preview of emoji wider than its row is cut where the emoji font's glyphs, as drawn, leave
// room for the ellipsis: the line ends with the ellipsis's grey dots, not with an emoji cut off.
// A draft of thousands of emoji is cut the same way, from no more of it than the row can show.
TEST_F(ChatListWindow, AClippedPreviewOfEmojiEndsWithItsEllipsis) {
  for (const bool draft : {false, true}) {
    SCOPED_TRACE(draft ? "a draft" : "a last message");
    Chat chat = telegramChat("82", 4e9);
    // The text font's high voltage sign is a third narrower than the colour one.
    (draft ? chat.draftText : chat.preview) =
        QString::fromUtf8("\u26A1").repeated(draft ? 16000 : 60);
    root->session().setChats({chat});
    settle();
    expectEndsWithEllipsis(previewLine("82"));
  }
}

// A preview's emoji sequences are drawn as the transcript draws them: each one colour emoji, as
// wide as a pictograph.
TEST_F(ChatListWindow, APreviewsEmojiSequencesAreDrawnWholeInColour) {
  testsupport::expectEmojiSequencesDrawnWhole([&](const QString &preview) {
    Chat chat = telegramChat("83", 4e9);
    chat.preview = preview;
    root->session().setChats({chat});
    settle();
    return previewLine("83", previewStart);
  });
}

TEST_F(ChatListWindow, RowsOfEveryKindAsTheyAreDrawn) {
  QList<Chat> chats;
  Chat pinnedMuted = telegramChat("71", 4e9 + 5, true);
  pinnedMuted.isMuted = true;
  pinnedMuted.unreadCount = 1234;
  pinnedMuted.timestamp = "09:41";
  pinnedMuted.preview = "<b>not bold</b> :)";
  chats.append(pinnedMuted);
  Chat draft = telegramChat("72", 4e9 + 4);
  draft.draftText = "half a thought";
  draft.preview = "never shown";
  draft.timestamp = "Yesterday";
  chats.append(draft);
  Chat marked = telegramChat("73", 4e9 + 3);
  marked.isMarkedUnread = true;
  marked.title = QString("A title far too long for the column, it goes on and on and on");
  marked.timestamp = "Mon";
  chats.append(marked);
  Chat archived = telegramChat("74", 4e9 + 2);
  archived.isArchived = true;
  archived.timestamp = "12/01/26";
  chats.append(archived);
  root->session().setChats(chats);
  settle();
  model().setSelectedChatID(QString("72"));
  settle();
  ChatListModel &rows = list().model();
  rows.refreshNow();
  ASSERT_EQ(idsOfRows(rows), (QStringList{"71", "72", "73", jabberChat, "[Archived]", "74"}));
  // Each row is drawn at its height: the header is lower than a chat.
  QListView &view = list().list();
  EXPECT_EQ(view.visualRect(rows.index(0)).height(), ChatRowDelegate::rowHeight);
  EXPECT_EQ(view.visualRect(rows.index(4)).height(), ChatRowDelegate::headerHeight);
  const QString folder = QStringLiteral(QUORVEX_BINARY_DIR "/screenshots/window");
  QDir().mkpath(folder);
  list().grab().save(folder + "/chat-rows.png");
}

namespace {

// The IRC accounts in memory; writes are refused while `refuse` holds, as a keyring that cannot
// be reached refuses them (the test keyring cannot be made to fail on demand).
struct RefusingStorage : IRCAccountStorage {
  mutable QHash<QString, QByteArray> items;
  bool *refuse;
  explicit RefusingStorage(bool *refuseWrites) : refuse(refuseWrites) {}
  void readLater(const QString &key, ReadDone done) override {
    const ReadResult result =
        items.contains(key) ? ReadResult{items.value(key), std::nullopt} : ReadResult{};
    QTimer::singleShot(0, [done, result] { done(result); });
  }
  void writeLater(const QByteArray &data, const QString &key, WriteDone done) override {
    const std::optional<IRCAccountError> error =
        *refuse ? std::optional(IRCAccountError::keychain(-2)) : std::nullopt;
    if (!error)
      items.insert(key, data);
    QTimer::singleShot(0, [done, error] { done(error); });
  }
};

} // namespace

// An IRC channel whose removal from the automatic joins cannot be saved stays: joined, listed
// and stored; the failure is told. Saved, the channel is left and forgotten.
TEST_F(ChatListWindow, AnIRCChannelThatCannotBeTakenOutOfTheAccountStays) {
  bool refuse = false;
  Preferences &preferences = *world.preferences.preferences;
  IRCCredentialStore store(true, std::make_unique<RefusingStorage>(&refuse));
  ASSERT_TRUE(testsupport::loaded(store));
  const IRCCredentialStore::SaveResult saved = irctest::saved(
      store, std::nullopt, "irc.example.net", "6697", "me", "me", "Me", "#launch", "", true);
  ASSERT_TRUE(saved.id);
  QStringList commands;
  IRCSession *session = nullptr;
  IRCConnectionManager manager([&] {
    session = new IRCSession(preferences,
                             [&](const QString &command, IRCSession::CommandCompletion done) {
                               commands.append(command);
                               if (done)
                                 done(std::nullopt);
                             });
    return session;
  });
  manager.connect(store.accounts());
  ASSERT_TRUE(session);
  session->handleLine(":irc.example.net 001 me :Welcome");
  session->handleLine(":me!u@h JOIN #launch");
  settle();
  manager.publish();
  ASSERT_EQ(manager.chats().size(), 1);
  const Chat channel = manager.chats().first();
  ChatDeletion deletion({model(), root->session(), root->jabberSession(), manager, store}, &window);

  refuse = true;
  commands.clear();
  deletion.run(channel);
  QMessageBox *failure = waitForAlert("deletionFailedAlert");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->informativeText(), IRCAccountError::keychain(-2).text());
  EXPECT_EQ(manager.chats().size(), 1);
  EXPECT_FALSE(commands.join(" ").contains("PART"));
  EXPECT_EQ(store.accounts().first().details.channels, "#launch");
  failure->close();

  refuse = false;
  deletion.run(channel);
  settle();
  EXPECT_TRUE(commands.join(" ").contains("PART #launch"));
  EXPECT_TRUE(manager.chats().isEmpty());
  EXPECT_EQ(store.accounts().first().details.channels, "");
}
