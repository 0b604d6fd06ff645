// The main layout: the side drawer and its destinations, the left column, the conversation
// column and its identity, the message-view selection, the openers of the options window and
// pending installs, driven through the real widgets of a root view.
#include "app/ContentView.h"
#include "AppRootFixture.h"
#include "app/ChatListView.h"
#include "app/IconSidebarView.h"
#include "irc/IRCGroupListView.h"
#include "platform/AppEvents.h"
#include "platform/Preferences.h"
#include "transcript/AdiumMessageStyleManager.h"
#include "transcript/EmoticonPackManager.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// What a stored selection shows: the six built-in styles and installed styles; anything else
// is the default style.
struct StyleCase {
  const char *name;
  const char *stored;
  MessageViewStyle shown;
};
void PrintTo(const StyleCase &c, std::ostream *out) {
  *out << c.name;
}
const StyleCase styleCases[] = {
    {"BuiltIn", "nightShiftSolar", MessageViewStyle::nightShiftSolar},
    {"Installed", "adium:org.example.none", MessageViewStyle::adiumMessageStyle},
    {"EarlierStyle", "terminal", MessageViewStyle::nightShiftMoonstone},
    {"InstalledCaseName", "adiumMessageStyle", MessageViewStyle::nightShiftMoonstone},
    {"Unknown", "sparkles", MessageViewStyle::nightShiftMoonstone},
    {"Empty", "", MessageViewStyle::nightShiftMoonstone},
};
class EffectiveStyle : public ::testing::TestWithParam<StyleCase> {};

// The layout of a root view in a window, with managers of its own and the options window
// replaced by a record of what was asked.
struct Layout : approot::RecordingRoot {
  std::unique_ptr<EmoticonPackManager> emoticons;
  std::unique_ptr<AdiumMessageStyleManager> styles;
  QTemporaryDir folders;
  QList<ContentView::PreferencesRequest> opened;
  QList<MessageViewStyle> panesMade;
  int newConversations = 0;
  QWidget window;

  void adjust(AppRootParts &parts) override {
    Preferences &preferences = *world.preferences.preferences;
    emoticons = std::make_unique<EmoticonPackManager>(preferences, folders.filePath("packs"));
    styles = std::make_unique<AdiumMessageStyleManager>(preferences, folders.filePath("styles"));
    parts.emoticons = emoticons.get();
    parts.adiumStyles = styles.get();
    parts.layout.openPreferences = [this](const ContentView::PreferencesRequest &request) {
      opened.append(request);
    };
    parts.layout.openNewConversation = [this] { ++newConversations; };
    parts.layout.makeConversation = [this](MessageViewStyle style, QWidget *parent) {
      panesMade.append(style);
      return new QWidget(parent);
    };
  }
  void TearDown() override { root.reset(); }
  void showWindow() {
    root->setParent(&window);
    window.resize(1280, 820);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
  }
  ContentView &content() { return root->content(); }
  Preferences &preferences() { return *world.preferences.preferences; }
  void click(const QString &objectName) {
    auto *button = window.findChild<QAbstractButton *>(objectName);
    ASSERT_TRUE(button) << objectName.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
  }
};

// What the stored selection becomes when the layout comes on screen.
struct RepairCase {
  const char *name;
  std::optional<QString> stored;
  std::optional<QString> after; // none: still not stored
};
void PrintTo(const RepairCase &c, std::ostream *out) {
  *out << c.name;
}
const RepairCase repairCases[] = {
    {"EarlierStyleBecomesDefault", QString("terminal"), QString("nightShiftMoonstone")},
    {"MissingInstalledStyleStays", QString("adium:org.example.none"),
     QString("adium:org.example.none")},
    {"BuiltInStays", QString("nightShiftSolar"), QString("nightShiftSolar")},
    {"InstalledCaseNameBecomesDefault", QString("adiumMessageStyle"),
     QString("nightShiftMoonstone")},
    {"NothingStoredStaysUnwritten", std::nullopt, std::nullopt},
};
struct SelectionRepair : Layout, ::testing::WithParamInterface<RepairCase> {};

} // namespace

