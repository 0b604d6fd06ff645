/*
 * For each chat a window of raw TDLib messages is kept and published to the session in converted
 * form. The handlers check what TDLib sent and pass it to the few methods that change
 * rawMessagesByChat; publishMessages() then converts the window, requests missing quotes, releases
 * the media of departed messages and hands over the result. A change that can affect messages
 * already converted has to be announced, or their cached form dropped, before publishing. Requests
 * carry a purpose in "@extra" that tells their answers apart, and sets in the shared state keep
 * the same history or quote from being requested twice.
 */
#include "telegram/TelegramHistory.h"

#include "core/NotificationService.h"
#include "core/SoundManager.h"
#include "telegram/MessageHistoryWindow.h"
#include "telegram/TdlibValues.h"
#include "telegram/TelegramChatList.h"
#include "telegram/TelegramMessageConverter.h"
#include "telegram/TelegramMessageText.h"
#include "telegram/TelegramSession.h"
#include "telegram/TelegramSessionHelpers.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace {

// TDLib requests.
const QString getChatHistoryRequest = QStringLiteral("getChatHistory");
const QString viewMessagesRequest = QStringLiteral("viewMessages");
const QString getRepliedMessageRequest = QStringLiteral("getRepliedMessage");

// "@extra" purposes of the requests above; the dispatcher routes their answers by them.
const QString initialHistoryPurpose = QStringLiteral("initial_history");
const QString olderHistoryPurpose = QStringLiteral("older_history");
const QString replyPreviewPurpose = QStringLiteral("reply_preview");

const QString extraKey = QStringLiteral("@extra");
using TdlibValues::typeKey;
const QString purposeKey = QStringLiteral("purpose");
const QString chatIDKey = QStringLiteral("chat_id");
const QString idKey = QStringLiteral("id");
const QString messageIDKey = QStringLiteral("message_id");
const QString fromMessageIDKey = QStringLiteral("from_message_id");
const QString replyKeyKey = QStringLiteral("reply_key");

// A read report names at most this many of the newest messages it is given.
constexpr qsizetype viewedMessagesLimit = 100;

const QString untitledChatNotificationTitle = QStringLiteral("New Telegram message");

std::optional<qint64> integer(const QJsonObject &object, const QString &key) {
  return TdlibValues::integer(object.value(key));
}

std::optional<qint64> lenient(const QJsonObject &object, const QString &key) {
  return TdlibValues::int64(object.value(key));
}

using TdlibValues::idFromText;

// The loading and read-report methods parse the chat id they are given and print it again through
// here, so table lookups do not depend on how the caller spelled it.
QString chatKey(qint64 chatID) {
  return QString::number(chatID);
}

// TDLib may put null in place of a message. Such entries are dropped, so a page of nothing but
// nulls counts as empty in storeMessages().
QList<QJsonObject> objects(const QJsonArray &array) {
  QList<QJsonObject> result;
  result.reserve(array.size());
  for (const QJsonValue &value : array) {
    if (value.isObject())
      result.append(value.toObject());
  }
  return result;
}

// TDLib returns the extra object unchanged with the answer or the error, which is how
// storeMessages() and handleHistoryError() learn what was asked.
QJsonObject historyRequest(qint64 chatID, qint64 fromMessageID, const QJsonObject &extra) {
  return {{chatIDKey, chatID},
          {fromMessageIDKey, fromMessageID},
          {QStringLiteral("offset"), 0},
          {QStringLiteral("limit"), MessageHistoryWindow::capacity},
          {QStringLiteral("only_local"), false},
          {extraKey, extra}};
}

} // namespace

TelegramHistory::TelegramHistory(TelegramSession &session, TelegramSessionState &state,
                                 TelegramSessionHelpers &helpers,
                                 const TelegramMessageConverter &converter,
                                 TelegramChatList &chatList)
    : session_(session), state_(state), helpers_(helpers), converter_(converter),
      chatList_(chatList) {}

// The chat stays in loadingInitialHistory across all pages of the load, so a repeated call
// meanwhile does nothing. It leaves the set when no further page is needed or when a request
// fails.
void TelegramHistory::loadMessages(const QString &chatID) {
  const auto id = idFromText(chatID);
  if (!id)
    return;
  auto &state = state_;
  const QString key = chatKey(*id);
  if (state.loadingInitialHistory.contains(key))
    return;
  state.loadingInitialHistory.insert(key);
  // Message id 0 makes TDLib start from the newest message of the chat.
  requestInitialHistory(*id, 0);
}

