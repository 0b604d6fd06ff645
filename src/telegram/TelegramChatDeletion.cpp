/*
 * Runs a chat and contact deletion as a chain of TDLib requests whose replies arrive later. A
 * random token in "@extra" ties a reply to its entry in the shared session state, where the
 * completion waits: contactChatLookups while a contact's chat is being looked up,
 * pendingChatDeletions from the contact's removal on. The lookup ends by entering the same path as
 * a deletion started from a chat. Within that path the history is deleted after the contact's
 * removal has been confirmed, and an error at either step ends the run.
 */
#include "telegram/TelegramChatDeletion.h"

#include "telegram/TdlibValues.h"
#include "telegram/TelegramSession.h"

#include <QJsonArray>
#include <QPointer>
#include <QUuid>
#include <algorithm>

namespace {

using TdlibValues::typeKey;

const QString chatDeletionExtraKey = QStringLiteral("@extra");
const QString chatDeletionPurposeKey = QStringLiteral("purpose");
const QString chatDeletionTokenKey = QStringLiteral("token");

const QString chatDeletionNotConnected =
    QStringLiteral("Connect to Telegram before deleting a chat.");
const QString contactDeletionNotConnected =
    QStringLiteral("Connect to Telegram before deleting a contact.");
const QString chatDeletionNotContactChat =
    QStringLiteral("This conversation cannot be deleted as a contact chat.");
const QString chatDeletionAlreadyRunning = QStringLiteral("This chat is already being deleted.");
const QString contactDeletionChatNotFound =
    QStringLiteral("The contact conversation could not be found.");
const QString chatDeletionUnexplainedError =
    QStringLiteral("Telegram could not complete the request.");
// Both end with one space: the error's own message follows.
const QString chatDeletionNothingDeleted =
    QStringLiteral("The chat and contact were not deleted. ");
const QString chatDeletionOnlyContactRemoved =
    QStringLiteral("The contact was removed, but the chat could not be deleted. You can retry. ");

QString chatDeletionToken() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The purpose and token of a reply's "@extra"; none when either is missing or not text.
struct ChatDeletionTag {
  QString purpose;
  QString token;
};

std::optional<ChatDeletionTag> chatDeletionTag(const QJsonObject &object) {
  const std::optional<QJsonObject> extra = TdlibValues::object(object.value(chatDeletionExtraKey));
  if (!extra)
    return std::nullopt;
  const std::optional<QString> purpose = TdlibValues::text(extra->value(chatDeletionPurposeKey));
  const std::optional<QString> token = TdlibValues::text(extra->value(chatDeletionTokenKey));
  if (!purpose || !token)
    return std::nullopt;
  return ChatDeletionTag{*purpose, *token};
}

// Works on its own copy of the list, so the published one changes only when the caller hands the
// result to a setter.
QList<ContactChoice> withoutContact(QList<ContactChoice> choices, qint64 userID) {
  choices.removeIf([userID](const ContactChoice &choice) { return choice.id == userID; });
  return choices;
}

} // namespace

QJsonObject TelegramChatDeletion::extraFor(const QString &purpose, const QString &token) const {
  return QJsonObject{{chatDeletionPurposeKey, purpose}, {chatDeletionTokenKey, token}};
}

void TelegramChatDeletion::deleteChatAndContact(const QString &chatID,
                                                Completion completion) const {
  // Returns without calling the completion: the run already under way reports through its own. A
  // caller that must hear back has to test deletingChatIDs first, as the contact path does.
  if (session_.deletingChatIDs().contains(chatID))
    return;
  TelegramSessionState &state = state_;
  // A requestSender in the state is enough to go on, even when the session is not ready.
  if (!session_.isReady() && !state.requestSender) {
    completion(chatDeletionNotConnected);
    return;
  }
  const QList<Chat> &chats = session_.chats();
  const auto chat = std::find_if(chats.begin(), chats.end(), [&chatID](const Chat &candidate) {
    return candidate.id == chatID;
  });
  // The test for the end of the list comes first, as the others read through the iterator. The
  // last test lets handleChatDeletion convert the same id again later without checking the result.
  const bool deletable = chat != chats.end() && chat->canDeleteForSelf && chat->contactUserID &&
                         chat->contactUserID != state.currentUserID &&
                         TdlibValues::idFromText(chatID).has_value();
  if (!deletable) {
    completion(chatDeletionNotContactChat);
    return;
  }
  const qint64 userID = *chat->contactUserID;
  const QString token = chatDeletionToken();
  // The entry is stored before the request goes out, so a reply finds it however soon it comes.
  state.pendingChatDeletions.insert(
      token, PendingChatDeletion{chatID, userID, false, std::move(completion)});
  QSet<QString> deleting = session_.deletingChatIDs();
  deleting.insert(chatID);
  session_.setDeletingChatIDs(deleting);
  removeContact(userID, token);
}

