#pragma once

#include "core/ChatModel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

class TelegramChatPhotos;
class TelegramContacts;
class TelegramSession;
struct TelegramSessionState;

// The Telegram chats as the chat list shows them: the main list and the archive loaded from TDLib
// page by page, each chat object turned into a Chat, kept current from TDLib's updates and kept
// in TDLib's main-list order (chats outside the main list after it, newest message first).
//
// A chat whose notification settings defer to the account's default takes its mute from the
// settings of its scope (private chats, groups or channels), asked of TDLib once when unknown.
// An update that names a chat not stored yet asks TDLib for that chat once.
class TelegramChatList {
public:
  using ChatChange = std::function<void(Chat &chat)>;

  static inline const QString mainList = QStringLiteral("chatListMain");
  static inline const QString archiveList = QStringLiteral("chatListArchive");
  static constexpr int pageSize = 100;
  // TDLib's answer when a list has no more chats to load.
  static constexpr int endOfListCode = 404;
  static inline const QString loadChatListPurpose = QStringLiteral("load_chat_list");
  static inline const QString scopeSettingsPurpose = QStringLiteral("scope_notification_settings");
  static inline const QString chatLookupPurpose = QStringLiteral("chat_lookup");

  // Takes chat pictures from chatPhotos; refreshing the lists refreshes the contacts' roster.
  TelegramChatList(TelegramSession &session, TelegramSessionState &state,
                   TelegramChatPhotos &chatPhotos, TelegramContacts &contacts)
      : session_(session), state_(state), chatPhotos_(chatPhotos), contacts_(contacts) {}

  void loadChatList(const QString &list);
  // Each list not already loading.
  void requestChats();
  // Only once signed in; also refreshes the contact roster.
  void refreshChatLists();
  // The answer to "loadChats" ("ok" or "error") with the request's "@extra".
  void handleLoadChatsReply(const QJsonObject &reply, const QJsonObject &extra);

  // Ignores an object without an integer "id" or a text "title".
  void addOrUpdateChat(const QJsonObject &chat);
  // Where the chat with this id stands in the session's chats (ids are unique there), or -1.
  qsizetype indexOfChat(const QString &chatID) const;
  // Changes the first chat with the id in place; nothing when there is none. Not re-sorted.
  void updateChat(const QString &chatID, const ChatChange &change);
  void updateChatLastMessage(qint64 chatID, const std::optional<QJsonObject> &message,
                             const std::optional<QJsonArray> &positions);
  void updateOrder(const QString &chatID, const std::optional<QJsonArray> &positions);
  void updateArchivedState(const QString &chatID, const std::optional<QJsonArray> &positions);
  void sortChats();
  // Sorts the given list in place (deferred to the end of a receive batch when one runs).
  void sortChats(QList<Chat> &chats) const;
  void applyNotificationSettings(const QJsonObject &settings, const QString &chatID);
  // A scope's settings, from its update or the answer to "getScopeNotificationSettings".
  void applyScopeNotificationSettings(const QString &scope, const QJsonObject &settings);
  void updateTypingStatus(const QString &chatID, const QJsonObject &update,
                          const QJsonObject &action);

  // Handlers of the updates the dispatcher routes here, each taking the whole TDLib object and
  // ignoring one without the chat id it needs.
  void handleUpdateChatTitle(const QJsonObject &update);
  void handleUpdateChatReadInbox(const QJsonObject &update);
  void handleUpdateChatIsMarkedAsUnread(const QJsonObject &update);
  void handleUpdateChatDraftMessage(const QJsonObject &update);
  void handleUpdateChatLastMessage(const QJsonObject &update);
  void handleUpdateChatPosition(const QJsonObject &update);
  void handleUpdateChatNotificationSettings(const QJsonObject &update);
  void handleUpdateChatAction(const QJsonObject &update);
  void handleUpdateScopeNotificationSettings(const QJsonObject &update);
  // The "scopeNotificationSettings" answer with its request's "@extra".
  void handleScopeNotificationSettingsReply(const QJsonObject &settings, const QJsonObject &extra);

private:
  bool isMuted(const QString &chatID, const std::optional<QJsonObject> &settings);
  void requestScopeSettings(const QString &scope);
  void requestChatIfUnknown(const QString &chatID);

  TelegramSession &session_;
  TelegramSessionState &state_;
  TelegramChatPhotos &chatPhotos_;
  TelegramContacts &contacts_;
};