void TelegramHistory::loadOlderMessages(const QString &chatID, const QString &beforeMessageID) {
  const auto id = idFromText(chatID);
  const auto before = idFromText(beforeMessageID);
  if (!id || !before)
    return;
  auto &state = state_;
  const QString key = chatKey(*id);
  // One older page is fetched at a time, and a chat marked exhausted by an empty page is not asked
  // again.
  if (state.loadingOlderHistory.contains(key) || state.exhaustedHistory.contains(key))
    return;
  state.loadingOlderHistory.insert(key);
  session_.send(
      getChatHistoryRequest,
      historyRequest(*id, *before, {{purposeKey, olderHistoryPurpose}, {chatIDKey, *id}}));
}

void TelegramHistory::markMessagesRead(const QList<Message> &messages, const QString &chatID) {
  const auto id = idFromText(chatID);
  if (!id)
    return;
  QJsonArray messageIDs;
  std::optional<qint64> last;
  // The count is capped by the list's size because last() must not be asked for more than there
  // is. Of 250 messages the newest 100 are looked at; outgoing ones among them are skipped, not
  // replaced by earlier ones.
  for (const Message &message : messages.last(std::min(messages.size(), viewedMessagesLimit))) {
    if (message.isOutgoing)
      continue;
    if (const auto messageID = idFromText(message.id)) {
      messageIDs.append(*messageID);
      last = messageID;
    }
  }
  if (!last)
    return;
  auto &viewed = state_.lastViewedMessage;
  const QString key = chatKey(*id);
  const auto previous = viewed.constFind(key);
  // Reports only move forward: after 50, a last id of 50 or 40 sends nothing and 51 is sent. With
  // no earlier report the id must be at least 1, which leaves out ids that are not positive.
  if (previous != viewed.constEnd() ? *last <= *previous : *last < 1)
    return;
  // Recorded on sending and not on the answer, so calls made while the request is under way do not
  // repeat it.
  viewed.insert(key, *last);
  session_.send(viewMessagesRequest, {{chatIDKey, *id},
                                      {QStringLiteral("message_ids"), messageIDs},
                                      {QStringLiteral("source"), QJsonValue::Null},
                                      {QStringLiteral("force_read"), true},
                                      {extraKey, TelegramSessionHelpers::backgroundExtra()}});
}

// The starting id is repeated in the tag because storeMessages() needs it to work out where the
// next page begins.
void TelegramHistory::requestInitialHistory(qint64 chatID, qint64 fromMessageID) {
  session_.send(getChatHistoryRequest, historyRequest(chatID, fromMessageID,
                                                      {{purposeKey, initialHistoryPurpose},
                                                       {chatIDKey, chatID},
                                                       {fromMessageIDKey, fromMessageID}}));
}

