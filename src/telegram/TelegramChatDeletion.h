#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

class TelegramSession;
struct TelegramSessionState;

// Deletes a private chat together with the contact of its other party, as one user action:
// "removeContacts" for the user, then "deleteChatHistory" of the chat, each reply found again
// through the token in the request's "@extra". Started from a contact whose chat is not listed
// yet, a "createPrivateChat" lookup comes first.
//
// The outcome reaches the caller once, through its completion: no text on success, one sentence
// on failure. A second deletion of a chat or contact already being deleted is refused silently;
// the published deletingChatIDs and deletingContactIDs are the guard and what the views show.
class TelegramChatDeletion {
public:
  using Completion = std::function<void(const std::optional<QString> &failure)>;
  using ChatStore = std::function<void(const QJsonObject &chat)>;

  // The "@extra" purposes of the three requests.
  static inline const QString removeContactPurpose = QStringLiteral("delete_contact_then_chat");
  static inline const QString deleteHistoryPurpose = QStringLiteral("delete_contact_chat_history");
  static inline const QString lookupPurpose = QStringLiteral("resolve_contact_deletion");

  TelegramChatDeletion(TelegramSession &session, TelegramSessionState &state)
      : session_(session), state_(state) {}

  void deleteChatAndContact(const QString &chatID, Completion completion) const;
  void deleteContactAndChat(qint64 userID, Completion completion) const;
  // True when the object answers one of the two deletion requests and was consumed.
  bool handleChatDeletion(const QJsonObject &object) const;
  // The reply to a contact's "createPrivateChat"; true when the object was tagged for a lookup
  // and consumed. storeChat adds or updates the found chat in the chat list before its deletion
  // starts, as the deletion only takes listed chats.
  bool handleContactDeletionLookup(const QJsonObject &reply, const ChatStore &storeChat) const;

private:
  void removeContact(qint64 userID, const QString &token) const;
  void finishDeletion(const QString &token) const;
  void failDeletion(const QString &token, const QJsonObject &error) const;
  void forgetChat(const QString &chatID) const;
  QJsonObject extraFor(const QString &purpose, const QString &token) const;

  TelegramSession &session_;
  TelegramSessionState &state_;
};
