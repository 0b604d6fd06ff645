/*
 * Takes each incoming TDLib object, reply or update, and passes it to the one part of the session
 * that deals with it. A tagged reply is first offered to the requests that may be waiting for it;
 * what none of them claims is looked up by its "@type" in a table of member functions, and an
 * unknown type is dropped. The table's handlers check the few fields they need and forward the
 * rest to the chat list, history, contacts, users, stickers, downloads or sign-in. Some also
 * change the shared session state, and do so before they ask for a chat to be published. Errors
 * pass a filter that keeps failures of background requests from the user.
 */
#include "telegram/TelegramDispatcher.h"

#include "core/SoundManager.h"
#include "telegram/TdlibValues.h"
#include "telegram/TelegramChatDeletion.h"
#include "telegram/TelegramChatList.h"
#include "telegram/TelegramChatPhotos.h"
#include "telegram/TelegramContacts.h"
#include "telegram/TelegramDownloads.h"
#include "telegram/TelegramHistory.h"
#include "telegram/TelegramMessageSender.h"
#include "telegram/TelegramSession.h"
#include "telegram/TelegramSessionHelpers.h"
#include "telegram/TelegramSignIn.h"
#include "telegram/TelegramStickers.h"
#include "telegram/TelegramUsers.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>

namespace {

const QString dispatchExtraKey = QStringLiteral("@extra");
const QString dispatchPurposeKey = QStringLiteral("purpose");
const QString dispatchChatIDKey = QStringLiteral("chat_id");

// The purposes of requests the session sends on its own; an error answering one is not the
// user's business.
const QSet<QString> &dispatchBackgroundPurposes() {
  // Built on the first call, not at start-up, since C++ fixes no order in which different source
  // files set up their static strings. The purpose of the contact search itself is not in the set,
  // so its failure is shown, while a failed lookup of one search result is not.
  static const QSet<QString> purposes{
      TelegramSessionHelpers::backgroundPurpose, TelegramContacts::rosterPurpose,
      TelegramContacts::rosterResultPurpose,     TelegramContacts::searchResultPurpose,
      TelegramSignIn::currentUserPurpose,        TelegramChatList::chatLookupPurpose,
      TelegramChatList::scopeSettingsPurpose,
  };
  return purposes;
}

// Qt's toObject() gives an empty object when the tag is missing or is a plain string, so callers
// can look up keys without checking first.
QJsonObject dispatchExtraOf(const QJsonObject &object) {
  return object.value(dispatchExtraKey).toObject();
}

// An object with no tag, a string tag or no "purpose" yields an empty string, which simply fails
// the comparisons with named purposes.
QString dispatchPurposeOf(const QJsonObject &object) {
  return TdlibValues::text(dispatchExtraOf(object).value(dispatchPurposeKey)).value_or(QString());
}

} // namespace

