/*
 * Holds one session per account and presents them as one: requests are routed to the session that
 * knows the chat id, and publish() gathers rooms, errors, state and the chat lists in account
 * order. Session signals lead to a single queued publish, while the manager's own operations
 * mostly publish before they return. connect() matches the sessions to a new account list, and
 * other calls look accounts up in the list it stored. The revision functions let a reader fetch
 * only the chats that changed, as long as the set of sessions stays the same.
 */
#include "irc/IRCConnectionManager.h"

#include "core/OrderedChatList.h"
#include "irc/IRCNames.h"
#include "platform/Preferences.h"

#include <QSet>
#include <QStringLiteral>
#include <QStringView>
#include <algorithm>

namespace {

// Between the server and port and the nickname of a room's server text.
constexpr QStringView serverTextSeparator = u" \u00B7 ";

// For host "host", port 6697 and nickname "nick" this gives "host:6697 · nick".
QString serverText(const IRCCredentialStore::StoredAccount &details) {
  return details.server + u':' + QString::number(details.port) + serverTextSeparator.toString() +
         details.nickname;
}

} // namespace

IRCConnectionManager::IRCConnectionManager(SessionFactory makeSession, QObject *parent)
    : QObject(parent), makeSession_(std::move(makeSession)) {
  if (!makeSession_)
    makeSession_ = [] { return new IRCSession(Preferences::shared()); };
}

IRCConnectionManager::~IRCConnectionManager() {
  // The sessions go with the manager; nothing they announce while going may reach it.
  for (auto &[id, entry] : sessions_)
    unsubscribe(entry);
  // These are bare pointers into the sessions, which are about to be destroyed.
  published_.clear();
}

// Published values

void IRCConnectionManager::setRooms(const QList<IRCRoom> &rooms) {
  rooms_ = rooms;
  emit roomsChanged();
}

void IRCConnectionManager::setState(const IRCSession::State &state) {
  state_ = state;
  emit stateChanged();
}

void IRCConnectionManager::setHistoryError(const std::optional<QString> &error) {
  historyError_ = error;
  emit historyErrorChanged();
}

void IRCConnectionManager::setChatError(const std::optional<QString> &error) {
  chatError_ = error;
  emit chatErrorChanged();
}

void IRCConnectionManager::setNewlyOpenedChatID(const std::optional<QString> &id) {
  // Announced even when the id is the same as before, so that opening a chat a second time still
  // reaches the listeners.
  newlyOpenedChatID_ = id;
  emit newlyOpenedChatIDChanged();
}

// Sessions

IRCSession *IRCConnectionManager::session(const QUuid &id) const {
  const auto it = sessions_.find(id);
  return it == sessions_.end() ? nullptr : it->second.session.get();
}

const IRCConnectionManager::Account *IRCConnectionManager::account(const QUuid &id) const {
  for (const Account &candidate : accounts_)
    if (candidate.id == id)
      return &candidate;
  return nullptr;
}

// Every change of the session brings a publish of the manager later on, when the change is
// complete and the operation that caused it has finished. A publish that is still pending reads
// the sessions when it runs, so it covers every change made before then.
void IRCConnectionManager::publishLater() {
  if (publishPending_)
    return;
  publishPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before publishing, so that a change announced during the publish queues another
        // one instead of being lost.
        publishPending_ = false;
        publish();
      },
      Qt::QueuedConnection);
}

// The connections are returned so that unsubscribe() can cut exactly these when the session is
// dropped or the manager goes.
QList<QMetaObject::Connection> IRCConnectionManager::subscribe(IRCSession *changing) {
  const auto later = [this] { publishLater(); };
  return {
      QObject::connect(changing, &IRCSession::stateChanged, this, later),
      QObject::connect(changing, &IRCSession::roomsChanged, this, later),
      QObject::connect(changing, &IRCSession::chatsChanged, this, later),
      QObject::connect(changing, &IRCSession::chatErrorChanged, this, later),
      QObject::connect(changing, &IRCSession::newlyOpenedChatIDChanged, this, later),
      QObject::connect(changing, &IRCSession::historyErrorChanged, this, later),
  };
}

