/*
 * Conversion runs in two stages: makeMessage takes what the raw object fixes and has the media
 * helper find or request the file, then refresh fills what depends on read marks, stored users and
 * loaded replies. A caller can compare the results of sources and usersRead to tell whether
 * refresh alone will do. Reply handling goes from replyInfo through loadedReplyTarget to
 * replyPreview and replyAuthor. The session state is const here, yet makeMessage still has side
 * effects, because the media helper records paths, file ids and owners in it.
 */
#include "telegram/TelegramMessageConverter.h"

#include "core/SystemColors.h"
#include "telegram/TdlibValues.h"
#include "telegram/TelegramMessageMedia.h"
#include "telegram/TelegramMessageText.h"
#include "telegram/TelegramSessionState.h"

#include <QUuid>

namespace {

using TdlibValues::flag;
using TdlibValues::int64;
using TdlibValues::integer;
using TdlibValues::object;
using TdlibValues::text;
using TdlibValues::typeOf;

const auto you = QStringLiteral("You");

// A missing or non-object member becomes an empty object, so nested lookups can be chained without
// a check at each level and simply end in an undefined value.
QJsonObject objectMember(const QJsonObject &holder, const char *key) {
  return object(holder.value(QLatin1String(key))).value_or(QJsonObject());
}

// Content without a recognised format, including content that is no sticker at all, ends up as
// webp.
StickerFormat stickerFormat(const QJsonObject &content) {
  const QString format = typeOf(objectMember(content, "sticker").value(QLatin1String("format")));
  if (format == QLatin1String("stickerFormatTgs"))
    return StickerFormat::animated;
  if (format == QLatin1String("stickerFormatWebm"))
    return StickerFormat::video;
  return StickerFormat::webp;
}

// An empty optional does not equal 0 and is passed on still empty, so callers need one test for
// both a missing id and the 0 that TDLib uses for no message.
std::optional<qint64> nonZero(std::optional<qint64> value) {
  return value == 0 ? std::nullopt : value;
}

} // namespace

// State and media are held by reference and must outlive the converter. The chat list is fetched
// through the function at each use, so titles are current.
TelegramMessageConverter::TelegramMessageConverter(const TelegramSessionState &state,
                                                   TelegramMessageMedia &media, ChatsFunction chats)
    : state_(state), media_(media), chats_(std::move(chats)) {}

QColor TelegramMessageConverter::ownColour() {
  return SystemColors::blue;
}

QColor TelegramMessageConverter::placeholderColour() {
  return SystemColors::teal;
}

// The order matters at both ends: isOutgoing is set before the sender is chosen, and refresh comes
// last because it reads isOutgoing and may replace the sender.
std::optional<Message> TelegramMessageConverter::makeMessage(const QJsonObject &raw) const {
  const std::optional<qint64> id = integer(raw.value(QLatin1String("id")));
  const std::optional<QJsonObject> content = object(raw.value(QLatin1String("content")));
  if (!id || !content)
    return std::nullopt;

  Message message;
  message.isOutgoing = flag(raw.value(QLatin1String("is_outgoing"))).value_or(false);
  message.sender = sender(raw, message.isOutgoing);
  const QString chatID = QString::number(integer(raw.value(QLatin1String("chat_id"))).value_or(0));
  const QString messageID = QString::number(*id);

  // At most one of the two media calls deals with a given content: a document that counts as an
  // image is left to the second, any other document to the first. They therefore never compete for
  // the one path key a message has.
  const TelegramMessageMedia::Document document =
      media_.prepareMessageDocument(*content, chatID, messageID);
  message.documentPath = document.path;
  message.documentName = document.name;
  const TelegramMessageMedia::Media media = media_.prepareMessageMedia(*content, chatID, messageID);
  message.mediaPath = media.path;
  message.mediaKind = media.kind;

  message.id = messageID;
  message.text = TelegramMessageText::messageText(*content);
  message.timestamp = TelegramMessageText::messageTime(integer(raw.value(QLatin1String("date"))));
  message.stickerFormat = stickerFormat(*content);
  message.reactions = messageReactions(raw);
  refresh(message, raw);
  return message;
}

