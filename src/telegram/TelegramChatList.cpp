/*
 * Keeps the session's chat rows in step with TDLib. A full chat object goes through
 * addOrUpdateChat, which replaces or appends a row, while the update handlers check their members
 * and change parts of an existing row. Orders, times, mute states and notification scopes are held
 * in the shared session state under the chat's id, because an update may come before its chat is
 * listed; sortChats works out the row order from that state, so the state has to be updated before
 * sorting. Requests carry in "@extra" the list, scope or chat that their replies belong to.
 */
#include "telegram/TelegramChatList.h"

#include "telegram/TdlibValues.h"
#include "telegram/TelegramChatPhotos.h"
#include "telegram/TelegramChatTexts.h"
#include "telegram/TelegramContacts.h"
#include "telegram/TelegramMessageText.h"
#include "telegram/TelegramSession.h"
#include "telegram/TelegramSessionHelpers.h"
#include "telegram/TelegramUsers.h"

#include <QHash>
#include <algorithm>
#include <optional>

namespace {

using TdlibValues::typeKey;

const QString chatListExtraKey = QStringLiteral("@extra");
const QString chatListPurposeKey = QStringLiteral("purpose");
const QString chatListListKey = QStringLiteral("list");
const QString chatListScopeKey = QStringLiteral("scope");
const QString chatListChatIDKey = QStringLiteral("chat_id");
const QString chatListOrderKey = QStringLiteral("order");
const QString chatListIsPinnedKey = QStringLiteral("is_pinned");
const QString chatListPositionsKey = QStringLiteral("positions");
const QString chatListMuteForKey = QStringLiteral("mute_for");
const QString chatListSettingsKey = QStringLiteral("notification_settings");
const QString chatListDefaultLoadError =
    QStringLiteral("Could not load Telegram chats. Use Refresh Telegram.");
const QString chatListOnlineTyping = QStringLiteral("Typing\u2026");
const QString chatListIsTyping = QStringLiteral(" is typing\u2026");

const QString chatListPrivateScope = QStringLiteral("notificationSettingsScopePrivateChats");
const QString chatListGroupScope = QStringLiteral("notificationSettingsScopeGroupChats");
const QString chatListChannelScope = QStringLiteral("notificationSettingsScopeChannelChats");

// The account-wide notification scope a chat of this type belongs to.
QString chatListScopeOf(const std::optional<QJsonObject> &type) {
  static const QHash<QString, QString> scopes{
      {QStringLiteral("chatTypePrivate"), chatListPrivateScope},
      {QStringLiteral("chatTypeSecret"), chatListPrivateScope},
      {QStringLiteral("chatTypeBasicGroup"), chatListGroupScope},
  };
  if (!type)
    return {};
  const QString kind = TdlibValues::typeOf(*type);
  // Groups and channels share this type, so the is_channel flag decides; without the flag it
  // counts as a group.
  if (kind == QLatin1String("chatTypeSupergroup")) {
    const bool channel =
        TdlibValues::flag(type->value(QStringLiteral("is_channel"))).value_or(false);
    return channel ? chatListChannelScope : chatListGroupScope;
  }
  // A type not in the table gives an empty text, which callers treat as no known scope.
  return scopes.value(kind);
}

// A missing mute_for counts as 0, which means not muted.
qint64 chatListMuteFor(const QJsonObject &settings) {
  return TdlibValues::integer(settings.value(chatListMuteForKey)).value_or(0);
}

QString chatListNameOf(const QJsonObject &position) {
  return TdlibValues::typeOf(position.value(chatListListKey));
}

// A chat can have positions in several lists, folders among them, so the position is picked by its
// list's type and not by its place in the array.
std::optional<QJsonObject> chatListFirstPosition(const QJsonArray &positions, const QString &list) {
  for (const QJsonValue &value : positions) {
    const QJsonObject position = value.toObject();
    if (chatListNameOf(position) == list)
      return position;
  }
  return std::nullopt;
}

// The order is a 64-bit number that may come as text, hence int64 and not integer. A missing one
// counts as 0, which sorts below any positive order.
qint64 chatListOrderOf(const QJsonObject &position) {
  return TdlibValues::int64(position.value(chatListOrderKey)).value_or(0);
}

// The whole update's member as a one-element list of positions.
std::optional<QJsonArray> chatListPositionsOf(const QJsonObject &owner) {
  return TdlibValues::list(owner.value(chatListPositionsKey));
}

} // namespace