// Merges a page into the stored windows and publishes each chat it touches. Then, for an initial
// load, it either requests the next page or ends the load.
void TelegramHistory::storeMessages(const QList<QJsonObject> &page,
                                    const std::optional<QJsonObject> &extra) {
  auto &state = state_;
  const QString purpose = extra ? extra->value(purposeKey).toString() : QString();
  if (purpose == olderHistoryPurpose) {
    // The chat is taken from the tag and not from the page, since an empty page has no message to
    // name it.
    if (const auto chatID = integer(*extra, chatIDKey)) {
      state.loadingOlderHistory.remove(chatKey(*chatID));
      if (page.isEmpty())
        state.exhaustedHistory.insert(chatKey(*chatID));
    }
  }

  // Pages hold one chat, but nothing forces them to; keep the chats in page order.
  QList<QString> chatOrder;
  QHash<QString, QList<QJsonObject>> groups;
  for (const QJsonObject &message : page) {
    // A missing chat id is read as 0, and messages under 0 are left out.
    const QString key = chatKey(integer(message, chatIDKey).value_or(0));
    if (key == chatKey(0))
      continue;
    // The hash has no order of its own, so the order of first appearance is kept beside it.
    if (!groups.contains(key))
      chatOrder.append(key);
    groups[key].append(message);
  }

  for (const QString &key : std::as_const(chatOrder)) {
    QHash<qint64, QJsonObject> byID;
    // The stored window goes in first and the page second, so for an id found in both the page's
    // copy wins. Messages without an id are dropped.
    for (const QList<QJsonObject> *source : {&state.rawMessagesByChat[key], &groups[key]}) {
      for (const QJsonObject &message : *source) {
        if (const auto id = integer(message, idKey))
          byID.insert(*id, message);
      }
    }
    // The hash gives its values in no particular order; latest() brings them back to the form
    // publishMessages() relies on.
    const QList<QJsonObject> stored = MessageHistoryWindow::latest(byID.values());
    state.rawMessagesByChat.insert(key, stored);
    // A page may bring a quoted message or a newer copy of one already shown.
    state.chatConversionInputsChanged(key);
    helpers_.requestMissingUsers(stored);
    publishMessages(key);
  }

  // Past this check the purpose came from a tag, so extra is known to hold a value and can be
  // dereferenced below.
  if (purpose != initialHistoryPurpose)
    return;
  const auto chatID = lenient(*extra, chatIDKey);
  if (!chatID)
    return;
  const QString key = chatKey(*chatID);
  // A plain lookup creates no entry, so a chat whose first page is empty counts 0 messages and
  // does not gain an empty window.
  const auto stored = state.rawMessagesByChat.constFind(key);
  const qsizetype loadedCount = stored != state.rawMessagesByChat.constEnd() ? stored->size() : 0;
  // The count is taken after the merge, so it covers everything the window now holds. With a
  // cursor the load goes on through the next reply and the chat remains marked as loading; without
  // one the load is over.
  const auto cursor = MessageHistoryWindow::nextCursor(
      page, loadedCount, lenient(*extra, fromMessageIDKey).value_or(0));
  if (cursor)
    requestInitialHistory(*chatID, *cursor);
  else
    state.loadingInitialHistory.remove(key);
}

// Serves new messages and newer copies of stored ones alike: a copy with a known id replaces the
// old one, anything else is added to the window.
void TelegramHistory::storeNewMessage(const QJsonObject &message) {
  const auto chatID = integer(message, chatIDKey);
  if (!chatID)
    return;
  const QString key = chatKey(*chatID);
  QList<QJsonObject> &list = state_.rawMessagesByChat[key];
  const auto id = integer(message, idKey);
  // A message newer than the window's newest cannot be in it (a message keeps its date): nearly
  // every new message is, and the window need not be searched for it.
  const auto same = MessageHistoryWindow::isNewest(list, message)
                        ? list.end()
                        : std::find_if(list.begin(), list.end(), [&](const QJsonObject &stored) {
                            // The id is tested first because two empty optionals compare equal:
                            // without the test, a message lacking an id would overwrite a stored
                            // one that also lacks it.
                            return id && integer(stored, idKey) == id;
                          });
  if (same != list.end()) {
    *same = message;
    // Another message of the window may quote this one.
    state_.chatConversionInputsChanged(key);
    list = MessageHistoryWindow::latest(std::move(list));
  } else {
    MessageHistoryWindow::add(list, message);
  }
  helpers_.requestMissingUsers({message});
  publishMessages(key);
}

// Outgoing messages, muted chats and messages without a chat id or content cause neither sound nor
// notification.
void TelegramHistory::notifyIfNeeded(const QJsonObject &message) {
  if (message.value(QStringLiteral("is_outgoing")).toBool(false))
    return;
  const auto chatID = integer(message, chatIDKey);
  const auto content = TdlibValues::object(message.value(QStringLiteral("content")));
  if (!chatID || !content)
    return;
  const QString key = chatKey(*chatID);
  if (state_.mutedChatIDs.contains(key))
    return;
  session_.sounds().play(QuorvexSoundEvent::newMessage);
  // A message may come from a chat that is not in the list, where the index is negative; the
  // general title is used then.
  const qsizetype listed = chatList_.indexOfChat(key);
  const QString title =
      listed >= 0 ? session_.chats().at(listed).title : untitledChatNotificationTitle;
  session_.notifications().notify(title, TelegramMessageText::messageText(*content), key);
}

void TelegramHistory::updateMessageContent(const QJsonObject &content, qint64 messageID,
                                           qint64 chatID) {
  setMember(QStringLiteral("content"), content, messageID, chatID);
}

