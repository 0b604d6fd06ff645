/*
 * Passes each request straight to the session it is given and keeps no state between calls.
 */
#include "app/TelegramContactCalls.h"

#include "telegram/TelegramSession.h"

namespace TelegramContactCalls {

void refreshContacts(TelegramSession &session) {
  session.refreshContacts();
}

void refreshChatLists(TelegramSession &session) {
  session.refreshChatLists();
}

void openPrivateChat(TelegramSession &session, qint64 userID) {
  session.openPrivateChat(userID);
}

void openUsername(TelegramSession &session, const QString &typed) {
  session.openUsername(typed);
}

void createContact(TelegramSession &session, const QString &firstName, const QString &lastName,
                   const QString &phone, const QString &note) {
  session.createContact(firstName, lastName, phone, note);
}

void cancelConversation(TelegramSession &session) {
  session.cancelConversation();
}

// Clearing means setting the error to nullopt, so that it is absent rather than an empty text.
void clearConversationError(TelegramSession &session) {
  session.setConversationError(std::nullopt);
}

// The completion is moved on to the session and never called here, so what it captures must stay
// valid until the session is done with it.
void deleteContactAndChat(TelegramSession &session, qint64 userID,
                          std::function<void(const std::optional<QString> &failure)> completion) {
  session.deleteContactAndChat(userID, std::move(completion));
}

} // namespace TelegramContactCalls