// Asks for one page. The "ok" reply holds no chats, they come as updates; it only leads
// handleLoadChatsReply to ask for the next page. The list must be marked as loading here, or that
// reply would be ignored.
void TelegramChatList::loadChatList(const QString &list) {
  state_.loadingChatLists.insert(list);
  session_.send(QStringLiteral("loadChats"),
                {{QStringLiteral("chat_list"), QJsonObject{{typeKey, list}}},
                 {QStringLiteral("limit"), pageSize},
                 {chatListExtraKey, QJsonObject{{chatListPurposeKey, loadChatListPurpose},
                                                {chatListListKey, list}}}});
}

void TelegramChatList::requestChats() {
  for (const QString &list : {mainList, archiveList}) {
    // A list still being paged is skipped, so a refresh during loading does not start a second
    // chain of requests for it.
    if (!state_.loadingChatLists.contains(list))
      loadChatList(list);
  }
}

void TelegramChatList::refreshChatLists() {
  if (!session_.isReady())
    return;
  requestChats();
  contacts_.refreshContacts();
}

void TelegramChatList::handleLoadChatsReply(const QJsonObject &reply, const QJsonObject &extra) {
  const QString list = TdlibValues::text(extra.value(chatListListKey)).value_or(QString());
  // Clears the mark and tests it in one step. A reply for a list that is not loading is dropped;
  // after an error the mark stays cleared, so a later refresh can start the list again.
  if (!state_.loadingChatLists.remove(list))
    return;
  const QString kind = TdlibValues::typeOf(reply);
  if (kind == QLatin1String("ok")) {
    // Marks the list again and asks for the next page, and so on until a reply is no longer "ok".
    loadChatList(list);
    return;
  }
  if (kind != QLatin1String("error"))
    return;
  // The end of the list is no failure, and TDLib asks that a 406 never be shown.
  const std::optional<qint64> code = TdlibValues::integer(reply.value(QStringLiteral("code")));
  if (code == endOfListCode || TdlibValues::isSilentError(reply))
    return;
  const std::optional<QString> message = TdlibValues::text(reply.value(QStringLiteral("message")));
  session_.setErrorMessage(message && !message->isEmpty() ? *message : chatListDefaultLoadError);
}