void TelegramHistory::updateMessageInteractionInfo(
    const std::optional<QJsonObject> &interactionInfo, qint64 messageID, qint64 chatID) {
  // Missing info is written as null over the old value, so counts that no longer apply do not stay
  // on the message.
  setMember(QStringLiteral("interaction_info"),
            interactionInfo ? QJsonValue(*interactionInfo) : QJsonValue(QJsonValue::Null),
            messageID, chatID);
}

// Rebuilds what the session shows for one chat from its raw window. An emptied window is published
// as an empty list, while a chat without a window is left alone.
void TelegramHistory::publishMessages(const QString &chatKeyText) {
  // When the session takes over the publication, the conversion, the quote requests and the media
  // release below are put off with it.
  if (session_.deferMessagesPublication(chatKeyText))
    return;
  const auto &raw = state_.rawMessagesByChat;
  const auto stored = raw.constFind(chatKeyText);
  if (stored == raw.constEnd())
    return;
  // Every writer of the raw window leaves it as MessageHistoryWindow::latest() does.
  const QList<QJsonObject> window = *stored;
  const TelegramSessionState &state = state_;
  // A conversion depends on inputs shared by all chats and on those of its own chat, hence the two
  // counters. A chat without a counter reads as 0.
  const std::pair<quint64, quint64> generations{state.conversionGeneration,
                                                state.chatConversionGenerations.value(chatKeyText)};
  // Messages unchanged since their last check have asked for their quotes already.
  requestReplyTargets(state.convertedMessages.uncheckedMessages(chatKeyText, window, generations));
  // The counters are read again through the callback instead of being taken from the pair above,
  // so a change made while messages are being converted can be noticed.
  const QList<Message> messages = state_.convertedMessages.convertWindow(
      chatKeyText, window, converter_, [&state, &chatKeyText] {
        return std::pair{state.conversionGeneration,
                         state.chatConversionGenerations.value(chatKeyText)};
      });
  // This compares the new window with the one still published, so it has to run before the
  // exchange below; afterwards the departed messages could no longer be found.
  releaseDepartedMedia(chatKeyText, messages);
  session_.changeMessagesByChat(
      [&](TelegramSession::MessagesByChat &published) { published.insert(chatKeyText, messages); });
}

// Drops the media ownership of messages that were published but are not in the new window, so
// files finishing later are not applied to them.
void TelegramHistory::releaseDepartedMedia(const QString &chatKeyText,
                                           const QList<Message> &window) {
  if (!state_.messageMediaOwners.hasFilesOf(chatKeyText))
    return;
  const auto published = session_.messagesByChat().constFind(chatKeyText);
  // Before the first publication there is nothing that could have departed.
  if (published == session_.messagesByChat().cend())
    return;
  // Both windows are in message order, and the window moves on by a message or two: a message
  // that stays is looked for from just after the one that stayed before it, then before that.
  auto next = window.cbegin();
  // With 1, 2, 3 shown and a new window of 2, 3, 4, message 1 is found nowhere and is forgotten.
  // Message 2 is found at the start and moves next on to 3, which then matches at the first
  // comparison.
  for (const Message &shown : *published) {
    const auto same = [&shown](const Message &message) { return message.id == shown.id; };
    auto stays = std::find_if(next, window.cend(), same);
    if (stays == window.cend()) {
      // The second search covers just the part before next and returns next when it fails; that is
      // turned into cend() so that one test below covers both searches.
      const auto before = std::find_if(window.cbegin(), next, same);
      stays = before == next ? window.cend() : before;
    }
    if (stays == window.cend())
      state_.messageMediaOwners.forgetMessage(chatKeyText, shown.id);
    else
      next = stays + 1;
  }
}

