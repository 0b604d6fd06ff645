#pragma once

#include <QString>
#include <functional>
#include <optional>

class TelegramSession;

// Every request the contact views make of the Telegram session, in one place: the views read
// the session's published state themselves, but ask it to act only through these.
namespace TelegramContactCalls {

void refreshContacts(TelegramSession &session);
void refreshChatLists(TelegramSession &session);
void openPrivateChat(TelegramSession &session, qint64 userID);
void openUsername(TelegramSession &session, const QString &typed);
void createContact(TelegramSession &session, const QString &firstName, const QString &lastName,
                   const QString &phone, const QString &note);
void cancelConversation(TelegramSession &session);
void clearConversationError(TelegramSession &session);
void deleteContactAndChat(TelegramSession &session, qint64 userID,
                          std::function<void(const std::optional<QString> &failure)> completion);

} // namespace TelegramContactCalls