void TelegramChatList::addOrUpdateChat(const QJsonObject &object) {
  const std::optional<qint64> numericID = TdlibValues::integer(object.value(QStringLiteral("id")));
  const std::optional<QString> title = TdlibValues::text(object.value(QStringLiteral("title")));
  if (!numericID || !title)
    return;
  const QString chatID = QString::number(*numericID);
  TelegramSessionState &state = state_;
  // The chat has arrived, so requestChatIfUnknown may ask for it again should it be needed later.
  state.requestedChatIDs.remove(chatID);
  // A forwarded message may name this chat by its title.
  state.conversionInputsChanged();

  const std::optional<QJsonObject> lastMessage =
      TdlibValues::object(object.value(QStringLiteral("last_message")));
  const std::optional<qint64> date =
      lastMessage ? TdlibValues::integer(lastMessage->value(QStringLiteral("date"))) : std::nullopt;
  // Without a dated last message the time becomes 0, which also replaces an older time and puts
  // the chat last among those of equal order.
  state.chatTimestamps.insert(chatID, date.value_or(0));

  if (const auto lastRead =
          TdlibValues::integer(object.value(QStringLiteral("last_read_inbox_message_id")))) {
    state.lastReadInbox.insert(chatID, *lastRead);
    state.chatConversionInputsChanged(chatID);
  }

  const std::optional<QJsonObject> type = TdlibValues::object(object.value(QStringLiteral("type")));
  if (type && TdlibValues::typeOf(*type) == QLatin1String("chatTypePrivate")) {
    // Recorded before the row is built, since contactUserID below is read back from this map.
    if (const auto userID = TdlibValues::integer(type->value(QStringLiteral("user_id"))))
      state.privateChatUsers.insert(chatID, *userID);
  }
  // Must come before isMuted is called below, which looks the scope up when the chat follows the
  // account's default.
  if (const QString scope = chatListScopeOf(type); !scope.isEmpty())
    state.chatNotificationScopes.insert(chatID, scope);

  const std::optional<QJsonArray> positions = chatListPositionsOf(object);
  bool archived = false;
  bool pinned = false;
  if (positions) {
    for (const QJsonValue &value : *positions) {
      const QJsonObject position = value.toObject();
      // An order of 0 means the chat is not in that list. With main at 0 and archive at 50 the
      // chat is archived, and its pin is read from the archive position, because a chat may be
      // pinned in one list and not in the other.
      if (chatListNameOf(position) == archiveList && chatListOrderOf(position) > 0)
        archived = true;
    }
    if (const auto position = chatListFirstPosition(*positions, archived ? archiveList : mainList))
      pinned = TdlibValues::flag(position->value(chatListIsPinnedKey)).value_or(false);
  }

  const QList<Chat> &listed = session_.chats();
  const auto existing = std::find_if(listed.cbegin(), listed.cend(),
                                     [&chatID](const Chat &chat) { return chat.id == chatID; });
  // An index is kept because the iterator may not survive changeChats. For a chat not yet listed
  // it equals the list's size, which is how the change below knows to append.
  const qsizetype existingIndex = existing - listed.cbegin();
  std::optional<QString> avatarPath =
      existing != listed.cend() ? existing->avatarPath : std::optional<QString>();
  // The path the row already has is replaced only when a new one is ready at once.
  if (auto prepared = chatPhotos_.prepareChatAvatar(
          TdlibValues::object(object.value(QStringLiteral("photo"))), chatID))
    avatarPath = prepared;

  const QString kindSubtitle = TelegramChatTexts::chatSubtitle(type);
  // Kept so that updateTypingStatus can bring the subtitle back when typing ends.
  state.baseChatSubtitles.insert(chatID, kindSubtitle);
  // More than a question: it also records whether the chat follows its scope's default and may
  // request that scope's settings.
  const bool muted = isMuted(chatID, TdlibValues::object(object.value(chatListSettingsKey)));

  // The row is built afresh and replaces the old one whole, so a field not filled in here falls
  // back to its default. What has to outlive the update is read from the state or, like the avatar
  // path, from the old row.
  Chat chat;
  chat.id = chatID;
  chat.lastActivityTimestamp = static_cast<double>(state.chatTimestamps.value(chatID));
  if (const auto user = state.privateChatUsers.constFind(chatID);
      user != state.privateChatUsers.cend())
    chat.contactUserID = *user;
  chat.canDeleteForSelf =
      TdlibValues::flag(object.value(QStringLiteral("can_be_deleted_only_for_self")))
          .value_or(false);
  chat.title = *title;
  chat.subtitle = TelegramUsers::presenceSubtitle(state_, chatID, kindSubtitle);
  chat.preview = TelegramChatTexts::previewText(lastMessage);
  chat.timestamp = TelegramMessageText::timestampText(date);
  chat.unreadCount = TdlibValues::integer(object.value(QStringLiteral("unread_count"))).value_or(0);
  chat.isMuted = muted;
  chat.isArchived = archived;
  chat.isPinned = pinned;
  chat.isMarkedUnread =
      TdlibValues::flag(object.value(QStringLiteral("is_marked_as_unread"))).value_or(false);
  chat.draftText = TelegramChatTexts::draftText(
      TdlibValues::object(object.value(QStringLiteral("draft_message"))));
  chat.avatarText = TelegramSessionHelpers::initials(*title);
  chat.avatarPath = avatarPath;

  if (muted)
    state.mutedChatIDs.insert(chatID);
  else
    state.mutedChatIDs.remove(chatID);
  // The order must be stored before the sort in the change below reads it.
  updateOrder(chatID, positions);
  session_.changeChats([&](QList<Chat> &chats) {
    if (existingIndex < chats.size())
      chats[existingIndex] = std::move(chat);
    else
      chats.append(std::move(chat));
    sortChats(chats);
  });
}