void IRCConnectionManager::unsubscribe(Entry &entry) {
  for (const QMetaObject::Connection &connection : std::as_const(entry.subscription))
    QObject::disconnect(connection);
  entry.subscription.clear();
}

// Brings the sessions in line with the account list in three steps: sessions of unlisted accounts
// are dropped, the old details are kept aside for comparison, and then new accounts get a session
// and changed ones connect again. A session whose account details are equal is left alone, so
// applying the same list twice disturbs no running connection; reconnect() is the way to force
// one.
void IRCConnectionManager::connect(const QList<Account> &accounts) {
  QSet<QUuid> listed;
  for (const Account &listedAccount : accounts)
    listed.insert(listedAccount.id);

  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (listed.contains(it->first)) {
      ++it;
      continue;
    }
    // Taken out of the map and unsubscribed before it disconnects, so that what it announces on
    // its way out no longer causes a publish and lookups no longer find it.
    Entry dropped = std::move(it->second);
    it = sessions_.erase(it);
    unsubscribe(dropped);
    dropped.session->disconnect(true);
    // The session may be inside one of its own calls further up the stack; as a child it
    // still goes with the manager should the manager go first.
    IRCSession *leaving = dropped.session.release();
    leaving->setParent(this);
    leaving->deleteLater();
  }

  // Copied before accounts_ is replaced, since the loop below compares each account with the
  // details applied last time.
  std::map<QUuid, IRCCredentialStore::StoredAccount> previous;
  for (const Account &earlier : std::as_const(accounts_))
    previous.emplace(earlier.id, earlier.details);
  accounts_ = accounts;

  for (const Account &current : accounts) {
    auto it = sessions_.find(current.id);
    if (it == sessions_.end()) {
      IRCSession *created = makeSession_();
      it = sessions_.emplace(current.id, Entry{std::unique_ptr<IRCSession>(created), {}}).first;
      it->second.subscription = subscribe(created);
    }
    const auto before = previous.find(current.id);
    // A new account has no earlier details, so it always goes on to connect.
    if (before != previous.end() && before->second == current.details)
      continue;
    IRCSession &updated = *it->second.session;
    updated.connect(current.details);
    // A session created just now has not yet been told which chat is active.
    applyActiveChat(updated);
  }
  publish();
}

void IRCConnectionManager::reconnect(const QUuid &id) {
  const Account *known = account(id);
  // Uses the details last applied through connect(); an id that is not among them does nothing,
  // not even a publish.
  if (!known)
    return;
  if (IRCSession *found = session(id))
    found->connect(known->details);
  publish();
}

bool IRCConnectionManager::holds(const Account &candidate) const {
  const Account *applied = account(candidate.id);
  return applied && applied->details == candidate.details;
}

void IRCConnectionManager::disconnect(const QUuid &id) {
  // Drops the channel waiting to be opened, so that a join after a later reconnect does not bring
  // its chat to the front unasked.
  openOnJoin_.erase(id);
  if (IRCSession *found = session(id))
    found->disconnect(true);
  publish();
}

IRCSession::State IRCConnectionManager::state(const std::optional<QUuid> &id) const {
  if (!id)
    return IRCSession::State::notConfigured();
  const IRCSession *found = session(*id);
  return found ? found->state() : IRCSession::State::notConfigured();
}

// Asks the sessions in account order whether they have a key for the chat id, and the first that
// does decides. Calls that take a chat id rely on this through owner().
std::optional<QUuid> IRCConnectionManager::accountID(const QString &chatID) const {
  for (const Account &candidate : accounts_) {
    const IRCSession *found = session(candidate.id);
    if (found && found->key(chatID))
      return candidate.id;
  }
  return std::nullopt;
}

IRCSession *IRCConnectionManager::owner(const QString &chatID) const {
  const std::optional<QUuid> id = accountID(chatID);
  return id ? session(*id) : nullptr;
}

// Chats