void TelegramChatDeletion::removeContact(qint64 userID, const QString &token) const {
  session_.send(QStringLiteral("removeContacts"),
                {{QStringLiteral("user_ids"), QJsonArray{userID}},
                 {chatDeletionExtraKey, extraFor(removeContactPurpose, token)}});
}

bool TelegramChatDeletion::handleChatDeletion(const QJsonObject &object) const {
  const std::optional<ChatDeletionTag> tag = chatDeletionTag(object);
  // Replies with no tag or another purpose, the lookup's included, are left to other handlers.
  if (!tag || (tag->purpose != removeContactPurpose && tag->purpose != deleteHistoryPurpose))
    return false;
  TelegramSessionState &state = state_;
  // An unknown token belongs to a run that has already ended, since its entry is taken out at the
  // end. Such a reply is still consumed but changes nothing.
  const auto pending = state.pendingChatDeletions.find(tag->token);
  const std::optional<QString> type = TdlibValues::text(object.value(typeKey));
  if (pending == state.pendingChatDeletions.end() || !type)
    return true;

  if (*type == QLatin1String("error")) {
    failDeletion(tag->token, object);
  } else if (*type == QLatin1String("ok") && tag->purpose == removeContactPurpose) {
    // A repeated "ok" for the removal must not send the history request a second time.
    if (pending->contactRemoved)
      return true;
    // Set before the second request: it lets the "ok" of the history step finish the run, and
    // makes a later error say that the contact is already gone.
    pending->contactRemoved = true;
    // Copied out of the entry, so the steps below do not depend on the iterator should anything
    // run by the setters change the hash.
    const qint64 userID = pending->userID;
    const QString chatID = pending->chatID;
    state.contactUserIDs.remove(userID);
    session_.setContacts(withoutContact(session_.contacts(), userID));
    session_.setContactResults(withoutContact(session_.contactResults(), userID));
    // Only our side of the history goes; the other party keeps theirs.
    session_.send(QStringLiteral("deleteChatHistory"),
                  {{QStringLiteral("chat_id"), *TdlibValues::idFromText(chatID)},
                   {QStringLiteral("remove_from_chat_list"), true},
                   {QStringLiteral("revoke"), false},
                   {chatDeletionExtraKey, extraFor(deleteHistoryPurpose, tag->token)}});
  } else if (*type == QLatin1String("ok") && pending->contactRemoved) {
    finishDeletion(tag->token);
  }
  return true;
}

// Serves both steps; contactRemoved tells how far the run came and so which opening sentence is
// true.
void TelegramChatDeletion::failDeletion(const QString &token, const QJsonObject &error) const {
  // Taking the entry out before the completion runs means that a further reply with this token
  // finds nothing, and the caller is not told twice.
  const PendingChatDeletion pending = state_.pendingChatDeletions.take(token);
  QSet<QString> deleting = session_.deletingChatIDs();
  deleting.remove(pending.chatID);
  // The chat is released before the completion is called, so a retry started from inside it is not
  // refused by the guard on deletingChatIDs.
  session_.setDeletingChatIDs(deleting);
  const QString prefix =
      pending.contactRemoved ? chatDeletionOnlyContactRemoved : chatDeletionNothingDeleted;
  const QString message = TdlibValues::text(error.value(QStringLiteral("message")))
                              .value_or(chatDeletionUnexplainedError);
  pending.completion(prefix + message);
}

void TelegramChatDeletion::finishDeletion(const QString &token) const {
  const PendingChatDeletion pending = state_.pendingChatDeletions.take(token);
  QSet<QString> deleting = session_.deletingChatIDs();
  deleting.remove(pending.chatID);
  session_.setDeletingChatIDs(deleting);
  // The caller hears of success while the chat is still listed, so a view can move its
  // selection before the row goes.
  pending.completion(std::nullopt);
  // The cached state goes before the row does. It needs the chat's id, which is read from the
  // taken copy of the entry and so outlives the row.
  forgetChat(pending.chatID);
  if (session_.newlyOpenedChatID() == pending.chatID)
    session_.setNewlyOpenedChatID(std::nullopt);
  session_.changeChats([&pending](QList<Chat> &chats) {
    chats.removeIf([&pending](const Chat &chat) { return chat.id == pending.chatID; });
  });
}