void TelegramChatList::updateChat(const QString &chatID, const ChatChange &change) {
  const QList<Chat> &listed = session_.chats();
  const auto found = std::find_if(listed.cbegin(), listed.cend(), [&chatID](const Chat &candidate) {
    return candidate.id == chatID;
  });
  // An unlisted chat returns before changeChats, so no change is made for nothing. Callers that
  // need the value later have to store it in the state themselves.
  if (found == listed.cend())
    return;
  const qsizetype index = found - listed.cbegin();
  session_.changeChats([&](QList<Chat> &chats) { change(chats[index]); });
}

qsizetype TelegramChatList::indexOfChat(const QString &chatID) const {
  const QList<Chat> &chats = session_.chats();
  // The remembered place is only a hint, as rows move and go. It is used when it is still inside
  // the list and the row there still has this id; otherwise the list is searched and the hint
  // renewed. A failed search leaves the old hint alone.
  auto &[lastID, lastIndex] = state_.lastChatPlace;
  // A new message's chat is looked for twice in a row: for its alert and for its last message.
  if (lastIndex >= 0 && lastIndex < chats.size() && lastID == chatID &&
      chats.at(lastIndex).id == chatID)
    return lastIndex;
  const auto found = std::find_if(chats.cbegin(), chats.cend(),
                                  [&chatID](const Chat &chat) { return chat.id == chatID; });
  if (found == chats.cend())
    return -1;
  lastID = chatID;
  lastIndex = found - chats.cbegin();
  return lastIndex;
}

void TelegramChatList::updateChatLastMessage(qint64 chatID,
                                             const std::optional<QJsonObject> &message,
                                             const std::optional<QJsonArray> &positions) {
  const QString id = QString::number(chatID);
  const std::optional<qint64> date =
      message ? TdlibValues::integer(message->value(QStringLiteral("date"))) : std::nullopt;
  // Stored even when the chat is not listed, and before the sort below, which uses it to break
  // ties.
  state_.chatTimestamps.insert(id, date.value_or(0));
  // Found before the change and used before the sort inside it: once the rows have moved, the
  // index would point at another chat.
  const qsizetype index = indexOfChat(id);
  if (index < 0)
    requestChatIfUnknown(id);
  // A message update without positions leaves the stored order as it was, and the sort then works
  // with that.
  updateOrder(id, positions);
  session_.changeChats([&](QList<Chat> &chats) {
    if (index >= 0) {
      Chat &chat = chats[index];
      chat.lastActivityTimestamp = static_cast<double>(date.value_or(0));
      chat.preview = TelegramChatTexts::previewText(message);
      chat.timestamp = TelegramMessageText::timestampText(date);
    }
    sortChats(chats);
  });
}

void TelegramChatList::updateOrder(const QString &chatID,
                                   const std::optional<QJsonArray> &positions) {
  if (!positions || positions->isEmpty())
    return;
  // Only the main list's position sets the order; an update about the archive or a folder leaves
  // it alone. A main position of order 0 is stored as 0, so the chat sinks below those with a
  // positive order.
  const std::optional<QJsonObject> main = chatListFirstPosition(*positions, mainList);
  if (!main)
    return;
  state_.chatOrders.insert(chatID, chatListOrderOf(*main));
}

