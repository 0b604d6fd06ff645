#pragma once

#include "core/ChatModel.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>

class ChatDeletion;
class ChatViewModel;
class ContactRowDelegate;
class ContactRowModel;
class JabberAddContactView;
class JabberSession;
class NewConversationView;
class Preferences;
class QLabel;
class QLineEdit;
class QMenu;
class QListView;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TelegramSession;
struct ContactRow;

// The contacts pane of the window's list column: the Telegram contacts (as the view model holds
// them) and the Jabber roster in one list under one search field, with the sessions' error
// texts above it. A click on a row opens the chat with that contact; the add menu opens the
// new-conversation sheet at its add-contact form or the Jabber add-contact sheet; a Telegram
// row's menu deletes the contact with the user's copy of the chat, after a confirmation.
//
// The pane keeps nothing but its search text, its sheets and alerts: every list is read from
// the view model and the sessions when they change, and every action goes to them. It shows
// the sessions' error texts for as long as they hold them and never clears one. Besides the
// Telegram error it shows the Telegram session's conversation error, so that an opening the
// session refuses (not signed in, no answer in time) is seen here too.
class ContactDirectoryView : public QWidget {
  Q_OBJECT
public:
  static constexpr auto searchPrompt = "Search All Contacts";
  static constexpr auto emptyTitle = "No Contacts";
  static constexpr auto emptyText = "Your Telegram and Jabber contacts will appear here.";
  static constexpr auto noMatchText = "No contacts match your search.";
  static constexpr auto pendingText = "Request sent · awaiting approval";

  // deletion: the layout's, which runs a confirmed deletion and tells its failure.
  ContactDirectoryView(ChatViewModel &viewModel, TelegramSession &telegramSession,
                       JabberSession &jabberSession, Preferences &preferences,
                       ChatDeletion &deletion, QWidget *parent = nullptr);

  // The rows shown: the "Telegram" section with the matching Telegram contacts in the view
  // model's order, then the "Jabber" section with the matching roster online first and by
  // name; a section without rows is left out.
  QList<ContactRow> rows() const;

  // What the add menu's items and a Telegram row's menu item do.
  void showNewConversation();
  void showJabberAddContact();
  void confirmDeletion(const ContactChoice &contact);

  // The parts a user sees, for tests.
  QLineEdit *searchField() const { return search_; }
  QToolButton *addButton() const { return add_; }
  QLabel *jabberHistoryErrorLabel() const { return jabberHistoryError_; }
  QLabel *telegramErrorLabel() const { return telegramError_; }
  QLabel *conversationErrorLabel() const { return conversationError_; }
  QPushButton *refreshTelegramButton() const { return refreshTelegram_; }
  QLabel *jabberRequestErrorLabel() const { return jabberRequestError_; }
  QPushButton *refreshJabberButton() const { return refreshJabber_; }
  QWidget *emptyState() const { return emptyState_; }
  QLabel *emptyDescriptionLabel() const { return emptyDescription_; }
  QListView *list() const { return list_; }
  ContactRowDelegate *delegate() const { return delegate_; }
  NewConversationView *newConversationSheet() const;
  JabberAddContactView *jabberAddContactSheet() const;
  QMessageBox *confirmationAlert() const;
  QMessageBox *deletionErrorAlert() const;
  // The menu a Telegram row opens, built for the row (none for other rows).
  QMenu *makeRowMenu(int row);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QWidget *makeSearchBar();
  QWidget *makeEmptyState();
  void refreshRows();
  void refreshErrors();
  void refreshStatusIcons();
  void openRow(int row);
  void deleteContact(const ContactChoice &contact);

  ChatViewModel &viewModel_;
  TelegramSession &telegram_;
  JabberSession &jabber_;
  Preferences &preferences_;
  ChatDeletion &deletion_;

  QLineEdit *search_ = nullptr;
  QToolButton *add_ = nullptr;
  QLabel *jabberHistoryError_ = nullptr;
  QLabel *telegramError_ = nullptr;
  QLabel *conversationError_ = nullptr;
  QPushButton *refreshTelegram_ = nullptr;
  QLabel *jabberRequestError_ = nullptr;
  QPushButton *refreshJabber_ = nullptr;
  QStackedWidget *content_ = nullptr;
  QWidget *emptyState_ = nullptr;
  QLabel *emptyDescription_ = nullptr;
  QListView *list_ = nullptr;
  ContactRowModel *model_ = nullptr;
  ContactRowDelegate *delegate_ = nullptr;
  QTimer rowsRefresh_;
  QPoint lastRelease_; // in the list's viewport
  QPointer<NewConversationView> newConversation_;
  QPointer<JabberAddContactView> jabberAddContact_;
  QPointer<QMessageBox> confirmation_;
};
