/*
 * Turns the model's enums into fixed texts and back, and hashes its structs. The texts are matched
 * exactly on the way back, so changing one breaks the reading of texts made before. Each struct
 * hash passes the seed from field to field, so every field read so far shapes the result. A field
 * added to a struct belongs in its hash as well, though leaving it out costs only collisions,
 * whereas hashing something that equality ignores would break lookups.
 */
#include "core/ChatModel.h"

namespace {

// The flag keeps an absent value apart from a present but empty one, and the seed is carried on in
// both cases, so the fields hashed before are not lost.
template <typename T> size_t hashOptional(const std::optional<T> &value, size_t seed) {
  return value ? qHashMulti(seed, true, *value) : qHash(false, seed);
}

// 0.0 and -0.0 compare equal, so they must hash equally.
size_t hashDouble(double value, size_t seed) {
  return qHash(value == 0.0 ? 0.0 : value, seed);
}

} // namespace

QString deliveryStateText(MessageDeliveryState state) {
  switch (state) {
  case MessageDeliveryState::failed:
    return QStringLiteral("failed");
  case MessageDeliveryState::none:
    return QStringLiteral("none");
  case MessageDeliveryState::sending:
    return QStringLiteral("sending");
  case MessageDeliveryState::sent:
    return QStringLiteral("sent");
  case MessageDeliveryState::read:
    return QStringLiteral("read");
  }
  // Reached only by a number outside the enum; the switch has no default, so compilers can warn
  // when a new state lacks a case.
  return {};
}

// Looks for the state whose text matches, so both directions share one table. A new state must
// also join this list, or its text would be written but not read back.
std::optional<MessageDeliveryState> deliveryStateFromText(const QString &text) {
  for (auto state :
       {MessageDeliveryState::failed, MessageDeliveryState::none, MessageDeliveryState::sending,
        MessageDeliveryState::sent, MessageDeliveryState::read})
    if (deliveryStateText(state) == text)
      return state;
  return std::nullopt;
}

QJsonValue deliveryStateToJson(MessageDeliveryState state) {
  return deliveryStateText(state);
}

QString stickerFormatText(StickerFormat format) {
  switch (format) {
  case StickerFormat::webp:
    return QStringLiteral("stickerFormatWebp");
  case StickerFormat::animated:
    return QStringLiteral("stickerFormatTgs");
  case StickerFormat::video:
    return QStringLiteral("stickerFormatWebm");
  }
  return {};
}

std::optional<StickerFormat> stickerFormatFromText(const QString &text) {
  for (auto format : {StickerFormat::webp, StickerFormat::animated, StickerFormat::video})
    if (stickerFormatText(format) == text)
      return format;
  return std::nullopt;
}

size_t qHash(const MessageReply &value, size_t seed) {
  return qHashMulti(seed, value.author, value.text);
}

size_t qHash(const MessageReaction &value, size_t seed) {
  return qHashMulti(seed, value.emoji, value.count, value.isChosen);
}

size_t qHash(const User &value, size_t seed) {
  // An invalid colour has the same RGBA value as opaque black, and the spec tells the two apart.
  // Colours that differ only below 8 bits per channel share a hash, which equality then sorts out.
  seed = qHashMulti(seed, value.id, value.name, value.initials, value.color.rgba(),
                    int(value.color.spec()));
  return hashOptional(value.avatarPath, seed);
}

size_t qHash(const Message &value, size_t seed) {
  seed = qHashMulti(seed, value.id, value.sender, value.text, value.timestamp, value.isOutgoing,
                    value.deliveryState);
  seed = hashOptional(value.mediaPath, seed);
  seed = hashOptional(value.mediaKind, seed);
  seed = qHashMulti(seed, value.stickerFormat);
  seed = hashOptional(value.documentPath, seed);
  seed = hashOptional(value.documentName, seed);
  // The order of the reactions counts, as it does when the lists are compared.
  seed = qHashRange(value.reactions.begin(), value.reactions.end(), seed);
  seed = hashOptional(value.reply, seed);
  return qHashMulti(seed, value.isUnread);
}

size_t qHash(const Chat &value, size_t seed) {
  seed = qHashMulti(seed, value.id);
  seed = hashDouble(value.lastActivityTimestamp, seed);
  seed = hashOptional(value.contactUserID, seed);
  seed = qHashMulti(seed, value.canDeleteForSelf, value.title, value.subtitle, value.preview,
                    value.timestamp, value.unreadCount, value.isMuted, value.isArchived,
                    value.isPinned, value.isMarkedUnread, value.draftText, value.avatarText);
  seed = hashOptional(value.avatarSymbol, seed);
  seed = hashOptional(value.avatarPath, seed);
  seed = qHashMulti(seed, value.isReadOnly);
  seed = hashOptional(value.conversationTopic, seed);
  seed = hashOptional(value.emptyConversationText, seed);
  // Every message is hashed in full, so the cost grows with the length of the chat's history.
  return qHashRange(value.messages.begin(), value.messages.end(), seed);
}

size_t qHash(const ContactChoice &value, size_t seed) {
  seed = qHashMulti(seed, value.id, value.name, value.username, value.initials);
  seed = hashOptional(value.avatarPath, seed);
  return qHashMulti(seed, value.isOnline);
}

size_t qHash(const StickerChoice &value, size_t seed) {
  return qHashMulti(seed, value.id, value.fileID, value.path, value.emoji, value.width,
                    value.height, value.format);
}
