/*
 * Turns TDLib user objects and status updates into the session's stored users, contact set and
 * online set, then pushes the result to what shows them. Storing a user runs in a fixed order:
 * contact flag, stored entry, online set, roster and chat subtitles, and last a queued republish
 * of the chats whose messages read that user. A status update takes the shorter path, changing the
 * online set and refreshing presence without touching the stored entry. The shared session state
 * is the meeting point: the steps write to it first and later ones read it back.
 */
#include "telegram/TelegramUsers.h"

#include "telegram/TdlibValues.h"
#include "telegram/TelegramChatList.h"
#include "telegram/TelegramContacts.h"
#include "telegram/TelegramHistory.h"
#include "telegram/TelegramMessageConverter.h"
#include "telegram/TelegramSession.h"
#include "telegram/TelegramSessionHelpers.h"

#include <QSet>
#include <QStringList>
#include <QUuid>
#include <algorithm>

namespace {

const QString usersIDKey = QStringLiteral("id");
const QString usersIsContactKey = QStringLiteral("is_contact");
const QString usersFirstNameKey = QStringLiteral("first_name");
const QString usersLastNameKey = QStringLiteral("last_name");
const QString usersProfilePhotoKey = QStringLiteral("profile_photo");
const QString usersStatusKey = QStringLiteral("status");
const QString usersUserKey = QStringLiteral("user");
const QString usersUserIDKey = QStringLiteral("user_id");

const QString userStatusOnlineType = QStringLiteral("userStatusOnline");

const QString unnamedTelegramUserName = QStringLiteral("Telegram user");
const QString onlineSubtitle = QStringLiteral("Online");
const QString privateConversationSubtitle = QStringLiteral("Private conversation");

bool statusIsOnline(const QJsonValue &status) {
  return status.isObject() && TdlibValues::typeOf(status) == userStatusOnlineType;
}

} // namespace

TelegramUsers::TelegramUsers(TelegramSession &session, TelegramSessionState &state,
                             TelegramSessionHelpers &helpers, TelegramChatList &chatList,
                             TelegramContacts &contacts, TelegramHistory &history)
    : session_(session), state_(state), helpers_(helpers), chatList_(chatList), contacts_(contacts),
      history_(history) {}

QColor TelegramUsers::userColour() {
  return TelegramMessageConverter::placeholderColour();
}

QString TelegramUsers::displayName(const QJsonObject &user) {
  QStringList parts;
  // The order of the keys is the order of the words: "Ada" and "Lovelace" give "Ada Lovelace", and
  // a missing or empty last name gives "Ada" with no trailing space.
  for (const QString &key : {usersFirstNameKey, usersLastNameKey}) {
    const QString part = TdlibValues::text(user.value(key)).value_or(QString());
    if (!part.isEmpty())
      parts.append(part);
  }
  const QString name = parts.join(u' ');
  return name.isEmpty() ? unnamedTelegramUserName : name;
}

void TelegramUsers::storeUser(const QJsonObject &user) {
  const std::optional<qint64> userID = TdlibValues::integer(user.value(usersIDKey));
  if (!userID)
    return;
  TelegramSessionState &state = state_;
  // Runs before the roster step below, which asks the contact set whether this user belongs there;
  // the other way round, a new contact would be missed.
  applyContactFlag(*userID, user);

  const QString name = displayName(user);
  // A user object is whole: without a profile photo the user has removed theirs. A new photo
  // shows once its file is on disk, the earlier one until then.
  const std::optional<QJsonObject> profilePhoto =
      TdlibValues::object(user.value(usersProfilePhotoKey));
  std::optional<QString> avatarPath;
  // The earlier path is carried over only while the object still has a photo, so a removed photo
  // leaves the path empty.
  if (const auto earlier = state.telegramUsers.constFind(*userID);
      earlier != state.telegramUsers.cend() && profilePhoto)
    avatarPath = earlier->avatarPath;
  // A path answered here replaces the carried one. No answer leaves the earlier picture in place
  // while the new file downloads.
  if (auto prepared = prepareUserAvatar(profilePhoto, *userID))
    avatarPath = std::move(prepared);
  // The whole entry is replaced, with a new UUID on each store, so that identifier must not be
  // kept as a lasting key for the user; the TDLib id is the lasting one.
  state.telegramUsers.insert(*userID,
                             User{QUuid::createUuid(), name, TelegramSessionHelpers::initials(name),
                                  userColour(), avatarPath});
  state.userConversionInputsChanged(*userID);

  // Only "updateUserStatus" takes a user out of the online set: a stored object's other
  // statuses may be older than the last status update.
  if (statusIsOnline(user.value(usersStatusKey)))
    state.onlineUsers.insert(*userID);
  refreshPresence(*userID);
  // A stored user may be a contact: the roster follows.
  if (state.contactUserIDs.contains(*userID))
    contacts_.publishRosterContact(user);
  // Queued rather than run here, so a burst of stored users does not convert the same chat once
  // for each of them.
  republishMessagesOfSoon(*userID);
}