TEST_P(EffectiveStyle, OfTheStoredSelection) {
  EXPECT_EQ(ContentView::effectiveStyle(GetParam().stored), GetParam().shown);
}
INSTANTIATE_TEST_SUITE_P(Cases, EffectiveStyle, ::testing::ValuesIn(styleCases),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_P(SelectionRepair, WhenTheLayoutComesOnScreen) {
  const QString key = PreferenceKeys::messageViewStyle;
  if (GetParam().stored)
    preferences().setString(key, *GetParam().stored);
  showWindow();
  if (GetParam().after)
    EXPECT_EQ(preferences().stringValue(key), *GetParam().after);
  else
    EXPECT_FALSE(preferences().contains(key));
}
INSTANTIATE_TEST_SUITE_P(Cases, SelectionRepair, ::testing::ValuesIn(repairCases),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(Layout, DrawerColumnsAndLimits) {
  showWindow();
  EXPECT_EQ(content().minimumWidth(), 980);
  QWidget *left = window.findChild<QWidget *>("leftColumn");
  EXPECT_EQ(left->minimumWidth(), 300);
  EXPECT_EQ(left->maximumWidth(), 420);
  EXPECT_EQ(window.findChild<QWidget *>("conversationColumn")->minimumWidth(), 560);
  EXPECT_FALSE(content().splitter().childrenCollapsible());
  EXPECT_EQ(content().drawer().width(), ContentView::drawerWidth);

  // The requests button is always there, with its count.
  EXPECT_EQ(content().requestsAction().text(), "Jabber Requests (0)");
  // The drawer switch hides the drawer with its divider and says what it would do next.
  EXPECT_EQ(content().drawerAction().text(), "Hide Side Drawer");
  click("sideDrawerActionButton");
  EXPECT_FALSE(content().drawer().isVisible());
  EXPECT_FALSE(window.findChild<QWidget *>("sideDrawerDivider")->isVisible());
  EXPECT_EQ(content().drawerAction().text(), "Show Side Drawer");
  EXPECT_EQ(content().drawerAction().toolTip(), "Show Side Drawer");
  click("sideDrawerActionButton");
  EXPECT_TRUE(content().drawer().isVisible());
}

TEST_F(Layout, DrawerDestinationsChooseTheLeftColumn) {
  showWindow();
  EXPECT_NE(content().chatList(), nullptr);
  click("drawer.Groups");
  EXPECT_EQ(content().sidebarSelection(), "Groups");
  EXPECT_TRUE(qobject_cast<IRCGroupListView *>(content().leftColumn()));
  click("drawer.Contacts");
  EXPECT_EQ(content().sidebarSelection(), "Contacts");
  EXPECT_EQ(content().chatList(), nullptr);
  EXPECT_TRUE(opened.isEmpty());

  // A Jabber chat opened elsewhere brings the chats back.
  root->jabberSession().openChat("carol@quorvex.test");
  settle();
  EXPECT_EQ(content().sidebarSelection(), "Chats");
  EXPECT_NE(content().chatList(), nullptr);

  // The list keeps its own state only while it is shown.
  content().chatList()->findChild<QWidget *>("chatSearchField")->setProperty("marker", 1);
  click("drawer.Groups");
  click("drawer.Chats");
  EXPECT_FALSE(
      content().chatList()->findChild<QWidget *>("chatSearchField")->property("marker").isValid());
}

TEST_F(Layout, EveryOpenerOfTheOptionsWindow) {
  showWindow();
  click("profileAvatarButton");
  click("drawer.Settings");
  // "Settings" shows the chat list while the options window is open, and "Chats" after.
  EXPECT_EQ(content().sidebarSelection(), "Settings");
  EXPECT_NE(content().chatList(), nullptr);
  EXPECT_TRUE(content().isShowingPreferences());
  content().preferencesClosed();
  EXPECT_EQ(content().sidebarSelection(), "Chats");
  EXPECT_FALSE(content().isShowingPreferences());
  // Clicked again while selected: opens again.
  click("drawer.Settings");
  AppEvents::shared().postShowQuorvexOptions();
  settle();
  ASSERT_EQ(opened.size(), 4);
  EXPECT_TRUE(opened[0].avatar);
  for (const ContentView::PreferencesRequest &request : opened)
    EXPECT_EQ(request.emoticonRequest, std::nullopt);
  EXPECT_FALSE(opened[1].avatar);

  // An emoticon pack installed while shown: at the Emoticons pane, the request consumed.
  const QUuid request = QUuid::createUuid();
  emoticons->setPendingPreferencesRequest(request);
  settle();
  ASSERT_EQ(opened.size(), 5);
  EXPECT_EQ(opened.last().emoticonRequest, request);
  EXPECT_EQ(emoticons->pendingPreferencesRequest(), std::nullopt);
  EXPECT_EQ(content().emoticonSettingsRequest(), request);

  // A message style installed: selected, the options window asked for without a request, the
  // conversation pane made anew for the new selection.
  const qsizetype panes = panesMade.size();
  styles->setPendingInstalledSelection(QString("adium:org.example.new"));
  settle();
  ASSERT_EQ(opened.size(), 6);
  EXPECT_EQ(opened.last().emoticonRequest, std::nullopt);
  EXPECT_EQ(preferences().stringValue(PreferenceKeys::messageViewStyle), "adium:org.example.new");
  EXPECT_EQ(styles->pendingInstalledSelection(), std::nullopt);
  ASSERT_EQ(panesMade.size(), panes + 1);
  EXPECT_EQ(panesMade.last(), MessageViewStyle::adiumMessageStyle);
}

TEST_F(Layout, InstallsFinishedBeforeTheLayoutShowsAreTakenOnceWhenItDoes) {
  const QUuid request = QUuid::createUuid();
  styles->setPendingInstalledSelection(QString("adium:org.example.early"));
  emoticons->setPendingPreferencesRequest(request);
  settle();
  EXPECT_TRUE(opened.isEmpty());
  showWindow();
  // The emoticon request comes last, so the window opens at the Emoticons pane.
  ASSERT_FALSE(opened.isEmpty());
  EXPECT_EQ(opened.last().emoticonRequest, request);
  EXPECT_EQ(preferences().stringValue(PreferenceKeys::messageViewStyle), "adium:org.example.early");
  EXPECT_EQ(styles->pendingInstalledSelection(), std::nullopt);
  EXPECT_EQ(emoticons->pendingPreferencesRequest(), std::nullopt);
  // Shown again: nothing more.
  const qsizetype asked = opened.size();
  window.hide();
  window.show();
  settle();
  EXPECT_EQ(opened.size(), asked);
}

TEST_F(Layout, TheConversationPaneStartsOverWhenItsIdentityChanges) {
  showWindow();
  ASSERT_EQ(panesMade.size(), 1);
  EXPECT_EQ(content().conversationIdentity(), "nightShiftMoonstone-0");
  preferences().setString(PreferenceKeys::messageViewStyle, "nightShiftSage");
  settle();
  EXPECT_EQ(content().conversationIdentity(), "nightShiftSage-0");
  ASSERT_EQ(panesMade.size(), 2);
  EXPECT_EQ(panesMade.last(), MessageViewStyle::nightShiftSage);
  // Another preference: the pane stays.
  preferences().setBool(PreferenceKeys::soundsEnabled, false);
  settle();
  EXPECT_EQ(panesMade.size(), 2);
}

TEST_F(Layout, TheDrawerFollowsTheProfilePicturePreference) {
  showWindow();
  IconSidebarView &drawer = content().drawer();
  EXPECT_EQ(drawer.profileAvatarPath(), "");
  auto *avatar = window.findChild<QAbstractButton *>("profileAvatarButton");
  EXPECT_EQ(avatar->toolTip(), "Change Avatar");
  const QImage symbol = avatar->grab().toImage();
  preferences().setString(PreferenceKeys::profileAvatarPath, "/nonexistent/avatar.png");
  settle();
  // A picture that cannot be read shows the monogram, not the symbol.
  EXPECT_NE(avatar->grab().toImage(), symbol);
  preferences().setString(PreferenceKeys::profileAvatarPath, "");
  settle();
  EXPECT_EQ(avatar->grab().toImage(), symbol);
}

// The drawer paints the profile picture from a copy scaled once when the preference changed,
// made away from the event loop: a paint reads no file (a large photo took most of a second).
TEST_F(Layout, TheDrawerPaintsItsOwnCopyOfTheProfilePicture) {
  showWindow();
  auto *avatar = window.findChild<QAbstractButton *>("profileAvatarButton");
  const QImage symbol = avatar->grab().toImage();
  const QString path = folders.filePath("avatar.png");
  QImage photo(1600, 1200, QImage::Format_RGB32);
  photo.fill(QColor(200, 40, 90));
  ASSERT_TRUE(photo.save(path));
  const auto showsPhoto = [&](const QImage &shown) {
    const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    return middle.red() > 150 && middle.blue() < 130;
  };

  preferences().setString(PreferenceKeys::profileAvatarPath, path);
  QImage shown;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    settle();
    shown = avatar->grab().toImage();
    return showsPhoto(shown);
  }));
  // Painted again without the file: the same picture.
  ASSERT_TRUE(QFile::remove(path));
  avatar->update();
  settle();
  EXPECT_EQ(avatar->grab().toImage(), shown);

  preferences().setString(PreferenceKeys::profileAvatarPath, "");
  settle();
  EXPECT_EQ(avatar->grab().toImage(), symbol);
}

TEST_F(Layout, TheNewChatMenuOpensBothSheets) {
  showWindow();
  auto *menuButton = window.findChild<QToolButton *>("newChatMenu");
  ASSERT_TRUE(menuButton);
  EXPECT_EQ(menuButton->toolTip(), "New Chat");
  QMenu *menu = menuButton->menu();
  menu->findChild<QAction *>("newTelegramChatAction")->trigger();
  EXPECT_EQ(newConversations, 1);
  menu->findChild<QAction *>("addJabberContactAction")->trigger();
  QDialog *sheet = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    sheet = window.findChild<QDialog *>();
    return sheet && sheet->isVisible();
  }));
  EXPECT_TRUE(sheet->inherits("JabberAddContactView"));
  sheet->close();
}
