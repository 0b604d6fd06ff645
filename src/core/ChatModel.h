#pragma once

// The chat model every network fills and every view reads: plain values, built memberwise,
// compared over all their fields and hashed consistently with that comparison.

#include <QColor>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>
#include <variant>

enum class MessageDeliveryState { failed, none, sending, sent, read };

// "failed", "none", "sending", "sent", "read".
QString deliveryStateText(MessageDeliveryState state);
// Exact comparison with the five texts; anything else gives no state.
std::optional<MessageDeliveryState> deliveryStateFromText(const QString &text);
// The state as a JSON string of its text.
QJsonValue deliveryStateToJson(MessageDeliveryState state);

enum class MessageMediaKind { photo, sticker, video, animation, voice, audio };

// Sticker formats by their TDLib type names.
enum class StickerFormat { webp, animated, video };

// "stickerFormatWebp", "stickerFormatTgs", "stickerFormatWebm".
QString stickerFormatText(StickerFormat format);
// Exact comparison with the three names; anything else gives no format.
std::optional<StickerFormat> stickerFormatFromText(const QString &text);

struct MessageReply {
  QString author;
  QString text;
  bool operator==(const MessageReply &) const = default;
};

struct MessageReaction {
  QString emoji;
  qint64 count = 0;
  bool isChosen = false;
  bool operator==(const MessageReaction &) const = default;
};

struct User {
  QUuid id;
  QString name;
  QString initials;
  QColor color;
  std::optional<QString> avatarPath;
  bool operator==(const User &) const = default;
};

struct Message {
  QString id;
  User sender;
  QString text;
  QString timestamp;
  bool isOutgoing = false;
  MessageDeliveryState deliveryState = MessageDeliveryState::none;
  std::optional<QString> mediaPath;
  std::optional<MessageMediaKind> mediaKind;
  StickerFormat stickerFormat = StickerFormat::webp;
  std::optional<QString> documentPath;
  std::optional<QString> documentName;
  QList<MessageReaction> reactions;
  std::optional<MessageReply> reply;
  bool isUnread = false;
  bool operator==(const Message &) const = default;
};

struct Chat {
  QString id;
  double lastActivityTimestamp = 0;
  std::optional<qint64> contactUserID;
  bool canDeleteForSelf = false;
  QString title;
  QString subtitle;
  QString preview;
  QString timestamp;
  qint64 unreadCount = 0;
  bool isMuted = false;
  bool isArchived = false;
  bool isPinned = false;
  bool isMarkedUnread = false;
  QString draftText;
  QString avatarText;
  std::optional<QString> avatarSymbol;
  std::optional<QString> avatarPath;
  bool isReadOnly = false;
  std::optional<QString> conversationTopic;
  std::optional<QString> emptyConversationText;
  QList<Message> messages;
  bool operator==(const Chat &) const = default;
};
// Its members are implicitly shared or plain values, none pointing into the chat itself: a list
// of chats moves them as bytes (a long ordered list shifts many at each change).
Q_DECLARE_TYPEINFO(Chat, Q_RELOCATABLE_TYPE);

struct ContactChoice {
  qint64 id = 0;
  QString name;
  QString username;
  QString initials;
  std::optional<QString> avatarPath;
  bool isOnline = false;
  bool operator==(const ContactChoice &) const = default;
};

struct StickerChoice {
  qint64 id = 0;
  qint64 fileID = 0;
  QString path;
  QString emoji;
  qint64 width = 0;
  qint64 height = 0;
  StickerFormat format = StickerFormat::webp;
  bool operator==(const StickerChoice &) const = default;
};

// One attachment waiting in the composer. Attachments are told apart by id alone; they have
// no equality.
struct ComposerAttachment {
  struct Media {
    MessageMediaKind mediaKind;
  };
  struct Photo {};
  struct Document {};
  using Kind = std::variant<Media, StickerChoice, Photo, Document>;

  QUuid id;
  QString path;
  Kind kind;

  bool operator==(const ComposerAttachment &) const = delete;
};

// Chat ids tell the network of a chat by their prefix alone.
namespace ChatIds {
inline constexpr auto jabberPrefix = "jabber:";
inline constexpr auto ircPrefix = "irc:";
inline bool isJabber(const QString &id) {
  return id.startsWith(QLatin1String(jabberPrefix));
}
inline bool isIRC(const QString &id) {
  return id.startsWith(QLatin1String(ircPrefix));
}
inline bool isTelegram(const QString &id) {
  return !isJabber(id) && !isIRC(id);
}
} // namespace ChatIds

inline size_t qHash(MessageDeliveryState value, size_t seed = 0) {
  return qHash(int(value), seed);
}
inline size_t qHash(MessageMediaKind value, size_t seed = 0) {
  return qHash(int(value), seed);
}
inline size_t qHash(StickerFormat value, size_t seed = 0) {
  return qHash(int(value), seed);
}
size_t qHash(const MessageReply &value, size_t seed = 0);
size_t qHash(const MessageReaction &value, size_t seed = 0);
size_t qHash(const User &value, size_t seed = 0);
size_t qHash(const Message &value, size_t seed = 0);
size_t qHash(const Chat &value, size_t seed = 0);
size_t qHash(const ContactChoice &value, size_t seed = 0);
size_t qHash(const StickerChoice &value, size_t seed = 0);
