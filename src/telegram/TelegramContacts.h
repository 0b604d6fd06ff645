#pragma once

// The account's contact roster, the contact search and the three ways of starting a new
// conversation (public username, roster contact, new contact from a phone number), which share
// one pending request guarded by a time-out.

#include "core/ChatModel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

class TelegramSession;
struct TelegramSessionState;

class TelegramContacts {
public:
  TelegramContacts(TelegramSession &session, TelegramSessionState &state);

  // "@extra" purposes of the roster, the search and the new-conversation requests, and the member
  // that ties a reply to its new-conversation request.
  static inline const QString rosterPurpose = QStringLiteral("contact_roster");
  static inline const QString rosterResultPurpose = QStringLiteral("contact_roster_result");
  static inline const QString searchPurpose = QStringLiteral("contact_search");
  static inline const QString searchResultPurpose = QStringLiteral("contact_search_result");
  static inline const QString openChatPurpose = QStringLiteral("open_private_chat");
  static inline const QString newContactPurpose = QStringLiteral("new_contact");
  static inline const QString conversationRequestKey = QStringLiteral("conversation_request");

  // Error sentences of the new-conversation sheet.
  static const QString notConnectedText;
  static const QString invalidUsernameText;
  static const QString invalidNameText;
  static const QString invalidPhoneText;
  static const QString noAccountForPhoneText;
  static const QString openFailedText;
  static const QString contactSavedPrefix;
  static const QString timedOutText;

  void refreshContacts();
  void searchContacts(const QString &query);
  void openUsername(const QString &username);
  void openPrivateChat(qint64 userID);
  void createContact(const QString &firstName, const QString &lastName, const QString &phone,
                     const QString &note);
  void cancelConversation();
  // "+" and 6 to 15 ASCII digits, the first not 0; none when the text is no phone number.
  static std::optional<QString> normalizedContactPhone(const QString &text);

  QString beginConversation();
  void requestPrivateChat(qint64 userID, const QString &requestID, bool contactSaved);
  void publishRosterContact(const QJsonObject &user);
  void publishContactResult(const QJsonObject &user);

  // The "users" reply to "getContacts" or "searchContacts", with the request's "@extra".
  void handleContactUsers(const QJsonObject &users, const QJsonObject &extra);
  // Whether a "user" reply belongs to the search whose results are showing.
  static bool isCurrentSearchReply(const TelegramSessionState &state, const QJsonObject &extra);
  // Any reply tagged with a conversation request: "chat", "importedContacts" or "error". A
  // "chat" reply goes to the chat list before it comes here, so the chat named by
  // newlyOpenedChatID is already listed when the sheet learns of it.
  void handleConversationReply(const QJsonObject &reply, const QJsonObject &extra);

private:
  // The connection and busy guards every opener passes first.
  bool mayOpenConversation();
  void startTimeout(const QString &requestID);

  TelegramSession &session_;
  TelegramSessionState &state_;
};
