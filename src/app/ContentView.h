#pragma once

#include "transcript/MessageViewStyle.h"

#include <QString>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class AdiumMessageStyleManager;
class ChangeObserver;
class ChatDeletion;
class ChatListView;
class ChatViewModel;
class CredentialStore;
class EmoticonPackManager;
class IconSidebarView;
class IRCConnectionManager;
class IRCCredentialStore;
class JabberSession;
class Preferences;
class QAction;
class QSplitter;
class QVBoxLayout;
class TelegramSession;

// The working layout of the main window: the icon side drawer, a left column showing the chat
// list, the contacts directory or the IRC rooms, and the conversation column, with the Jabber
// request banner above them and a toolbar with the requests button and the drawer switch. It is
// the one place that opens the options window: for the drawer's avatar and "Settings", for
// "showQuorvexOptions", and after an emoticon pack or a message style was installed (an install
// finished while the layout is off screen waits until it comes on screen). Each time it comes
// on screen it repairs the stored message-view selection.
//
// The conversation pane, the contacts directory, the options window and the new-conversation
// sheet are made by whoever builds the layout (Seams); without them the column shows a plain
// placeholder and the openers do nothing.
class ContentView : public QWidget {
  Q_OBJECT
public:
  static constexpr auto chatsSelection = "Chats";
  static constexpr auto contactsSelection = "Contacts";
  static constexpr auto groupsSelection = "Groups";
  static constexpr int drawerWidth = 94;
  static constexpr int columnMinimumWidth = 300;
  static constexpr int columnPreferredWidth = 350;
  static constexpr int columnMaximumWidth = 420;
  static constexpr int conversationMinimumWidth = 560;
  static constexpr int conversationPreferredWidth = 820;
  static constexpr int minimumContentWidth = 980;
  static constexpr auto emptyConversationText = "Choose a conversation";

  struct Models {
    EmoticonPackManager &emoticons;
    AdiumMessageStyleManager &adiumStyles;
    ChatViewModel &viewModel;
    TelegramSession &telegram;
    JabberSession &jabber;
    IRCConnectionManager &irc;
    IRCCredentialStore &ircStore;
    CredentialStore &credentialStore;
    Preferences &preferences;
  };

  // How the options window is asked for: at the Emoticons pane when emoticonRequest holds a
  // value; avatar tells that the drawer's picture asked.
  struct PreferencesRequest {
    std::optional<QUuid> emoticonRequest;
    bool avatar = false;
  };

  struct Seams {
    // The conversation pane for the effective style; rebuilt whenever the identity changes.
    std::function<QWidget *(MessageViewStyle style, QWidget *parent)> makeConversation;
    std::function<QWidget *(ChatDeletion &deletion, QWidget *parent)> makeContactDirectory;
    // Shows the options window (or turns the open one to the request); the window reports its
    // closing through preferencesClosed().
    std::function<void(const PreferencesRequest &request)> openPreferences;
    std::function<void()> openNewConversation;
  };

  ContentView(Models models, Seams seams = {}, QWidget *parent = nullptr);
  ~ContentView() override;

  // The style a stored selection shows: an installed style for "adium:…", one of the six
  // built-in styles by name, the default style for anything else.
  static MessageViewStyle effectiveStyle(const QString &selection);
  QString messageViewSelection() const;
  QString conversationIdentity() const;

  const QString &sidebarSelection() const { return sidebarSelection_; }
  void setSidebarSelection(const QString &selection);
  bool isSideDrawerVisible() const { return drawer_ != nullptr && drawerShown_; }
  void setSideDrawerVisible(bool visible);
  bool isShowingPreferences() const { return showingPreferences_; }
  const std::optional<QUuid> &emoticonSettingsRequest() const { return emoticonRequest_; }
  // The options window has closed, however it was closed.
  void preferencesClosed();
  void showJabberRequests();
  // Hands the keyboard to the conversation pane, which gives it to its composer: what the user
  // types after choosing or opening a chat is a message to it.
  void focusConversation();

  // Parts shown now, for tests.
  QWidget *leftColumn() const { return leftView_; }
  ChatListView *chatList() const;
  QWidget *conversation() const { return conversation_; }
  IconSidebarView &drawer() const { return *drawer_; }
  QSplitter &splitter() const { return *splitter_; }
  ChatDeletion &deletion() const { return *deletion_; }
  QAction &requestsAction() const { return *requestsAction_; }
  QAction &drawerAction() const { return *drawerAction_; }

signals:
  void sidebarSelectionChanged();
  void conversationRebuilt();

protected:
  void showEvent(QShowEvent *event) override;

private:
  QWidget *buildToolbar();
  void showLeftColumn();
  void rebuildConversation();
  void repairMessageViewSelection();
  void consumePendingMessageViewInstall();
  void consumePendingEmoticonInstall();
  void openPreferences(const std::optional<QUuid> &emoticonRequest, bool avatar);
  void observe();
  void updateToolbar();

  Models models_;
  Seams seams_;
  ChangeObserver *observers_;
  ChatDeletion *deletion_;
  QString sidebarSelection_ = QString::fromLatin1(chatsSelection);
  bool drawerShown_ = true;
  bool showingPreferences_ = false;
  bool shouldOpenAvatarSettings_ = false;
  std::optional<QUuid> emoticonRequest_;
  QString shownIdentity_;
  IconSidebarView *drawer_;
  QWidget *drawerDivider_;
  QSplitter *splitter_;
  QWidget *leftHolder_;
  QVBoxLayout *leftLayout_;
  QWidget *leftView_ = nullptr;
  QString leftKind_;
  QWidget *conversationHolder_;
  QVBoxLayout *conversationLayout_;
  QWidget *conversation_ = nullptr;
  QAction *requestsAction_;
  QAction *drawerAction_;
};
