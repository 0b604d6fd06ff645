#pragma once

#include "core/ChatModel.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class ChatViewModel;
class IRCConnectionManager;
class IRCCredentialStore;
class JabberSession;
class TelegramSession;
class QWidget;

// Deleting a whole chat, as confirmed by the user: a Jabber chat loses its local history (the
// contact stays); an IRC channel is left, taken out of the account's automatic joins and
// forgotten; a Telegram private chat is deleted together with its contact, and so is a Telegram
// contact chosen in the contacts directory with the user's copy of its chat. Every successful
// deletion ends with the view model dropping the chat.
//
// Lives as long as the window's layout, not the chat list or the contacts directory: a Telegram
// answer that comes after the column turned to another view still ends here, and a failure is
// told in an alert over the window.
class ChatDeletion : public QObject {
  Q_OBJECT
public:
  static constexpr auto failureTitle = "Deletion could not be completed";

  struct Parts {
    ChatViewModel &viewModel;
    TelegramSession &telegram;
    JabberSession &jabber;
    IRCConnectionManager &irc;
    IRCCredentialStore &ircStore;
  };

  // window: where the failure alert is shown.
  ChatDeletion(Parts parts, QWidget *window, QObject *parent = nullptr);
  ~ChatDeletion() override;

  // The confirmation's title, message and destructive button for a chat.
  struct Confirmation {
    QString title;
    QString message;
    QString deleteButton;
  };
  static Confirmation confirmationFor(const Chat &chat);

  // Asks the user, in an alert over `over`, whether to delete the chat; deletes it on yes.
  void confirm(const Chat &chat, QWidget *over);
  // Deletes at once, by the chat's network.
  void run(const Chat &chat);
  // Deletes the Telegram contact with the user's copy of its chat; the chat listed for it now is
  // the one the view model drops.
  void runContact(qint64 userID);

  // The alerts on screen, if any (for tests).
  QMessageBox *confirmationAlert() const { return confirmation_; }
  QMessageBox *failureAlert() const { return failure_; }
  const std::optional<Chat> &chatToDelete() const { return chatToDelete_; }

signals:
  void failed(const QString &text);

private:
  void deleteIRC(const Chat &chat);
  void forgetIRC(const Chat &chat);
  void finishTelegram(const std::optional<QString> &failure, const std::optional<Chat> &chat);
  void showFailure(const QString &text);

  ChatViewModel &viewModel_;
  TelegramSession &telegram_;
  JabberSession &jabber_;
  IRCConnectionManager &irc_;
  IRCCredentialStore &ircStore_;
  QPointer<QWidget> window_;
  QPointer<QMessageBox> confirmation_;
  QPointer<QMessageBox> failure_;
  std::optional<Chat> chatToDelete_;
};