// A new TDLib type needs one row here and a member function with the common signature. A reply and
// its matching update have separate rows because their shapes differ: "chat" is the chat itself,
// while "updateNewChat" holds it in a "chat" field.
const QHash<QString, TelegramDispatcher::Row> &TelegramDispatcher::rows() {
  using D = TelegramDispatcher;
  // Types are unique, so the order of the rows does not matter.
  static const QHash<QString, D::Row> table{
      {QStringLiteral("updateConnectionState"), &D::connectionState},
      {QStringLiteral("error"), &D::error},
      {QStringLiteral("users"), &D::users},
      {QStringLiteral("chats"), &D::chats},
      {QStringLiteral("chat"), &D::chat},
      {QStringLiteral("updateNewChat"), &D::newChat},
      {QStringLiteral("messages"), &D::messages},
      {QStringLiteral("stickers"), &D::stickers},
      {QStringLiteral("stickerSets"), &D::stickerSets},
      {QStringLiteral("trendingStickerSets"), &D::stickerSets},
      {QStringLiteral("stickerSet"), &D::stickers},
      {QStringLiteral("message"), &D::message},
      {QStringLiteral("updateNewMessage"), &D::newMessage},
      {QStringLiteral("updateMessageSendSucceeded"), &D::messageSendSucceeded},
      {QStringLiteral("updateMessageSendFailed"), &D::messageSendFailed},
      {QStringLiteral("updateMessageContent"), &D::messageContent},
      {QStringLiteral("updateMessageInteractionInfo"), &D::messageInteractionInfo},
      {QStringLiteral("updateDeleteMessages"), &D::deleteMessages},
      {QStringLiteral("updateChatReadOutbox"), &D::chatReadOutbox},
      {QStringLiteral("updateChatReadInbox"), &D::chatReadInbox},
      {QStringLiteral("updateChatLastMessage"), &D::chatLastMessage},
      {QStringLiteral("updateChatUnreadCount"), &D::chatUnreadCount},
      {QStringLiteral("updateChatTitle"), &D::chatTitle},
      {QStringLiteral("updateChatPhoto"), &D::chatPhoto},
      {QStringLiteral("updateChatPosition"), &D::chatPosition},
      {QStringLiteral("updateChatNotificationSettings"), &D::chatNotificationSettings},
      {QStringLiteral("updateScopeNotificationSettings"), &D::scopeNotificationSettings},
      {QStringLiteral("scopeNotificationSettings"), &D::scopeNotificationSettingsReply},
      {QStringLiteral("updateChatIsMarkedAsUnread"), &D::chatIsMarkedAsUnread},
      {QStringLiteral("updateChatDraftMessage"), &D::chatDraftMessage},
      {QStringLiteral("user"), &D::user},
      {QStringLiteral("updateUser"), &D::updateUser},
      {QStringLiteral("updateUserStatus"), &D::userStatus},
      {QStringLiteral("updateChatAction"), &D::chatAction},
      {QStringLiteral("file"), &D::file},
      {QStringLiteral("updateFile"), &D::updateFile},
      {QStringLiteral("updateAuthorizationState"), &D::authorizationState},
  };
  return table;
}

// The order matters: waiting requests come first, then the sticker, contact deletion and
// conversation checks, and the table last. Each earlier step that returns true ends the handling,
// so a reply claimed there never reaches the handler for its type.
void TelegramDispatcher::handle(const QJsonObject &object) {
  // Updates carry no tag: only a reply can be one a request is waiting for.
  const bool tagged = object.contains(dispatchExtraKey);
  // Runs before the type is read, so a request can claim its answer whatever type it has, "error"
  // included.
  if (tagged && handleTaggedReply(object))
    return;
  const std::optional<QString> type = TdlibValues::text(object.value(TdlibValues::typeKey));
  if (!type)
    return;
  if (tagged) {
    if (handlers_.stickers.handleStickerRequestReply(object))
      return;
    if (handlers_.chatDeletion.handleContactDeletionLookup(
            object, [this](const QJsonObject &chat) { handlers_.chatList.addOrUpdateChat(chat); }))
      return;
    if (handleConversationTag(object))
      return;
  }
  const auto row = rows().constFind(*type);
  if (row != rows().constEnd())
    (this->*row.value())(object);
}

// True means the reply is used up. An "error" answering a chat list load ends here too, so error()
// neither shows it nor plays the failure sound.
bool TelegramDispatcher::handleTaggedReply(const QJsonObject &object) {
  // A reply to a document fetch ends that fetch and nothing else.
  if (handlers_.downloads.resolveDocumentSave(object))
    return true;
  // Both the purpose and a textual "list" are required; a reply with the purpose alone goes on to
  // the later checks.
  const QJsonObject extra = dispatchExtraOf(object);
  if (dispatchPurposeOf(object) == TelegramChatList::loadChatListPurpose &&
      TdlibValues::text(extra.value(QStringLiteral("list")))) {
    handlers_.chatList.handleLoadChatsReply(object, extra);
    return true;
  }
  if (handlers_.history.handleReplyPreview(object))
    return true;
  return handlers_.chatDeletion.handleChatDeletion(object);
}