void TelegramChatDeletion::forgetChat(const QString &chatID) const {
  // The published messages are changed only if the chat has an entry there, which spares a change
  // that would alter nothing.
  if (session_.messagesByChat().contains(chatID)) {
    session_.changeMessagesByChat(
        [&chatID](TelegramSession::MessagesByChat &messages) { messages.remove(chatID); });
  }
  TelegramSessionState &state = state_;
  // The state is keyed by chat id, so what stayed here would be picked up again if a chat with the
  // same id were listed later.
  state.rawMessagesByChat.remove(chatID);
  state.convertedMessages.forgetChat(chatID);
  state.messageMediaOwners.forgetChat(chatID);
  state.chatAvatarOwners.remove(chatID);
  state.loadingInitialHistory.remove(chatID);
  state.loadingOlderHistory.remove(chatID);
  state.exhaustedHistory.remove(chatID);
  state.privateChatUsers.remove(chatID);
  state.chatOrders.remove(chatID);
  state.chatTimestamps.remove(chatID);
  state.lastReadInbox.remove(chatID);
  state.lastReadOutbox.remove(chatID);
  state.lastViewedMessage.remove(chatID);
  state.mutedChatIDs.remove(chatID);
  state.baseChatSubtitles.remove(chatID);
}

void TelegramChatDeletion::deleteContactAndChat(qint64 userID, Completion completion) const {
  if (session_.deletingContactIDs().contains(userID))
    return;
  // Tested before the contact is marked as being deleted, so this early end has nothing to
  // release.
  if (!session_.isReady() && !state_.requestSender) {
    completion(contactDeletionNotConnected);
    return;
  }
  QSet<qint64> deletingContacts = session_.deletingContactIDs();
  deletingContacts.insert(userID);
  session_.setDeletingContactIDs(deletingContacts);

  // Every end of this deletion, however it comes, lets the contact go again.
  Completion wrapper = [session = QPointer<TelegramSession>(&session_), userID,
                        completion = std::move(completion)](const std::optional<QString> &failure) {
    if (session) {
      QSet<qint64> deleting = session->deletingContactIDs();
      deleting.remove(userID);
      session->setDeletingContactIDs(deleting);
    }
    completion(failure);
  };

  const QList<Chat> &chats = session_.chats();
  const auto chat = std::find_if(chats.begin(), chats.end(), [userID](const Chat &candidate) {
    // A chat without a contactUserID is an empty optional and matches no user.
    return candidate.contactUserID == userID;
  });
  if (chat != chats.end()) {
    // A copy, because the id is passed on by reference while the deletion changes the session.
    const QString chatID = chat->id;
    // deleteChatAndContact would return silently for this chat, the wrapper would never run and
    // the contact would stay marked, so the refusal is reported from here.
    if (session_.deletingChatIDs().contains(chatID))
      wrapper(chatDeletionAlreadyRunning);
    else
      deleteChatAndContact(chatID, std::move(wrapper));
    return;
  }

  const QString token = chatDeletionToken();
  state_.contactChatLookups.insert(token, {userID, std::move(wrapper)});
  session_.send(QStringLiteral("createPrivateChat"),
                {{QStringLiteral("user_id"), userID},
                 {QStringLiteral("force"), false},
                 {chatDeletionExtraKey, extraFor(lookupPurpose, token)}});
}

bool TelegramChatDeletion::handleContactDeletionLookup(const QJsonObject &reply,
                                                       const ChatStore &storeChat) const {
  const std::optional<ChatDeletionTag> tag = chatDeletionTag(reply);
  if (!tag || tag->purpose != lookupPurpose)
    return false;
  // For a token that is unknown or already answered, take gives a default value with an empty
  // completion, which the test below catches.
  const auto lookup = state_.contactChatLookups.take(tag->token);
  const auto &[userID, completion] = lookup;
  if (!completion)
    return true;

  const std::optional<qint64> chatID = TdlibValues::int64(reply.value(QStringLiteral("id")));
  const QJsonObject chatType = reply.value(QStringLiteral("type")).toObject();
  // Deleting is final, so the reply must be a private chat whose user is the one asked for: a
  // lookup for user 7 answered with the chat of user 8 stops here. An error reply fails the same
  // test, and its "message" then becomes the failure text.
  const bool isTheContactsChat =
      TdlibValues::text(reply.value(typeKey)) == QLatin1String("chat") && chatID &&
      TdlibValues::typeOf(reply.value(QStringLiteral("type"))) ==
          QLatin1String("chatTypePrivate") &&
      TdlibValues::int64(chatType.value(QStringLiteral("user_id"))) == userID;
  if (!isTheContactsChat) {
    completion(TdlibValues::text(reply.value(QStringLiteral("message")))
                   .value_or(contactDeletionChatNotFound));
    return true;
  }
  storeChat(reply);
  const QString chatKey = QString::number(*chatID);
  // The chat's own deletion may have begun while the lookup was on its way. As above, the silent
  // return must be avoided so that the wrapper releases the contact.
  if (session_.deletingChatIDs().contains(chatKey))
    completion(chatDeletionAlreadyRunning);
  else
    deleteChatAndContact(chatKey, completion);
  return true;
}