// Asks TDLib for quoted messages that are not loaded yet. The answers come back through
// handleReplyPreview(), which publishes the chat again.
void TelegramHistory::requestReplyTargets(const QList<QJsonObject> &messages) {
  auto &requested = state_.requestedReplies;
  for (const QJsonObject &message : messages) {
    const auto reply = TelegramMessageConverter::replyInfo(message);
    if (!reply || converter_.loadedReplyTarget(message, *reply))
      continue;
    const auto chatID = lenient(message, chatIDKey);
    const auto id = lenient(message, idKey);
    // A message whose id is not positive cannot be used to ask for its quote, so it is passed over
    // without being marked as requested.
    if (!chatID || !id || *id <= 0)
      continue;
    const QString replyKey = TelegramMessageConverter::replyKey(message);
    if (requested.contains(replyKey))
      continue;
    // handleReplyPreview() leaves the key in the set, so a quote that turned out to be unavailable
    // is not requested again with each publication.
    requested.insert(replyKey);
    // The chat id in the tag is text here, unlike the number in the history tags, because
    // handleReplyPreview() reads it as text and uses it directly as the table key.
    session_.send(getRepliedMessageRequest,
                  {{chatIDKey, *chatID},
                   {messageIDKey, *id},
                   {extraKey, QJsonObject{{purposeKey, replyPreviewPurpose},
                                          {chatIDKey, chatKey(*chatID)},
                                          {replyKeyKey, replyKey}}}});
  }
}

void TelegramHistory::handleMessages(const QJsonObject &messagesReply) {
  const auto page = TdlibValues::list(messagesReply.value(QStringLiteral("messages")));
  if (!page)
    return;
  storeMessages(objects(*page), TdlibValues::object(messagesReply.value(extraKey)));
}

// A message that arrives as a reply is stored without a notification; only handleNewMessage()
// announces one.
void TelegramHistory::handleMessage(const QJsonObject &message) {
  storeNewMessage(message);
}

void TelegramHistory::handleNewMessage(const QJsonObject &update) {
  const auto message = TdlibValues::object(update.value(QStringLiteral("message")));
  if (!message)
    return;
  storeNewMessage(*message);
  notifyIfNeeded(*message);
}

void TelegramHistory::handleMessageSendSucceeded(const QJsonObject &update) {
  const auto message = TdlibValues::object(update.value(QStringLiteral("message")));
  // Both values are checked before anything changes, because without the old id the pending copy
  // could not be removed.
  if (!message || !integer(update, QStringLiteral("old_message_id")))
    return;
  replaceSentMessage(update);
  const bool isText = TdlibValues::typeOf(message->value(QStringLiteral("content"))) ==
                      QStringLiteral("messageText");
  session_.sounds().play(isText ? QuorvexSoundEvent::messageSent
                                : QuorvexSoundEvent::attachmentSent);
}

// The failed copy takes the place of the pending one just as after a success, but no sound is
// played here.
void TelegramHistory::handleMessageSendFailed(const QJsonObject &update) {
  if (!update.value(QStringLiteral("message")).isObject() ||
      !integer(update, QStringLiteral("old_message_id")))
    return;
  replaceSentMessage(update);
}

void TelegramHistory::handleMessageContent(const QJsonObject &update) {
  const auto chatID = integer(update, chatIDKey);
  const auto messageID = integer(update, messageIDKey);
  const auto content = TdlibValues::object(update.value(QStringLiteral("new_content")));
  if (chatID && messageID && content)
    updateMessageContent(*content, *messageID, *chatID);
}

// Unlike new content, the interaction info may be absent: the empty optional is passed on and
// clears what the message had.
void TelegramHistory::handleMessageInteractionInfo(const QJsonObject &update) {
  const auto chatID = integer(update, chatIDKey);
  const auto messageID = integer(update, messageIDKey);
  if (chatID && messageID)
    updateMessageInteractionInfo(
        TdlibValues::object(update.value(QStringLiteral("interaction_info"))), *messageID, *chatID);
}

void TelegramHistory::handleDeleteMessages(const QJsonObject &update) {
  const auto chatID = integer(update, chatIDKey);
  const auto ids = TdlibValues::list(update.value(QStringLiteral("message_ids")));
  // TDLib also sends this update when it merely unloads messages from its cache;
  // shouldRemoveMessages() decides whether they must leave the window.
  if (!chatID || !ids || !MessageHistoryWindow::shouldRemoveMessages(update))
    return;
  QList<qint64> messageIDs;
  for (const QJsonValue &value : *ids) {
    const auto id = TdlibValues::integer(value);
    // One unreadable id abandons the whole update, and since removal starts after this loop,
    // nothing has been removed by then.
    if (!id)
      return;
    messageIDs.append(*id);
  }
  removeMessages(*chatID, messageIDs);
  publishMessages(chatKey(*chatID));
}