TelegramMessageConverter::Sources
TelegramMessageConverter::sources(const QJsonObject &message) const {
  Sources result;
  if (const User *stored = storedSender(
          message, flag(message.value(QLatin1String("is_outgoing"))).value_or(false))) {
    result.senderFace = *stored;
    result.senderFace->id = QUuid();
  }
  // Built from the same two ids as in makeMessage, so it finds the path a conversion would use. A
  // path recorded after the message was converted makes the sources unequal and shows that refresh
  // is not enough.
  const QString key = TelegramMessageMedia::mediaKey(
      QString::number(integer(message.value(QLatin1String("chat_id"))).value_or(0)),
      QString::number(integer(message.value(QLatin1String("id"))).value_or(0)));
  if (const auto path = state_.messageMediaPaths.constFind(key);
      path != state_.messageMediaPaths.cend())
    result.filePath = *path;
  return result;
}

TelegramMessageConverter::UsersRead
TelegramMessageConverter::usersRead(const QJsonObject &message) const {
  const auto senderUser = [](const QJsonObject &object) {
    return integer(objectMember(object, "sender_id").value(QLatin1String("user_id")));
  };
  UsersRead result;
  result.showsOwn = flag(message.value(QLatin1String("is_outgoing"))).value_or(false);
  if (const auto sender = senderUser(message))
    result.userIDs.append(*sender);
  const std::optional<QJsonObject> reply = replyInfo(message);
  if (!reply)
    return result;
  // The quote names the loaded target's sender, or else the author its origin names.
  if (const auto target = loadedReplyTarget(message, *reply))
    if (const auto author = senderUser(*target))
      result.userIDs.append(*author);
  // Added even if the loaded target already gave an author, so the list can name more users than
  // the quote shows and can hold the same id twice.
  if (const auto author =
          integer(objectMember(*reply, "origin").value(QLatin1String("sender_user_id"))))
    result.userIDs.append(*author);
  return result;
}

void TelegramMessageConverter::refresh(Message &message, const QJsonObject &raw) const {
  const qint64 id = integer(raw.value(QLatin1String("id"))).value_or(0);
  const QString chatID = QString::number(integer(raw.value(QLatin1String("chat_id"))).value_or(0));
  // An own message keeps the sender it was made with, since a stored profile would replace the
  // name You. For an incoming one, a user stored since the conversion takes the place of the
  // placeholder; if there is still none, the sender stays as it is.
  if (!message.isOutgoing) {
    if (const User *stored = storedSender(raw, false))
      message.sender = *stored;
  }
  message.deliveryState = deliveryState(raw, message.isOutgoing, id, chatID);
  message.reply = replyPreview(raw);
  // Ids up to and including the read mark count as read: with a mark of 500, message 500 is read
  // and 501 is unread. A chat without a mark counts from 0, so its incoming messages with positive
  // ids are unread.
  message.isUnread = !message.isOutgoing && id > state_.lastReadInbox.value(chatID, 0);
}

// The result points into the state's user table and must not be kept across a change to it. It is
// null when the user is not stored or the sender is not a user, such as a channel.
const User *TelegramMessageConverter::storedSender(const QJsonObject &message,
                                                   bool isOutgoing) const {
  const auto storedUser = [&](const std::optional<qint64> &userID) -> const User * {
    if (!userID)
      return nullptr;
    const auto found = state_.telegramUsers.constFind(*userID);
    return found == state_.telegramUsers.cend() ? nullptr : &*found;
  };
  const std::optional<qint64> senderUserID =
      integer(objectMember(message, "sender_id").value(QLatin1String("user_id")));
  // The signed-in user comes first because an own message may name a chat as its sender. The
  // message's own sender id is only the fallback.
  if (isOutgoing) {
    if (const User *own = storedUser(state_.currentUserID))
      return own;
  }
  return storedUser(senderUserID);
}