void TelegramChatList::updateArchivedState(const QString &chatID,
                                           const std::optional<QJsonArray> &positions) {
  if (!positions || positions->isEmpty())
    return;
  // Reads the first position alone.
  const QJsonObject position = positions->first().toObject();
  const std::optional<QJsonObject> list = TdlibValues::object(position.value(chatListListKey));
  if (!list || !TdlibValues::text(list->value(typeKey)))
    return;
  const std::optional<qint64> order = TdlibValues::int64(position.value(chatListOrderKey));
  // Leaving a list arrives as order 0 and says nothing about where the chat went. When a chat is
  // archived, a main position of 0 is ignored here, and the archive position with, say, order 70
  // sets the flag, whichever of the two comes first.
  if (!order || *order < 1)
    return;
  const QString name = TdlibValues::typeOf(*list);
  // A position in a folder must not change the archived flag or bring that folder's pin into the
  // row.
  if (name != archiveList && name != mainList)
    return;
  const bool pinned = TdlibValues::flag(position.value(chatListIsPinnedKey)).value_or(false);
  updateChat(chatID, [archived = name == archiveList, pinned](Chat &chat) {
    chat.isArchived = archived;
    chat.isPinned = pinned;
  });
}

void TelegramChatList::sortChats() {
  session_.changeChats([this](QList<Chat> &chats) { sortChats(chats); });
}

void TelegramChatList::sortChats(QList<Chat> &chats) const {
  // While the session defers sorting, the rows keep their present places and this call changes
  // nothing.
  if (session_.deferChatsSort())
    return;
  // Runs for every batch of updates: each chat's keys are looked up once rather than at every
  // comparison, its time only when its order ties with another's (orders rarely do), and the
  // chats are moved only when the order has changed.
  struct SortKey {
    qint64 order;
    // Points into the list being sorted, so it may be read while the keys are compared but not
    // once the rows are moved; the moves use index alone.
    const QString *id;
    qsizetype index;
    // Mutable because the comparisons see the keys as const and still fill this in on first use.
    mutable std::optional<qint64> timestamp;
  };
  const TelegramSessionState &state = state_;
  QList<SortKey> keys;
  keys.reserve(chats.size());
  for (qsizetype i = 0; i < chats.size(); ++i) {
    const QString &id = chats.at(i).id;
    keys.append({state.chatOrders.value(id), &id, i, std::nullopt});
  }
  const auto timestampOf = [&state](const SortKey &key) {
    if (!key.timestamp)
      key.timestamp = state.chatTimestamps.value(*key.id);
    return *key.timestamp;
  };
  // Higher orders come first, then later times: orders 9, 5, 5 with times 1, 20, 30 give the 9,
  // then the 5 with time 30, then the one with time 20.
  const auto before = [&timestampOf](const SortKey &a, const SortKey &b) {
    if (a.order != b.order)
      return a.order > b.order;
    return timestampOf(a) > timestampOf(b);
  };
  // Equal neighbours count as sorted, so a tie alone does not cause rows to be moved.
  if (std::is_sorted(keys.cbegin(), keys.cend(), before))
    return;
  // Ties keep their present order: with the present place as the last key, a sort in place
  // gives what a stable sort would, without the buffer a stable sort asks for each time.
  std::sort(keys.begin(), keys.end(), [&before](const SortKey &a, const SortKey &b) {
    if (before(a, b))
      return true;
    // Reached when a does not come before b. The present place decides only if b does not come
    // before a either; without that test the comparison would contradict itself and std::sort
    // would have no defined result.
    return !before(b, a) && a.index < b.index;
  });
  // The chats are moved into their places by following each cycle of the permutation, without a
  // second list of hundreds of chats.
  QList<bool> placed(chats.size(), false);
  // After the sort, keys[i].index is the old place of the row that belongs at i. Take rows A, B, C
  // and indexes 2, 0, 1: A is lifted out, C moves to place 0, B to place 2, and A goes into place
  // 1, which gives C, A, B.
  for (qsizetype start = 0; start < chats.size(); ++start) {
    // Skips rows already moved as part of an earlier cycle and rows that stay where they are.
    if (placed[start] || keys[start].index == start) {
      placed[start] = true;
      continue;
    }
    Chat first = std::move(chats[start]);
    qsizetype at = start;
    // The place at is always free here, its row having been moved out. The cycle closes when the
    // row wanted is the one lifted out first, which the line after the loop puts back.
    while (keys[at].index != start) {
      chats[at] = std::move(chats[keys[at].index]);
      placed[at] = true;
      at = keys[at].index;
    }
    chats[at] = std::move(first);
    placed[at] = true;
  }
}