// Returns false for an object without a complete quote tag, which leaves it to other handlers.
// With one it returns true, whatever the object's type.
bool TelegramHistory::handleReplyPreview(const QJsonObject &reply) {
  const QJsonObject extra = reply.value(extraKey).toObject();
  const auto chatKeyText = TdlibValues::text(extra.value(chatIDKey));
  const auto replyKey = TdlibValues::text(extra.value(replyKeyKey));
  if (extra.value(purposeKey).toString() != replyPreviewPurpose || !chatKeyText || !replyKey)
    return false;
  auto &state = state_;
  const QString type = reply.value(typeKey).toString();
  if (type == QStringLiteral("message")) {
    state.replyTargets.insert(*replyKey, reply);
    // The last part of the reply key is the id of the quoting message: a key ending in ":42" has
    // message 42 converted again, now with its quote.
    state.convertedMessages.forgetMessage(*chatKeyText, replyKey->section(u':', -1).toLongLong());
    helpers_.requestMissingUsers({reply});
  } else if (type == QStringLiteral("error")) {
    // The failure is remembered too, and the quoting message is converted again so that it can
    // reflect the missing quote.
    state.unavailableReplies.insert(*replyKey);
    state.convertedMessages.forgetMessage(*chatKeyText, replyKey->section(u':', -1).toLongLong());
  }
  publishMessages(*chatKeyText);
  return true;
}

// A failed request must release its loading mark, or the chat could not load history again. A
// failed older page does not mark the history as exhausted, so it can be retried.
void TelegramHistory::handleHistoryError(const QJsonObject &error) {
  const auto extra = TdlibValues::object(error.value(extraKey));
  if (!extra)
    return;
  const auto chatID = lenient(*extra, chatIDKey);
  if (!chatID)
    return;
  const QString purpose = extra->value(purposeKey).toString();
  auto &state = state_;
  if (purpose == initialHistoryPurpose)
    state.loadingInitialHistory.remove(chatKey(*chatID));
  else if (purpose == olderHistoryPurpose)
    state.loadingOlderHistory.remove(chatKey(*chatID));
}

// The sent message comes under a new id, so storeNewMessage() alone would not match the pending
// copy and both would be shown. The old one is removed first; as removeMessages() does not
// publish, both steps appear as one change.
void TelegramHistory::replaceSentMessage(const QJsonObject &update) {
  const QJsonObject message = update.value(QStringLiteral("message")).toObject();
  const auto oldID = integer(update, QStringLiteral("old_message_id"));
  if (const auto chatID = integer(message, chatIDKey); chatID && oldID)
    removeMessages(*chatID, {*oldID});
  storeNewMessage(message);
}

// Does not publish: the callers do so after their last change. Media ownership is dropped first,
// even when the chat has no stored window.
void TelegramHistory::removeMessages(qint64 chatID, const QList<qint64> &messageIDs) {
  for (const qint64 messageID : messageIDs)
    state_.messageMediaOwners.forgetMessage(chatKey(chatID), QString::number(messageID));
  auto &raw = state_.rawMessagesByChat;
  const auto stored = raw.find(chatKey(chatID));
  if (stored == raw.end())
    return;
  // Messages that remain may quote a removed one, so their conversions are marked as outdated too.
  state_.chatConversionInputsChanged(chatKey(chatID));
  const QSet<qint64> removed(messageIDs.begin(), messageIDs.end());
  stored->removeIf([&](const QJsonObject &message) {
    // A message without an id matches nothing and stays.
    const auto id = integer(message, idKey);
    return id && removed.contains(*id);
  });
}

// Changes one member of a stored message. An update for a chat or message outside the stored
// windows has no effect and publishes nothing.
void TelegramHistory::setMember(const QString &member, const QJsonValue &value, qint64 messageID,
                                qint64 chatID) {
  const QString key = chatKey(chatID);
  auto &raw = state_.rawMessagesByChat;
  const auto stored = raw.find(key);
  if (stored == raw.end())
    return;
  const auto target = std::find_if(stored->begin(), stored->end(), [&](const QJsonObject &message) {
    return integer(message, idKey) == messageID;
  });
  if (target == stored->end())
    return;
  target->insert(member, value);
  // Announced before publishing, so that this message and those quoting it are converted from the
  // new value.
  state_.chatConversionInputsChanged(key);
  publishMessages(key);
}