// True stops the handling, false lets the reply go on to the table. With request "B" pending, an
// answer tagged "A" returns true and is dropped, even if it is a "chat", which then is not added
// to the list from here.
bool TelegramDispatcher::handleConversationTag(const QJsonObject &object) {
  const QString purpose = dispatchPurposeOf(object);
  if (purpose != TelegramContacts::newContactPurpose &&
      purpose != TelegramContacts::openChatPurpose)
    return false;
  const std::optional<QString> requestID =
      TdlibValues::text(dispatchExtraOf(object).value(TelegramContacts::conversationRequestKey));
  // The answer of a request cancelled, timed out or replaced by another.
  if (!requestID || !state_.conversationRequestID || *requestID != *state_.conversationRequestID)
    return true;
  // An error goes to the new-conversation sheet instead of error(), and "importedContacts" has no
  // row in the table, so this is its only way through.
  const QString type = TdlibValues::typeOf(object);
  if (type == QLatin1String("error") || (purpose == TelegramContacts::newContactPurpose &&
                                         type == QLatin1String("importedContacts"))) {
    handlers_.contacts.handleConversationReply(object, dispatchExtraOf(object));
    return true;
  }
  // A "chat" answering the pending request takes this path: chat() must list it before the
  // contacts are told.
  return false;
}

// Both tests must pass: the error is not one TDLib marks as silent, and its request was not a
// background one. An error without a tag can only be held back by the first test.
bool TelegramDispatcher::isShownError(const QJsonObject &error) {
  if (TdlibValues::isSilentError(error))
    return false;
  return !dispatchBackgroundPurposes().contains(dispatchPurposeOf(error));
}

// For errors nested in an update, which have no destination of their own such as the forward
// sheet; error() picks the destination for direct replies.
void TelegramDispatcher::reportFailure(const QJsonObject &error) {
  const std::optional<QString> message = TdlibValues::text(error.value(QStringLiteral("message")));
  session_.setErrorMessage(message.value_or(QString::fromLatin1(unknownErrorText)));
  session_.sounds().play(QuorvexSoundEvent::failure);
}

// Runs at each change to the ready state, so the lists are also refreshed after a lost connection
// returns.
void TelegramDispatcher::connectionState(const QJsonObject &update) {
  const QString state = TdlibValues::typeOf(update.value(QStringLiteral("state")));
  if (state == QLatin1String("connectionStateReady"))
    handlers_.chatList.refreshChatLists(); // does nothing before sign-in
}

// The history sees each error that gets this far, including those hidden from the user, so it must
// come before the filter.
void TelegramDispatcher::error(const QJsonObject &error) {
  handlers_.history.handleHistoryError(error);
  if (!isShownError(error))
    return;
  // The sign-in parameters request is recognised by a plain string as its whole "@extra", so it is
  // compared directly; the forward is recognised by the purpose inside an object. What matches
  // neither becomes the general error message.
  const std::optional<QString> message = TdlibValues::text(error.value(QStringLiteral("message")));
  const QString text = message.value_or(QString::fromLatin1(unknownErrorText));
  if (TdlibValues::text(error.value(dispatchExtraKey)) == TelegramSignIn::parametersTag)
    handlers_.signIn.refuseParameters(text);
  else if (dispatchPurposeOf(error) == TelegramMessageSender::forwardPurpose)
    session_.setForwardError(text);
  else
    session_.setErrorMessage(text);
  session_.sounds().play(QuorvexSoundEvent::failure);
}

// The tag goes along because roster and search replies have the same type and only the purpose
// tells them apart.
void TelegramDispatcher::users(const QJsonObject &reply) {
  if (!TdlibValues::list(reply.value(QStringLiteral("user_ids"))))
    return;
  handlers_.contacts.handleContactUsers(reply, dispatchExtraOf(reply));
}

// The reply holds only ids, so each chat is requested separately and comes back as a "chat" reply
// through chat(). An id that cannot be read is skipped without stopping the others.
void TelegramDispatcher::chats(const QJsonObject &reply) {
  const std::optional<QJsonArray> ids = TdlibValues::list(reply.value(QStringLiteral("chat_ids")));
  if (!ids)
    return;
  for (const QJsonValue &value : *ids) {
    if (const std::optional<qint64> id = TdlibValues::int64(value))
      session_.send(QStringLiteral("getChat"),
                    {{dispatchChatIDKey, *id},
                     {dispatchExtraKey, TelegramSessionHelpers::backgroundExtra()}});
  }
}

void TelegramDispatcher::chat(const QJsonObject &reply) {
  handlers_.chatList.addOrUpdateChat(reply);
  // The chat a new conversation asked for: listed first, so the sheet finds it when told.
  if (dispatchPurposeOf(reply) == TelegramContacts::openChatPurpose)
    handlers_.contacts.handleConversationReply(reply, dispatchExtraOf(reply));
}