bool IRCConnectionManager::sendText(const QString &text, const QString &chatID) {
  IRCSession *holder = owner(chatID);
  if (!holder) {
    setChatError(QString::fromLatin1(accountUnavailableText));
    return false;
  }
  const bool sent = holder->sendText(text, chatID);
  // Copied on success as well, so an error left from an earlier attempt is replaced by whatever
  // the session reports now.
  setChatError(holder->chatError());
  publish();
  return sent;
}

// The active chat id is given to the session even when the chat belongs to another one, so that it
// stops treating its former chat as active. Only a session with a key for the chat clears unread
// marks and publishes.
void IRCConnectionManager::applyActiveChat(IRCSession &target) {
  target.setActiveChatID(activeChatID_);
  const std::optional<QString> key = target.key(activeChatID_);
  if (!key)
    return;
  target.clearUnreadMarks(*key);
  target.publish();
}

void IRCConnectionManager::setActiveChat(const std::optional<QString> &chatID) {
  activeChatID_ = chatID;
  // Selecting another chat, or none, settles the request to show the newly opened one; selecting
  // that very chat leaves it in place.
  if (chatID != newlyOpenedChatID_)
    setNewlyOpenedChatID(std::nullopt);
  for (auto &[id, entry] : sessions_)
    applyActiveChat(*entry.session);
  publish();
}

void IRCConnectionManager::openRoom(const IRCRoom &room) {
  if (!room.accountID)
    return;
  IRCSession *holder = session(*room.accountID);
  if (!holder)
    return;
  if (holder->isIn(room.name))
    openJoined(*holder, room.name);
  setNewlyOpenedChatID(holder->newlyOpenedChatID());
  publish();
}

void IRCConnectionManager::openJoined(IRCSession &holder, const QString &channel) {
  const QString key = holder.ensureConversation(channel);
  // Set anew even when it holds the same id, so that the window selects the chat again.
  holder.setNewlyOpenedChatID(std::nullopt);
  holder.setNewlyOpenedChatID(holder.chatID(key));
}

void IRCConnectionManager::openWhenJoined(const QUuid &accountID, const QString &channel) {
  // One channel per account is remembered, so a second request replaces the first. The publish
  // that follows opens the chat at once if the channel is already joined.
  openOnJoin_[accountID] = channel;
  publish();
}

// Every publish looks, so the join's own publish opens the chat: the waits are few (one per
// account at most) and usually none.
void IRCConnectionManager::openChannelsJoined() {
  for (auto it = openOnJoin_.begin(); it != openOnJoin_.end();) {
    IRCSession *holder = session(it->first);
    // The entry stays while the session exists but is not in the channel. Once it has joined, the
    // chat is opened and the entry erased; if the account's session is gone, the entry is erased
    // without opening anything.
    if (holder && !holder->isIn(it->second)) {
      ++it;
      continue;
    }
    if (holder) {
      openJoined(*holder, it->second);
      setNewlyOpenedChatID(holder->newlyOpenedChatID());
    }
    it = openOnJoin_.erase(it);
  }
}

void IRCConnectionManager::setChatFlag(const QString &flag, bool value, const QString &chatID) {
  if (IRCSession *holder = owner(chatID))
    holder->setChatFlag(flag, value, chatID);
  publish();
}

void IRCConnectionManager::saveDraft(const QString &text, const QString &chatID) {
  if (IRCSession *holder = owner(chatID))
    holder->saveDraft(text, chatID);
  publish();
}

void IRCConnectionManager::checkConnectionsAfterWake() {
  for (auto &entry : sessions_)
    entry.second.session->checkConnectionAfterWake();
}

void IRCConnectionManager::deleteChat(const QString &chatID) {
  if (IRCSession *holder = owner(chatID))
    holder->deleteChat(chatID);
  publish();
}

const Chat *IRCConnectionManager::chat(const QString &chatID) const {
  const IRCSession *holder = owner(chatID);
  return holder ? holder->publishedChat(chatID) : nullptr;
}

