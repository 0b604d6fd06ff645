#pragma once

// Turns a raw TDLib "message" object into the shared Message value: sender, text, time, delivery
// state, media or document, reactions and the quote of the message it replies to. Holds no state
// of its own; it reads the session's users, read marks and stored messages, and leaves file
// bookkeeping to TelegramMessageMedia. TelegramConvertedMessages keeps what it made.

#include "core/ChatModel.h"

#include <QJsonObject>
#include <QList>
#include <functional>
#include <optional>

struct TelegramSessionState;
class TelegramMessageMedia;

class TelegramMessageConverter {
public:
  using ChatsFunction = std::function<const QList<Chat> &()>;

  TelegramMessageConverter(const TelegramSessionState &state, TelegramMessageMedia &media,
                           ChatsFunction chats);

  // What a conversion reads besides the raw object and the parts refresh() brings up to date:
  // a message converted from an equal raw object with equal sources needs only refresh().
  struct Sources {
    // The stored user whose face the sender shows (the signed-in user's for an own message),
    // its id left out: storing a user again gives it a new id and nothing else.
    std::optional<User> senderFace;
    // The path recorded for the message's medium or document.
    std::optional<QString> filePath;
    bool operator==(const Sources &) const = default;
  };

  // The stored users a conversion of the message reads: its sender and its reply's author.
  // `showsOwn`: it is an own message, which shows the signed-in user's face.
  struct UsersRead {
    QList<qint64> userIDs;
    bool showsOwn = false;
    bool operator==(const UsersRead &) const = default;
  };
  UsersRead usersRead(const QJsonObject &message) const;

  // None for a message without an integer "id" or a "content" object.
  std::optional<Message> makeMessage(const QJsonObject &message) const;
  Sources sources(const QJsonObject &message) const;
  // The parts that follow the session's state without touching files: delivery state, unread
  // flag, reply quote and a stored sender's id. `message` was converted from `raw`.
  void refresh(Message &message, const QJsonObject &raw) const;

  static QList<MessageReaction> messageReactions(const QJsonObject &message);
  static std::optional<QJsonObject> replyInfo(const QJsonObject &message);
  // "<chat id>:<message id>" of the replying message, read leniently, 0 for what is missing.
  static QString replyKey(const QJsonObject &message);
  std::optional<QJsonObject> loadedReplyTarget(const QJsonObject &message,
                                               const QJsonObject &reply) const;
  std::optional<MessageReply> replyPreview(const QJsonObject &message) const;

  // The placeholder colours of senders: the user's own messages and senders not yet loaded.
  static QColor ownColour();
  static QColor placeholderColour();

private:
  const User *storedSender(const QJsonObject &message, bool isOutgoing) const;
  User sender(const QJsonObject &message, bool isOutgoing) const;
  MessageDeliveryState deliveryState(const QJsonObject &message, bool isOutgoing, qint64 id,
                                     const QString &chatID) const;
  QString replyAuthor(const std::optional<QJsonObject> &target, const QJsonObject &origin) const;

  const TelegramSessionState &state_;
  TelegramMessageMedia &media_;
  ChatsFunction chats_;
};