bool TelegramChatList::isMuted(const QString &chatID, const std::optional<QJsonObject> &settings) {
  TelegramSessionState &state = state_;
  if (!settings) {
    // The chat must leave this set whenever it does not follow the default, or a later change of
    // the scope's setting would overwrite its own state.
    state.defaultMuteChatIDs.remove(chatID);
    return false;
  }
  const bool useDefault =
      TdlibValues::flag(settings->value(QStringLiteral("use_default_mute_for"))).value_or(false);
  if (!useDefault) {
    state.defaultMuteChatIDs.remove(chatID);
    return chatListMuteFor(*settings) > 0;
  }
  // Recorded before the scope's setting is looked up, because applyScopeNotificationSettings goes
  // through this set to find the chats an answer applies to.
  state.defaultMuteChatIDs.insert(chatID);
  const QString scope = state.chatNotificationScopes.value(chatID);
  // The scope is known once a full chat object has been seen; until then the chat counts as not
  // muted.
  if (scope.isEmpty())
    return false;
  const auto scopeMute = state.scopeMuteFor.constFind(scope);
  if (scopeMute == state.scopeMuteFor.cend()) {
    // Not muted until the account's setting is known; its answer mutes the chat if need be.
    requestScopeSettings(scope);
    return false;
  }
  return *scopeMute > 0;
}

void TelegramChatList::requestScopeSettings(const QString &scope) {
  TelegramSessionState &state = state_;
  if (state.requestedNotificationScopes.contains(scope))
    return;
  // Marked before sending, so when many chats follow the same unknown scope, the first one sends
  // the request and the rest wait for its answer.
  state.requestedNotificationScopes.insert(scope);
  session_.send(QStringLiteral("getScopeNotificationSettings"),
                {{chatListScopeKey, QJsonObject{{typeKey, scope}}},
                 {chatListExtraKey, QJsonObject{{chatListPurposeKey, scopeSettingsPurpose},
                                                {chatListScopeKey, scope}}}});
}

void TelegramChatList::requestChatIfUnknown(const QString &chatID) {
  TelegramSessionState &state = state_;
  if (state.requestedChatIDs.contains(chatID))
    return;
  const std::optional<qint64> id = TdlibValues::idFromText(chatID);
  if (!id)
    return;
  // The mark stays until addOrUpdateChat receives the chat, so several updates for the same
  // unlisted chat lead to one getChat.
  state.requestedChatIDs.insert(chatID);
  session_.send(QStringLiteral("getChat"),
                {{chatListChatIDKey, *id},
                 {chatListExtraKey, QJsonObject{{chatListPurposeKey, chatLookupPurpose},
                                                {chatListChatIDKey, chatID}}}});
}

void TelegramChatList::applyNotificationSettings(const QJsonObject &settings,
                                                 const QString &chatID) {
  // Goes through isMuted, so switching between an own setting and the default also updates the set
  // of chats that follow the default.
  const bool muted = isMuted(chatID, settings);
  TelegramSessionState &state = state_;
  if (muted)
    state.mutedChatIDs.insert(chatID);
  else
    state.mutedChatIDs.remove(chatID);
  // Does nothing for an unlisted chat, while the set above has already taken the new state.
  updateChat(chatID, [muted](Chat &chat) { chat.isMuted = muted; });
}

