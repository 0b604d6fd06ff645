#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class ChatDeletion;
class ChatListModel;
class ChatRowDelegate;
class ChatViewModel;
class CredentialStore;
class EmoticonPackManager;
class JabberSession;
class Preferences;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;
class TelegramSession;

// The left column's merged chat list: a search field and the "New Chat" menu, at most one
// Telegram status row, and the chats as a painted list (the archived ones as a group at the
// end). A click selects a chat and hands the keyboard to its composer (chatClicked); Up and
// Down in the focused list select the previous or next chat; a secondary click opens a chat's
// actions. The chats, the search text and the selection live in the view model.
class ChatListView : public QWidget {
  Q_OBJECT
public:
  static constexpr auto cannotStartText =
      "Telegram cannot start in this copy of Quorvex. Install a configured release to reconnect "
      "using your saved session.";
  static constexpr auto turnedOffText = "Telegram is turned off.";
  static constexpr auto errorPrefix = "Telegram: ";

  struct Parts {
    ChatViewModel &viewModel;
    TelegramSession &telegram;
    JabberSession &jabber;
    CredentialStore &credentialStore;
    Preferences &preferences;
    ChatDeletion &deletion;
    EmoticonPackManager &emoticons;
    // Opens the Telegram new-conversation sheet in its "contacts" mode; unset does nothing.
    std::function<void()> openNewConversation;
  };

  explicit ChatListView(Parts parts, QWidget *parent = nullptr);
  ~ChatListView() override;

  ChatListModel &model() const { return *model_; }
  QListView &list() const { return *list_; }
  ChatRowDelegate &delegate() const { return *delegate_; }
  // Opens the context menu of the row at a list position (as a secondary click does).
  void openMenu(const QPoint &viewportPosition);
  // Selects the chat step rows away from the selected one (-1 the previous, +1 the next), over
  // the archived group's header and no further than either end; with no selected chat in the
  // list, the first chat. The chat is brought into view.
  void selectNeighbour(int step);

signals:
  // The user clicked a chat's row, which selected the chat.
  void chatClicked();

private:
  // Where the list was scrolled before a new order, and where the selected chat's row was in
  // the viewport when it was in view.
  struct ScrollAnchor {
    int scrolled = 0;
    std::optional<QString> chatID;
    int top = 0;
  };
  ScrollAnchor scrollAnchor() const;
  void restoreScroll(const ScrollAnchor &anchor);
  QWidget *buildHeader();
  QWidget *buildStatusRow();
  void updateStatusRow();
  void openJabberContactSheet();

  ChatViewModel &viewModel_;
  TelegramSession &telegram_;
  JabberSession &jabber_;
  CredentialStore &credentialStore_;
  Preferences &preferences_;
  ChatDeletion &deletion_;
  std::function<void()> openNewConversation_;
  ChatListModel *model_;
  ChatRowDelegate *delegate_;
  QLineEdit *search_ = nullptr;
  QToolButton *newChat_ = nullptr;
  QWidget *statusRow_ = nullptr;
  QLabel *statusSymbol_ = nullptr;
  QLabel *statusText_ = nullptr;
  QPushButton *enableTelegram_ = nullptr;
  QPushButton *reloadTelegram_ = nullptr;
  QListView *list_;
};