void TelegramDispatcher::newChat(const QJsonObject &update) {
  if (const auto chatObject = TdlibValues::object(update.value(QStringLiteral("chat"))))
    handlers_.chatList.addOrUpdateChat(*chatObject);
}

void TelegramDispatcher::messages(const QJsonObject &reply) {
  // TDLib answers a forward with null in place of a message it would not forward.
  if (dispatchPurposeOf(reply) == TelegramMessageSender::forwardPurpose) {
    // A reply of one message and one null sets the refusal text although part of the forward went
    // through. An empty list sets none, as any_of() is false for an empty range; a missing list
    // does.
    const std::optional<QJsonArray> forwarded =
        TdlibValues::list(reply.value(QStringLiteral("messages")));
    if (!forwarded || std::any_of(forwarded->begin(), forwarded->end(),
                                  [](const QJsonValue &each) { return !each.isObject(); }))
      session_.setForwardError(QString::fromLatin1(TelegramMessageSender::forwardRefusedText));
  }
  // Runs for forwards as well, also after a refusal, so the messages that were forwarded still
  // reach the history.
  handlers_.history.handleMessages(reply);
}

// Serves both "stickers" and "stickerSet", so handleStickers() has to cope with either shape.
void TelegramDispatcher::stickers(const QJsonObject &reply) {
  handlers_.stickers.handleStickers(reply);
}

void TelegramDispatcher::stickerSets(const QJsonObject &reply) {
  handlers_.stickers.handleStickerSets(reply);
}

// Only a "message" reply that the earlier steps, such as the reply preview, did not claim arrives
// here.
void TelegramDispatcher::message(const QJsonObject &reply) {
  handlers_.history.handleMessage(reply);
}

void TelegramDispatcher::newMessage(const QJsonObject &update) {
  handlers_.history.handleNewMessage(update);
}

void TelegramDispatcher::messageSendSucceeded(const QJsonObject &update) {
  handlers_.history.handleMessageSendSucceeded(update);
}

void TelegramDispatcher::messageSendFailed(const QJsonObject &update) {
  if (!update.value(QStringLiteral("message")).isObject())
    return;
  // The history is told first and of each failed message; the user hears only of errors that
  // isShownError() lets through.
  handlers_.history.handleMessageSendFailed(update);
  const QJsonObject failure = update.value(QStringLiteral("error")).toObject();
  if (isShownError(failure))
    reportFailure(failure);
}

void TelegramDispatcher::messageContent(const QJsonObject &update) {
  handlers_.history.handleMessageContent(update);
}

void TelegramDispatcher::messageInteractionInfo(const QJsonObject &update) {
  handlers_.history.handleMessageInteractionInfo(update);
}

void TelegramDispatcher::deleteMessages(const QJsonObject &update) {
  handlers_.history.handleDeleteMessages(update);
}

void TelegramDispatcher::chatReadOutbox(const QJsonObject &update) {
  const auto chatID = TdlibValues::integer(update.value(dispatchChatIDKey));
  const auto lastRead =
      TdlibValues::integer(update.value(QStringLiteral("last_read_outbox_message_id")));
  if (!chatID || !lastRead)
    return;
  const QString key = QString::number(*chatID);
  // The new mark and the note of the change must both come before publishing: convertWindow()
  // reuses a message unchecked while its generations are equal, so the old read state could be
  // shown again.
  state_.lastReadOutbox.insert(key, *lastRead);
  state_.chatConversionInputsChanged(key);
  handlers_.history.publishMessages(key);
}

void TelegramDispatcher::chatReadInbox(const QJsonObject &update) {
  const auto chatID = TdlibValues::integer(update.value(dispatchChatIDKey));
  const auto lastRead =
      TdlibValues::integer(update.value(QStringLiteral("last_read_inbox_message_id")));
  // An update without "unread_count" is dropped whole, read mark included, although the count
  // itself is used only by the chat list.
  if (!chatID || !lastRead || !TdlibValues::integer(update.value(QStringLiteral("unread_count"))))
    return;
  const QString key = QString::number(*chatID);
  state_.lastReadInbox.insert(key, *lastRead);
  state_.chatConversionInputsChanged(key);
  handlers_.chatList.handleUpdateChatReadInbox(update);
  handlers_.history.publishMessages(key);
}