QList<Chat> IRCConnectionManager::chats() const {
  // With a single session its list is returned as it stands. With several, the lists are joined in
  // account order, so the result as a whole is not sorted by activity.
  if (published_.size() == 1)
    return published_.first()->publishedChats();
  QList<Chat> chats;
  for (const IRCSession *found : published_)
    chats.append(found->publishedChats());
  return chats;
}

// Each session's revisions are taken from the ones all lists share, so the latest of them is
// later than any change of any session.
quint64 IRCConnectionManager::chatsRevision() const {
  // Starts from the revision of the last change in the set of sessions, so that adding or removing
  // an account also counts as a change when no chat did.
  quint64 revision = chatsRevision_;
  for (const IRCSession *found : published_)
    revision = std::max(revision, found->chatsRevision());
  return revision;
}

// Returns nothing when the changes cannot be told id by id, and the caller then has to take the
// whole list. That is the case without sessions, when the set or order of sessions changed after
// the given revision, or when one of the sessions cannot tell.
std::optional<QStringList> IRCConnectionManager::chatsChangedSince(quint64 revision) const {
  if (published_.isEmpty() || revision < chatsRevision_)
    return std::nullopt;
  QStringList changed;
  for (const IRCSession *found : published_) {
    // A session that changed after another's revision tells its changes since then.
    if (revision >= found->chatsRevision())
      continue;
    const std::optional<QStringList> ids = found->chatsChangedSince(revision);
    if (!ids)
      return std::nullopt;
    changed += *ids;
  }
  return changed;
}

QStringList IRCConnectionManager::autoJoinChannels(const QString &chatID) const {
  const IRCSession *holder = owner(chatID);
  return holder ? holder->autoJoinChannels(chatID) : QStringList();
}

// Publishing

void IRCConnectionManager::publish() {
  // Comes first, so that a chat opened by it is already part of what is gathered below.
  openChannelsJoined();
  std::optional<QString> firstHistoryError;
  QList<const IRCSession *> published;
  QList<IRCRoom> rooms;
  QList<IRCSession::State> states;
  for (const Account &listed : std::as_const(accounts_)) {
    const IRCSession *found = session(listed.id);
    if (!found)
      continue;
    // When several sessions have a history error, the first in account order is the one shown.
    if (!firstHistoryError)
      firstHistoryError = found->historyError();
    published.append(found);
    const QString server = serverText(listed.details);
    for (IRCRoom room : found->rooms()) {
      room.accountID = listed.id;
      room.server = server;
      rooms.append(room);
    }
    states.append(found->state());
  }
  // With several accounts, what a request routed to one session changed shows in chats() at
  // once: each session's list is brought up to date (one account's is read as published).
  if (published.size() > 1)
    for (const IRCSession *found : std::as_const(published))
      found->chats();
  // Compares the session pointers in order, so adding, removing, replacing or reordering accounts
  // yields a fresh revision. Readers holding an older one are then sent back to the whole list by
  // chatsChangedSince().
  if (published != published_)
    chatsRevision_ = OrderedChatList::freshRevision();
  published_ = published;

  setHistoryError(firstHistoryError);
  emit chatsChanged();
  setRooms(rooms);

  using Kind = IRCSession::State::Kind;
  const auto any = [&](Kind kind) {
    return std::any_of(states.cbegin(), states.cend(),
                       [kind](const IRCSession::State &s) { return s.kind == kind; });
  };
  // The best state wins: one account online and another connecting shows as online. If none is
  // either, the first account's state stands for all, and with no sessions it is "not configured".
  if (states.isEmpty())
    setState(IRCSession::State::notConfigured());
  else if (any(Kind::online))
    setState(IRCSession::State::online());
  else if (any(Kind::connecting))
    setState(IRCSession::State::connecting());
  else
    setState(states.first());

  // The error follows the session that owns the active chat and is cleared when no session does.
  // Without an active chat it is left as sendText() set it.
  if (activeChatID_) {
    const IRCSession *holder = owner(*activeChatID_);
    setChatError(holder ? holder->chatError() : std::nullopt);
  }
  // Emitted last, when all published values have been updated, so a listener that reads several of
  // them sees one consistent set.
  emit changed();
}