// Own and unknown senders get a fresh id on each call, so two conversions of one message differ
// there, while a stored user keeps the id it was stored with. An own message borrows only initials
// and avatar from the stored user; name and colour are fixed.
User TelegramMessageConverter::sender(const QJsonObject &message, bool isOutgoing) const {
  const User *stored = storedSender(message, isOutgoing);
  if (isOutgoing)
    return User{QUuid::createUuid(), you, stored ? stored->initials : QStringLiteral("YO"),
                ownColour(), stored ? stored->avatarPath : std::nullopt};
  if (stored)
    return *stored;
  return User{QUuid::createUuid(), QStringLiteral("Telegram"), QStringLiteral("TG"),
              placeholderColour(), std::nullopt};
}

MessageDeliveryState TelegramMessageConverter::deliveryState(const QJsonObject &message,
                                                             bool isOutgoing, qint64 id,
                                                             const QString &chatID) const {
  if (!isOutgoing)
    return MessageDeliveryState::none;
  if (const auto sending = object(message.value(QLatin1String("sending_state")))) {
    // A send TDLib gave up on stays failed; showing it as still sending would hide the loss.
    return typeOf(*sending) == QLatin1String("messageSendingStateFailed")
               ? MessageDeliveryState::failed
               : MessageDeliveryState::sending;
  }
  // Reached only without a sending state, so the read mark cannot hide a pending or failed send.
  // With a mark of 700, message 700 is read and 701 is merely sent.
  return id > state_.lastReadOutbox.value(chatID, 0) ? MessageDeliveryState::sent
                                                     : MessageDeliveryState::read;
}

QList<MessageReaction> TelegramMessageConverter::messageReactions(const QJsonObject &message) {
  const QJsonObject reactions =
      objectMember(objectMember(message, "interaction_info"), "reactions");
  QList<MessageReaction> badges;
  for (const QJsonValue &element :
       TdlibValues::list(reactions.value(QLatin1String("reactions"))).value_or(QJsonArray())) {
    const QJsonObject reaction = element.toObject();
    const QJsonObject type = objectMember(reaction, "type");
    const std::optional<QString> emoji = text(type.value(QLatin1String("emoji")));
    // Reactions that are not plain emoji, such as custom ones, carry no text to show and are left
    // out; the others keep their order.
    if (typeOf(type) != QLatin1String("reactionTypeEmoji") || !emoji)
      continue;
    badges.append({*emoji, integer(reaction.value(QLatin1String("total_count"))).value_or(0),
                   flag(reaction.value(QLatin1String("is_chosen"))).value_or(false)});
  }
  return badges;
}

// Brings both forms of a reply into one shape. An object in reply_to that is not a reply to a
// message, such as one to a story, is passed over, and the flat reply_to_message_id is tried
// instead.
std::optional<QJsonObject> TelegramMessageConverter::replyInfo(const QJsonObject &message) {
  const std::optional<QJsonObject> replyTo = object(message.value(QLatin1String("reply_to")));
  if (replyTo && typeOf(*replyTo) == QLatin1String("messageReplyToMessage"))
    return replyTo;
  const std::optional<qint64> messageID =
      nonZero(int64(message.value(QLatin1String("reply_to_message_id"))));
  if (!messageID)
    return std::nullopt;
  const QJsonValue chatID = message.value(QLatin1String("chat_id"));
  // This built object has no origin, quote or content, so the preview of such a reply depends
  // entirely on the target being loaded.
  return QJsonObject{{QStringLiteral("message_id"), *messageID},
                     {QStringLiteral("chat_id"), chatID.isUndefined() ? QJsonValue(0) : chatID}};
}

QString TelegramMessageConverter::replyKey(const QJsonObject &message) {
  return QString::number(int64(message.value(QLatin1String("chat_id"))).value_or(0)) + u':' +
         QString::number(int64(message.value(QLatin1String("id"))).value_or(0));
}