void TelegramDispatcher::chatLastMessage(const QJsonObject &update) {
  handlers_.chatList.handleUpdateChatLastMessage(update);
}

void TelegramDispatcher::chatUnreadCount(const QJsonObject &update) {
  const auto chatID = TdlibValues::integer(update.value(dispatchChatIDKey));
  const auto count = TdlibValues::integer(update.value(QStringLiteral("unread_count")));
  // The lambda refers to the local count, so updateChat() has to call it before returning and must
  // not keep it.
  if (chatID && count)
    handlers_.chatList.updateChat(QString::number(*chatID),
                                  [&count](Chat &chat) { chat.unreadCount = *count; });
}

void TelegramDispatcher::chatTitle(const QJsonObject &update) {
  handlers_.chatList.handleUpdateChatTitle(update);
}

void TelegramDispatcher::chatPhoto(const QJsonObject &update) {
  handlers_.chatPhotos.handleUpdateChatPhoto(update);
}

void TelegramDispatcher::chatPosition(const QJsonObject &update) {
  handlers_.chatList.handleUpdateChatPosition(update);
}

void TelegramDispatcher::chatNotificationSettings(const QJsonObject &update) {
  handlers_.chatList.handleUpdateChatNotificationSettings(update);
}

void TelegramDispatcher::scopeNotificationSettings(const QJsonObject &update) {
  handlers_.chatList.handleUpdateScopeNotificationSettings(update);
}

// Replies with another purpose are ignored. The tag is passed on because TDLib's settings object
// does not say which scope it describes.
void TelegramDispatcher::scopeNotificationSettingsReply(const QJsonObject &reply) {
  if (dispatchPurposeOf(reply) == TelegramChatList::scopeSettingsPurpose)
    handlers_.chatList.handleScopeNotificationSettingsReply(reply, dispatchExtraOf(reply));
}

void TelegramDispatcher::chatIsMarkedAsUnread(const QJsonObject &update) {
  handlers_.chatList.handleUpdateChatIsMarkedAsUnread(update);
}

void TelegramDispatcher::chatDraftMessage(const QJsonObject &update) {
  handlers_.chatList.handleUpdateChatDraftMessage(update);
}

void TelegramDispatcher::user(const QJsonObject &reply) {
  const QString purpose = dispatchPurposeOf(reply);
  if (purpose == TelegramSignIn::currentUserPurpose) {
    if (const auto id = TdlibValues::int64(reply.value(QStringLiteral("id")))) {
      // Set before the user is stored, and announced for the messages of all chats, since knowing
      // who the account is can alter how they convert.
      state_.currentUserID = *id;
      state_.conversionInputsChanged();
    }
  }
  // Stored whatever the purpose: a late answer to an earlier search still updates the known users,
  // even though it is kept out of the results now showing.
  handlers_.users.storeUser(reply);
  if (purpose == TelegramContacts::searchResultPurpose) {
    // Only the search whose results are showing may add to them.
    if (TelegramContacts::isCurrentSearchReply(state_, dispatchExtraOf(reply)))
      handlers_.contacts.publishContactResult(reply);
  } else if (purpose == TelegramContacts::rosterResultPurpose) {
    handlers_.contacts.publishRosterContact(reply);
  }
}

void TelegramDispatcher::updateUser(const QJsonObject &update) {
  handlers_.users.handleUpdateUser(update);
}

void TelegramDispatcher::userStatus(const QJsonObject &update) {
  handlers_.users.handleUpdateUserStatus(update);
}

void TelegramDispatcher::chatAction(const QJsonObject &update) {
  handlers_.chatList.handleUpdateChatAction(update);
}

// TDLib's "file" reply is the file object itself, whereas "updateFile" carries it in a field,
// hence two entry points into the downloads.
void TelegramDispatcher::file(const QJsonObject &reply) {
  handlers_.downloads.applyDownloadedFile(reply);
}

void TelegramDispatcher::updateFile(const QJsonObject &update) {
  handlers_.downloads.handleUpdateFile(update);
}

void TelegramDispatcher::authorizationState(const QJsonObject &update) {
  handlers_.signIn.handleAuthorizationState(update);
}