void TelegramChatList::applyScopeNotificationSettings(const QString &scope,
                                                      const QJsonObject &settings) {
  if (scope.isEmpty())
    return;
  TelegramSessionState &state = state_;
  const bool muted = chatListMuteFor(settings) > 0;
  // Stored even if no chat is affected now, so that isMuted can answer for later chats without a
  // request.
  state.scopeMuteFor.insert(scope, chatListMuteFor(settings));
  QSet<QString> affected;
  // Covers the chats that follow the default and belong to this scope. If private chats are muted
  // for 3600 seconds, a private chat on the default turns muted, while one with its own setting
  // keeps it.
  for (const QString &chatID : std::as_const(state.defaultMuteChatIDs)) {
    if (state.chatNotificationScopes.value(chatID) != scope)
      continue;
    affected.insert(chatID);
    if (muted)
      state.mutedChatIDs.insert(chatID);
    else
      state.mutedChatIDs.remove(chatID);
  }
  if (affected.isEmpty())
    return;
  // The rows are updated in one change for the whole scope, not one change per chat.
  session_.changeChats([&](QList<Chat> &chats) {
    for (Chat &chat : chats) {
      if (affected.contains(chat.id))
        chat.isMuted = muted;
    }
  });
}

// Handles two actions: typing replaces the row's subtitle and cancel brings the usual one back.
// Any other action leaves the subtitle alone.
void TelegramChatList::updateTypingStatus(const QString &chatID, const QJsonObject &update,
                                          const QJsonObject &action) {
  const std::optional<QString> kind = TdlibValues::text(action.value(typeKey));
  if (!kind)
    return;
  const TelegramSessionState &state = state_;
  if (*kind == QLatin1String("chatActionTyping")) {
    QString subtitle = chatListOnlineTyping;
    // In a private chat the other party is the one typing, so no name is needed. Elsewhere the
    // sender's name is looked up; "Someone" stays when the sender has no user_id or the user is
    // not known yet.
    if (!state.privateChatUsers.contains(chatID)) {
      QString name = QStringLiteral("Someone");
      const std::optional<QJsonObject> sender =
          TdlibValues::object(update.value(QStringLiteral("sender_id")));
      const std::optional<qint64> userID =
          sender ? TdlibValues::integer(sender->value(QStringLiteral("user_id"))) : std::nullopt;
      if (userID) {
        if (const auto user = state.telegramUsers.constFind(*userID);
            user != state.telegramUsers.cend())
          name = user->name;
      }
      subtitle = name + chatListIsTyping;
    }
    updateChat(chatID, [&subtitle](Chat &chat) { chat.subtitle = subtitle; });
    return;
  }
  if (*kind == QLatin1String("chatActionCancel")) {
    // Worked out anew rather than restored from a saved copy, because the user's presence may have
    // changed during the typing. The fallback serves chats whose usual subtitle was never
    // recorded.
    const QString subtitle = TelegramUsers::presenceSubtitle(
        state_, chatID, state.baseChatSubtitles.value(chatID, TelegramChatTexts::fallbackSubtitle));
    updateChat(chatID, [&subtitle](Chat &chat) { chat.subtitle = subtitle; });
  }
}

// ---- update handlers ----

namespace {

// Turns the numeric id into the decimal text under which rows and state are kept. An id sent as
// text is not accepted.
std::optional<QString> chatListUpdateChatID(const QJsonObject &update) {
  const std::optional<qint64> id = TdlibValues::integer(update.value(chatListChatIDKey));
  if (!id)
    return std::nullopt;
  return QString::number(*id);
}

} // namespace

void TelegramChatList::handleUpdateChatTitle(const QJsonObject &update) {
  const auto chatID = chatListUpdateChatID(update);
  const auto title = TdlibValues::text(update.value(QStringLiteral("title")));
  if (!chatID || !title)
    return;
  updateChat(*chatID, [&title](Chat &chat) { chat.title = *title; });
  // A forwarded message may name this chat by its title.
  state_.conversionInputsChanged();
}

void TelegramChatList::handleUpdateChatReadInbox(const QJsonObject &update) {
  const auto chatID = chatListUpdateChatID(update);
  const auto count = TdlibValues::integer(update.value(QStringLiteral("unread_count")));
  // Tests whether a count is there, not its value: a count of 0 has to pass, as it is what clears
  // the row's number.
  if (!chatID || !count)
    return;
  updateChat(*chatID, [&count](Chat &chat) { chat.unreadCount = *count; });
}