std::optional<QJsonObject>
TelegramMessageConverter::loadedReplyTarget(const QJsonObject &message,
                                            const QJsonObject &reply) const {
  // A reply may point into another chat; without a chat id of its own it is taken to stay in the
  // message's chat.
  const qint64 chatID = int64(reply.value(QLatin1String("chat_id")))
                            .value_or(int64(message.value(QLatin1String("chat_id"))).value_or(0));
  if (const auto messageID = nonZero(int64(reply.value(QLatin1String("message_id"))))) {
    const QList<QJsonObject> stored = state_.rawMessagesByChat.value(QString::number(chatID));
    for (const QJsonObject &candidate : stored)
      if (int64(candidate.value(QLatin1String("id"))) == messageID)
        return candidate;
  }
  // Fetched targets are filed under the replying message, not under the target, so this lookup
  // works even when the reply names no message id.
  if (const auto fetched = state_.replyTargets.constFind(replyKey(message));
      fetched != state_.replyTargets.cend())
    return *fetched;
  return std::nullopt;
}

std::optional<MessageReply>
TelegramMessageConverter::replyPreview(const QJsonObject &message) const {
  const std::optional<QJsonObject> reply = replyInfo(message);
  if (!reply)
    return std::nullopt;
  const std::optional<QJsonObject> target = loadedReplyTarget(message, *reply);
  const QJsonObject origin = objectMember(*reply, "origin");

  MessageReply preview;
  preview.author = replyAuthor(target, origin);
  const QString quote =
      text(objectMember(objectMember(*reply, "quote"), "text").value(QLatin1String("text")))
          .value_or(QString());
  // The loaded target's content is preferred. The reply's own content, which TDLib supplies for
  // some replies from other chats, serves when the target is not loaded or has none.
  std::optional<QJsonObject> content;
  if (target)
    content = object(target->value(QLatin1String("content")));
  if (!content)
    content = object(reply->value(QLatin1String("content")));
  // The passage the sender picked outranks the full text: a reply quoting "at noon" from a long
  // message shows just those words. With neither quote nor content, the text says loading until
  // the replying message is listed among the unavailable replies.
  if (!quote.isEmpty())
    preview.text = quote;
  else if (content)
    preview.text = TelegramMessageText::messageText(*content);
  else if (state_.unavailableReplies.contains(replyKey(message)))
    preview.text = QStringLiteral("Original message unavailable");
  else
    preview.text = QStringLiteral("Loading original message…");
  return preview;
}

// Identity is gathered first, with the target's sender before the origin, then turned into a name
// by falling through: You, a stored user's name, the origin's sender name, a chat title, and last
// a fixed text.
QString TelegramMessageConverter::replyAuthor(const std::optional<QJsonObject> &target,
                                              const QJsonObject &origin) const {
  const QJsonObject targetSender = target ? objectMember(*target, "sender_id") : QJsonObject();
  std::optional<qint64> userID = int64(targetSender.value(QLatin1String("user_id")));
  if (!userID)
    userID = int64(origin.value(QLatin1String("sender_user_id")));
  std::optional<qint64> chatID = int64(targetSender.value(QLatin1String("chat_id")));
  if (!chatID)
    chatID = int64(origin.value(QLatin1String("sender_chat_id")));
  if (!chatID)
    chatID = int64(origin.value(QLatin1String("chat_id")));

  // The outgoing flag settles it even when the target names a chat as its sender, where comparing
  // user ids would not find the signed-in user.
  if (target && flag(target->value(QLatin1String("is_outgoing"))) == true)
    return you;
  if (userID && state_.currentUserID == userID)
    return you;
  // A known id whose user is not stored yet is no dead end; the lookups below may still give a
  // name.
  if (userID) {
    if (const auto user = state_.telegramUsers.constFind(*userID);
        user != state_.telegramUsers.cend())
      return user->name;
  }
  if (const auto senderName = text(origin.value(QLatin1String("sender_name"))))
    return *senderName;
  // Chats carry their ids as text, so the number is converted once before the search.
  if (chatID) {
    const QString chatKey = QString::number(*chatID);
    for (const Chat &chat : chats_())
      if (chat.id == chatKey)
        return chat.title;
  }
  return QStringLiteral("Original message");
}
