#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

class TelegramChatDeletion;
class TelegramChatList;
class TelegramChatPhotos;
class TelegramContacts;
class TelegramDownloads;
class TelegramHistory;
class TelegramSession;
class TelegramSignIn;
class TelegramStickers;
class TelegramUsers;
struct TelegramSessionState;

// Routes every object TDLib hands the session, replies and updates alike, to the operation that
// owns it. A reply is first recognised by the "@extra" tag its request carried (document fetches,
// chat-list pages, reply quotes, deletions, sticker requests, contact lookups, new
// conversations); everything else goes by its "@type". Each object is consumed by the first step
// that takes it. The dispatcher keeps nothing of its own: it calls the handling classes.
//
// Errors that answer a request the user did not ask for (avatar and preview downloads, users and
// chats fetched behind the scenes, read receipts, the roster) and errors TDLib marks with code
// 406 change nothing the user sees and make no sound: they would overwrite the sign-in card's or
// the chat list's error text and beep for nothing.
class TelegramDispatcher {
public:
  static constexpr auto unknownErrorText = "Telegram returned an unknown error.";

  // The classes that handle what TDLib sends.
  struct Handlers {
    TelegramChatList &chatList;
    TelegramChatPhotos &chatPhotos;
    TelegramContacts &contacts;
    TelegramHistory &history;
    TelegramUsers &users;
    TelegramStickers &stickers;
    TelegramDownloads &downloads;
    TelegramChatDeletion &chatDeletion;
    TelegramSignIn &signIn;
  };

  // The session shows failures (errorMessage and the failure sound) and sends the chat lookups.
  TelegramDispatcher(TelegramSession &session, TelegramSessionState &state,
                     const Handlers &handlers)
      : session_(session), state_(state), handlers_(handlers) {}

  void handle(const QJsonObject &object);

  // Whether an "error" must reach the user: not 406, not the answer to a background request.
  static bool isShownError(const QJsonObject &error);

private:
  using Row = void (TelegramDispatcher::*)(const QJsonObject &object);
  // The handler of each "@type" that is not recognised by its tag.
  static const QHash<QString, Row> &rows();

  // The steps that recognise a reply by its tag alone; true when one consumed the object.
  bool handleTaggedReply(const QJsonObject &object);
  bool handleConversationTag(const QJsonObject &object);

  void connectionState(const QJsonObject &update);
  void error(const QJsonObject &error);
  void users(const QJsonObject &reply);
  void chats(const QJsonObject &reply);
  void chat(const QJsonObject &reply);
  void newChat(const QJsonObject &update);
  void messages(const QJsonObject &reply);
  void stickers(const QJsonObject &reply);
  void stickerSets(const QJsonObject &reply);
  void message(const QJsonObject &reply);
  void newMessage(const QJsonObject &update);
  void messageSendSucceeded(const QJsonObject &update);
  void messageSendFailed(const QJsonObject &update);
  void messageContent(const QJsonObject &update);
  void messageInteractionInfo(const QJsonObject &update);
  void deleteMessages(const QJsonObject &update);
  void chatReadOutbox(const QJsonObject &update);
  void chatReadInbox(const QJsonObject &update);
  void chatLastMessage(const QJsonObject &update);
  void chatUnreadCount(const QJsonObject &update);
  void chatTitle(const QJsonObject &update);
  void chatPhoto(const QJsonObject &update);
  void chatPosition(const QJsonObject &update);
  void chatNotificationSettings(const QJsonObject &update);
  void scopeNotificationSettings(const QJsonObject &update);
  void scopeNotificationSettingsReply(const QJsonObject &reply);
  void chatIsMarkedAsUnread(const QJsonObject &update);
  void chatDraftMessage(const QJsonObject &update);
  void user(const QJsonObject &reply);
  void updateUser(const QJsonObject &update);
  void userStatus(const QJsonObject &update);
  void chatAction(const QJsonObject &update);
  void file(const QJsonObject &reply);
  void updateFile(const QJsonObject &update);
  void authorizationState(const QJsonObject &update);

  // Shows a failure's text (or the unknown-error sentence) and plays the failure sound.
  void reportFailure(const QJsonObject &error);

  TelegramSession &session_;
  TelegramSessionState &state_;
  Handlers handlers_;
};
