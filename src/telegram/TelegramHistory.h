#pragma once

#include "core/ChatModel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

class TelegramChatList;
class TelegramMessageConverter;
class TelegramSession;
class TelegramSessionHelpers;
struct TelegramSessionState;

// The short window of each Telegram chat's newest messages: loads it from TDLib page by page,
// keeps the raw message objects as TDLib reports new, changed, sent and deleted messages,
// publishes the converted window (converting again only what changed, see
// TelegramConvertedMessages), fetches the messages that replies quote, tells TDLib which
// incoming messages the user has seen, and announces each new incoming message.
//
// Each update touches one chat's window of at most 15 messages, so no step grows with the
// history a chat has on the server.
class TelegramHistory {
public:
  // Plays and posts through the session's alert services (see setAlertServices); converts with
  // converter, asks for senders through helpers and finds chat titles in chatList.
  TelegramHistory(TelegramSession &session, TelegramSessionState &state,
                  TelegramSessionHelpers &helpers, const TelegramMessageConverter &converter,
                  TelegramChatList &chatList);

  // Loads the newest page of a Telegram chat and pages backwards until the window is full.
  // Ids that are not decimal numbers (Jabber and IRC chats) are ignored.
  void loadMessages(const QString &chatID);
  void loadOlderMessages(const QString &chatID, const QString &beforeMessageID);
  // Reports the incoming messages of the list as viewed, once a newer one has arrived.
  void markMessagesRead(const QList<Message> &messages, const QString &chatID);

  void requestInitialHistory(qint64 chatID, qint64 fromMessageID);
  void storeMessages(const QList<QJsonObject> &page, const std::optional<QJsonObject> &extra);
  void storeNewMessage(const QJsonObject &message);
  void notifyIfNeeded(const QJsonObject &message);
  void updateMessageContent(const QJsonObject &content, qint64 messageID, qint64 chatID);
  void updateMessageInteractionInfo(const std::optional<QJsonObject> &interactionInfo,
                                    qint64 messageID, qint64 chatID);
  void publishMessages(const QString &chatKey);
  void requestReplyTargets(const QList<QJsonObject> &messages);

  // Handlers of the TDLib objects the dispatcher routes here, each taking the whole object.
  // A handler ignores an object that lacks one of the members it needs.
  void handleMessages(const QJsonObject &messagesReply);
  void handleMessage(const QJsonObject &message);
  void handleNewMessage(const QJsonObject &update);
  // Replaces the pending copy by the sent message and plays the sent sound of its kind.
  void handleMessageSendSucceeded(const QJsonObject &update);
  // A failed send arrives with a new id: the pending message it replaces would otherwise stay
  // "sending" for ever.
  void handleMessageSendFailed(const QJsonObject &update);
  void handleMessageContent(const QJsonObject &update);
  void handleMessageInteractionInfo(const QJsonObject &update);
  void handleDeleteMessages(const QJsonObject &update);
  // The answer to a reply-target request; false when the object carries no such tag.
  bool handleReplyPreview(const QJsonObject &reply);
  // An error answering a history request ends that chat's loading; its text and sound are the
  // dispatcher's, as for any error.
  void handleHistoryError(const QJsonObject &error);

private:
  void replaceSentMessage(const QJsonObject &update);
  void removeMessages(qint64 chatID, const QList<qint64> &messageIDs);
  // A message that left the published window waits for no file: a download that completes
  // later reaches it again only if it comes back, when it is converted anew.
  void releaseDepartedMedia(const QString &chatKeyText, const QList<Message> &window);
  void setMember(const QString &member, const QJsonValue &value, qint64 messageID, qint64 chatID);

  TelegramSession &session_;
  TelegramSessionState &state_;
  TelegramSessionHelpers &helpers_;
  const TelegramMessageConverter &converter_;
  TelegramChatList &chatList_;
};