// An object without a readable flag changes nothing, so a known contact stays one. A true flag
// only adds to the set, as the roster entry is published later by the store; a false flag takes
// the user out of both at once.
void TelegramUsers::applyContactFlag(qint64 userID, const QJsonObject &user) {
  const std::optional<bool> isContact = TdlibValues::flag(user.value(usersIsContactKey));
  if (!isContact)
    return;
  TelegramSessionState &state = state_;
  if (*isContact) {
    state.contactUserIDs.insert(userID);
    return;
  }
  state.contactUserIDs.remove(userID);
  QList<ContactChoice> contacts = session_.contacts();
  contacts.removeIf([userID](const ContactChoice &contact) { return contact.id == userID; });
  session_.setContacts(contacts);
}

std::optional<QString>
TelegramUsers::prepareUserAvatar(const std::optional<QJsonObject> &profilePhoto, qint64 userID) {
  return state_.userAvatarOwners.prepare(profilePhoto, userID,
                                         [this](qint64 fileID) { helpers_.downloadFile(fileID); });
}

void TelegramUsers::refreshPresence(qint64 userID) {
  const TelegramSessionState &state = state_;
  const bool online = state.onlineUsers.contains(userID);

  // Status updates come in streams: the roster is copied only for the one contact they name.
  const QList<ContactChoice> &roster = session_.contacts();
  // The search may find nothing, since the user need not be a contact; the roster is then left
  // alone and only chat subtitles change.
  const auto contact = std::find_if(roster.cbegin(), roster.cend(),
                                    [userID](const ContactChoice &c) { return c.id == userID; });
  if (contact != roster.cend()) {
    QList<ContactChoice> contacts = roster;
    // The iterator belongs to the uncopied roster, so its distance from the start is used as an
    // index into the copy.
    contacts[contact - roster.cbegin()].isOnline = online;
    session_.setContacts(contacts);
  }

  // The map leads from chat to user, so finding the chats of one user takes a walk over its
  // entries.
  for (auto entry = state.privateChatUsers.cbegin(); entry != state.privateChatUsers.cend();
       ++entry) {
    // Replaces a typing indication too: the status is the newer news.
    if (entry.value() == userID)
      chatList_.updateChat(entry.key(), [online](Chat &chat) {
        chat.subtitle = online ? onlineSubtitle : privateConversationSubtitle;
      });
  }
}

QString TelegramUsers::presenceSubtitle(const TelegramSessionState &state, const QString &chatID,
                                        const QString &fallback) {
  // Takes the state as an argument and changes nothing. A chat that is not in the map of private
  // chats gets the fallback, whoever is online.
  const auto user = state.privateChatUsers.constFind(chatID);
  if (user != state.privateChatUsers.cend() && state.onlineUsers.contains(*user))
    return onlineSubtitle;
  return fallback;
}

void TelegramUsers::republishMessagesOf(const QSet<qint64> &userIDs) {
  const TelegramSessionState &state = state_;
  // Own messages are counted per chat and not under a user id, so the signed-in user's id has to
  // be turned into this flag. Before that id is known, the flag is false.
  const bool includesOwn = state.currentUserID && userIDs.contains(*state.currentUserID);
  for (const QString &chatID :
       state.convertedMessages.userReaders().chatsReading(userIDs, includesOwn))
    history_.publishMessages(chatID);
}

void TelegramUsers::republishMessagesOfSoon(qint64 userID) {
  // Read before the insert, because a set that already holds someone means a call is waiting.
  // Users 7 and 9 stored in one turn give one queued call that republishes for both. That call
  // empties the set before it publishes, so a user added during the publishing queues a new call
  // instead of being lost.
  const bool queued = !usersToRepublish_.isEmpty();
  usersToRepublish_.insert(userID);
  if (queued)
    return;
  // Queued on the session, so the call is dropped when the session (and this object) is gone.
  QMetaObject::invokeMethod(
      &session_, [this] { republishMessagesOf(std::exchange(usersToRepublish_, {})); },
      Qt::QueuedConnection);
}

void TelegramUsers::handleUpdateUser(const QJsonObject &update) {
  if (const auto user = TdlibValues::object(update.value(usersUserKey)))
    storeUser(*user);
}

void TelegramUsers::handleUpdateUserStatus(const QJsonObject &update) {
  const std::optional<qint64> userID = TdlibValues::integer(update.value(usersUserIDKey));
  if (!userID)
    return;
  auto &online = state_.onlineUsers;
  if (statusIsOnline(update.value(usersStatusKey)))
    online.insert(*userID);
  else
    online.remove(*userID);
  // Reads the online set just changed, so it must come after the insert or removal.
  refreshPresence(*userID);
}