void TelegramChatList::handleUpdateChatIsMarkedAsUnread(const QJsonObject &update) {
  const auto chatID = chatListUpdateChatID(update);
  const auto marked = TdlibValues::flag(update.value(QStringLiteral("is_marked_as_unread")));
  // Here too a false value passes; only a missing one drops the update.
  if (!chatID || !marked)
    return;
  updateChat(*chatID, [&marked](Chat &chat) { chat.isMarkedUnread = *marked; });
}

void TelegramChatList::handleUpdateChatDraftMessage(const QJsonObject &update) {
  const auto chatID = chatListUpdateChatID(update);
  if (!chatID)
    return;
  // A missing draft_message is passed on as none instead of ending the update, so a removed draft
  // also replaces the text in the row.
  const QString draft = TelegramChatTexts::draftText(
      TdlibValues::object(update.value(QStringLiteral("draft_message"))));
  updateChat(*chatID, [&draft](Chat &chat) { chat.draftText = draft; });
  const std::optional<QJsonArray> positions = chatListPositionsOf(update);
  // Without positions the draft has not moved the chat, and the sort is skipped.
  if (!positions)
    return;
  updateOrder(*chatID, positions);
  updateArchivedState(*chatID, positions);
  sortChats();
}

void TelegramChatList::handleUpdateChatLastMessage(const QJsonObject &update) {
  const std::optional<qint64> chatID = TdlibValues::integer(update.value(chatListChatIDKey));
  if (!chatID)
    return;
  // A missing last_message is passed on as none, which sets the chat's time to 0 and renews its
  // preview.
  updateChatLastMessage(*chatID, TdlibValues::object(update.value(QStringLiteral("last_message"))),
                        chatListPositionsOf(update));
}

void TelegramChatList::handleUpdateChatPosition(const QJsonObject &update) {
  const auto chatID = chatListUpdateChatID(update);
  const auto position = TdlibValues::object(update.value(QStringLiteral("position")));
  if (!chatID || !position)
    return;
  // The update carries a single position; wrapped in a list, it fits the two methods that also
  // serve updates with several.
  const QJsonArray positions{*position};
  updateOrder(*chatID, positions);
  updateArchivedState(*chatID, positions);
  // A position can arrive before its chat. Its order is already stored above, and the chat itself
  // is requested here.
  if (!std::any_of(session_.chats().cbegin(), session_.chats().cend(),
                   [&chatID](const Chat &chat) { return chat.id == *chatID; }))
    requestChatIfUnknown(*chatID);
  sortChats();
}

void TelegramChatList::handleUpdateChatNotificationSettings(const QJsonObject &update) {
  const auto chatID = chatListUpdateChatID(update);
  const auto settings = TdlibValues::object(update.value(chatListSettingsKey));
  if (!chatID || !settings)
    return;
  applyNotificationSettings(*settings, *chatID);
}

void TelegramChatList::handleUpdateChatAction(const QJsonObject &update) {
  const auto chatID = chatListUpdateChatID(update);
  const auto action = TdlibValues::object(update.value(QStringLiteral("action")));
  if (!chatID || !action)
    return;
  updateTypingStatus(*chatID, update, *action);
}

void TelegramChatList::handleUpdateScopeNotificationSettings(const QJsonObject &update) {
  const auto settings = TdlibValues::object(update.value(chatListSettingsKey));
  if (!settings)
    return;
  // The update names its scope as an object, so the "@type" of that object is the key. An empty
  // type is refused by the method called.
  applyScopeNotificationSettings(TdlibValues::typeOf(update.value(chatListScopeKey)), *settings);
}

void TelegramChatList::handleScopeNotificationSettingsReply(const QJsonObject &settings,
                                                            const QJsonObject &extra) {
  // The reply holds the settings without their scope, so the scope is taken from the "@extra" that
  // requestScopeSettings sent, where it is plain text.
  applyScopeNotificationSettings(
      TdlibValues::text(extra.value(chatListScopeKey)).value_or(QString()), settings);
}
