/*
 * Carries out the deletion of a chat on its own network and then has the view model drop it. A
 * request enters through confirm(), which asks first and then calls run(), or through run() or
 * runContact() directly. Jabber finishes within the call; Telegram, and IRC when a stored channel
 * must be removed, finish in a callback that may find this object gone, so those callbacks hold a
 * QPointer to it. A reported error leads to showFailure() and leaves the chat in the view model.
 */
#include "app/ChatDeletion.h"

#include "app/ChatActionRoutes.h"
#include "app/PlainAlert.h"
#include "core/ChatViewModel.h"
#include "irc/IRCConnectionManager.h"
#include "irc/IRCCredentialStore.h"
#include "jabber/JabberSession.h"
#include "telegram/TelegramChatDeletion.h"
#include "telegram/TelegramSession.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

// Alert buttons read "&" as a mnemonic.
QString buttonTitle(QString text) {
  // The title "A & B" would otherwise lose its "&" and gain a shortcut.
  return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

// Parts is only a bundle of references, so its objects must outlive this one. The window is held
// weakly and reads as null once it is destroyed.
ChatDeletion::ChatDeletion(Parts parts, QWidget *window, QObject *parent)
    : QObject(parent), viewModel_(parts.viewModel), telegram_(parts.telegram),
      jabber_(parts.jabber), irc_(parts.irc), ircStore_(parts.ircStore), window_(window) {}

// The alerts are made over a window and not as children of this object, so they are removed here.
// A QPointer whose alert has already gone is null, and deleting null does nothing.
ChatDeletion::~ChatDeletion() {
  delete confirmation_;
  delete failure_;
}

// The wording follows the same network choice as run(), so a change to what a deletion does on one
// network needs its text changed here too.
ChatDeletion::Confirmation ChatDeletion::confirmationFor(const Chat &chat) {
  switch (ChatActionRoutes::networkOf(chat.id)) {
  case ChatActionRoutes::Network::irc:
    return {QStringLiteral("Delete chat?"),
            QStringLiteral("Leave ") + chat.title +
                QStringLiteral(", remove it from automatic joins, and delete the 30 messages "
                               "kept on this computer? Other members\u2019 messages are "
                               "unaffected."),
            QStringLiteral("Delete Chat")};
  case ChatActionRoutes::Network::jabber:
    return {QStringLiteral("Delete chat?"),
            QStringLiteral("Delete your local conversation with ") + chat.title +
                QStringLiteral("? The Jabber contact stays in your roster. A new message can "
                               "start a new chat."),
            QStringLiteral("Delete Chat")};
  case ChatActionRoutes::Network::telegram:
    break;
  }
  return {QStringLiteral("Delete chat and contact?"),
          QStringLiteral("Remove ") + chat.title +
              QStringLiteral(" from your Telegram contacts and delete your copy of this "
                             "conversation? This cannot be undone. The other person's copy is "
                             "kept."),
          QStringLiteral("Delete Chat and Contact")};
}

// A second request replaces the first: the earlier alert is deleted before the new chat is stored,
// which leaves at most one question open.
void ChatDeletion::confirm(const Chat &chat, QWidget *over) {
  delete confirmation_;
  chatToDelete_ = chat;
  const Confirmation text = confirmationFor(chat);
  // Without a widget to stand over, the alert falls back to the window.
  QMessageBox *alert =
      PlainAlert::make(over ? over : window_.data(), QStringLiteral("deleteChatConfirmation"),
                       text.title, text.message);
  QPushButton *remove =
      alert->addButton(buttonTitle(text.deleteButton), QMessageBox::DestructiveRole);
  remove->setObjectName(QStringLiteral("deleteChatButton"));
  QPushButton *cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  cancel->setObjectName(QStringLiteral("cancelDeleteButton"));
  // Return chooses Cancel, so a deletion takes a deliberate click or a change of focus.
  alert->setDefaultButton(cancel);
  confirmation_ = alert;
  // The deletion runs on the copy the alert showed, once the alert has gone.
  connect(alert, &QMessageBox::finished, this, [this, alert] {
    // The pending chat is emptied whatever the answer, so chatToDelete() holds a value only while
    // a question is open. The button's role is compared, not its text, and a missing clicked
    // button counts as no.
    const std::optional<Chat> chosen = std::exchange(chatToDelete_, std::nullopt);
    if (chosen && alert->clickedButton() &&
        alert->buttonRole(alert->clickedButton()) == QMessageBox::DestructiveRole)
      run(*chosen);
  });
  // open() returns at once; the answer arrives through finished.
  alert->open();
}

void ChatDeletion::run(const Chat &chat) {
  switch (ChatActionRoutes::networkOf(chat.id)) {
  case ChatActionRoutes::Network::jabber:
    jabber_.conversations().deleteChat(chat.id);
    viewModel_.removeDeletedChat(chat);
    return;
  case ChatActionRoutes::Network::irc:
    deleteIRC(chat);
    return;
  case ChatActionRoutes::Network::telegram:
    break;
  }
  // The chat is copied into the callback because the caller's reference may not last until
  // Telegram answers.
  QPointer<ChatDeletion> self(this);
  telegram_.chatDeletion().deleteChatAndContact(
      chat.id, [self, chat](const std::optional<QString> &failure) {
        if (self)
          self->finishTelegram(failure, chat);
      });
}

void ChatDeletion::runContact(qint64 userID) {
  // The chat to clear away is the one listed now, not whatever the list holds when the answer
  // comes.
  std::optional<Chat> chat;
  // The first chat with this contact is taken. If none is listed, the contact is still deleted and
  // there is no chat to drop afterwards.
  for (const Chat &candidate : telegram_.chats())
    if (candidate.contactUserID && *candidate.contactUserID == userID) {
      chat = candidate;
      break;
    }
  QPointer<ChatDeletion> self(this);
  telegram_.chatDeletion().deleteContactAndChat(
      userID, [self, chat](const std::optional<QString> &failure) {
        if (self)
          self->finishTelegram(failure, chat);
      });
}

// An absent failure means success. With neither a failure nor a chat, nothing is left to do.
void ChatDeletion::finishTelegram(const std::optional<QString> &failure,
                                  const std::optional<Chat> &chat) {
  if (failure)
    showFailure(*failure);
  else if (chat)
    viewModel_.removeDeletedChat(*chat);
}

void ChatDeletion::deleteIRC(const Chat &chat) {
  const QStringList channels = irc_.autoJoinChannels(chat.id);
  const std::optional<QUuid> accountID = irc_.accountID(chat.id);
  // With no automatic join to remove, or no account to remove it from, the credential store isn't
  // involved and the chat is forgotten at once.
  if (channels.isEmpty() || !accountID) {
    forgetIRC(chat);
    return;
  }
  // The channel leaves the account first: the chat goes once the keyring has taken that.
  QPointer<ChatDeletion> self(this);
  // An error can come by two ways: returned directly from the call, or handed to the callback.
  // Both are shown, and the chat is forgotten only in the callback without an error.
  if (const std::optional<IRCAccountError> refused = ircStore_.removeChannels(
          channels, *accountID, [self, chat](const std::optional<IRCAccountError> &error) {
            if (!self)
              return;
            if (error)
              self->showFailure(error->text());
            else
              self->forgetIRC(chat);
          }))
    showFailure(refused->text());
}

// Leaves the channel, forgets the conversation and publishes the manager's chats.
void ChatDeletion::forgetIRC(const Chat &chat) {
  irc_.deleteChat(chat.id);
  viewModel_.removeDeletedChat(chat);
}

// Listeners hear of the failure before the alert appears. A newer failure replaces the alert of an
// older one.
void ChatDeletion::showFailure(const QString &text) {
  emit failed(text);
  delete failure_;
  QMessageBox *alert = PlainAlert::make(window_.data(), QStringLiteral("deletionFailedAlert"),
                                        QString::fromLatin1(failureTitle), text);
  alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole)
      ->setObjectName(QStringLiteral("deletionFailedOK"));
  failure_ = alert;
  alert->open();
}
