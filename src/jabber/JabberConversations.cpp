#include "jabber/JabberConversations.h"

#include "jabber/JabberAddress.h"
#include "platform/Preferences.h"
#include "platform/QuitDrain.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <utility>

namespace {

// The chat flags the window sets, by their names.
struct JabberChatFlag {
  const char *name;
  bool JabberConversation::*member;
};
constexpr std::array jabberChatFlags{
    JabberChatFlag{"muted", &JabberConversation::muted},
    JabberChatFlag{"archived", &JabberConversation::archived},
    JabberChatFlag{"pinned", &JabberConversation::pinned},
    JabberChatFlag{"unread", &JabberConversation::markedUnread},
};

} // namespace

JabberConversations::JabberConversations(Preferences &defaults, Clock now, QObject *parent)
    : QObject(parent), defaults_(defaults), now_(std::move(now)),
      savePace_([this] { return writeHistory(); }) {
  if (!now_)
    now_ = [] { return QDateTime::currentDateTimeUtc(); };
  publishTimer_.setSingleShot(true);
  publishTimer_.setInterval(0);
  QObject::connect(&publishTimer_, &QTimer::timeout, this, &JabberConversations::publishDue);
  encodeSlices_.setSingleShot(true);
  encodeSlices_.setInterval(0);
  QObject::connect(&encodeSlices_, &QTimer::timeout, this, &JabberConversations::prepareHistory);
  // A paced save lets the slices finish first: it would otherwise encode their backlog at once.
  savePace_.setBusy([this] { return encodeSlices_.isActive(); });
  // What the last turn changed reaches the disk before the application ends, and again what
  // the quit's own writes changed (messages written out by a stream's close read "sent").
  const auto saveAtQuit = [this] {
    saveNow();
    defaults_.waitForWrites();
  };
  if (QCoreApplication *application = QCoreApplication::instance())
    QObject::connect(application, &QCoreApplication::aboutToQuit, this, saveAtQuit);
  QObject::connect(&QuitDrain::shared(), &QuitDrain::finished, this, saveAtQuit);
  // The history's file is written after the save returned.
  QObject::connect(&defaults_, &Preferences::dataWriteFailed, this, [this](const QString &key) {
    if (history_ && history_->covers(key))
      setChatError(QLatin1String(saveFailedPrefix) + PreservedHistory::writeError(key));
  });
}

JabberConversations::~JabberConversations() {
  saveNow();
}

// Published values

void JabberConversations::setNewlyOpenedChatID(const std::optional<QString> &id) {
  newlyOpenedChatID_ = id;
  emit newlyOpenedChatIDChanged();
}

void JabberConversations::setChatError(const std::optional<QString> &error) {
  chatError_ = error;
  emit chatErrorChanged();
}

void JabberConversations::setHistoryError(const std::optional<QString> &error) {
  historyError_ = error;
  emit historyErrorChanged();
}

// Inputs from the session

void JabberConversations::setAccountAddress(const std::optional<QString> &jid) {
  if (jid != account_) {
    saveNow();          // a save still due belongs to the address held so far
    chatCache_.clear(); // every chat id names the account
    everyChatStale_ = true;
  }
  account_ = jid;
}

void JabberConversations::setContactLookup(ContactLookup lookup) {
  contactLookup_ = std::move(lookup);
  markContactsChanged();
}

void JabberConversations::markContactsChanged() {
  everyChatStale_ = true;
}

void JabberConversations::markContactChanged(const QString &jid) {
  if (!keyedByAddress_)
    markContactsChanged(); // the address's conversation may be under another key
  else if (conversations_.contains(jid))
    unpublished_.insert(jid); // built again only when its contact shows differently
}

void JabberConversations::setDeletedMessagesHandler(DeletedMessagesHandler handler) {
  deletedMessagesHandler_ = std::move(handler);
}

std::optional<QString> JabberConversations::conversationsKey() const {
  if (!account_)
    return std::nullopt;
  return QLatin1String(historyKeyPrefix) + *account_;
}

QString JabberConversations::chatID(const QString &jid) const {
  return QLatin1String(chatIDPrefix) + account_.value_or(QString()) + u':' + jid;
}

// Loading and saving

void JabberConversations::clear() {
  saveNow(); // what belongs to the history loaded so far
  conversations_.clear();
  keyedByAddress_ = true;
  chatCache_.clear();
  encoder_.clear();
  unsaved_.clear();
  loadedFor_.reset();
  history_.reset();
  activeChatID_.reset();
  chatList_.clear();
  unpublished_.clear();
  publicationDue_ = false;
  publishTimer_.stop();
  emit chatsChanged();
  setNewlyOpenedChatID(std::nullopt);
  setChatError(std::nullopt);
}

void JabberConversations::loadConversations() {
  historyWritable_ = true;
  setHistoryError(std::nullopt);
  const std::optional<QString> key = conversationsKey();
  if (!key)
    return;
  saveNow(); // a save still due belongs to the history loaded before
  history_.emplace(defaults_, *key);
  PreservedHistory::LoadResult<JabberConversationTable> loaded =
      history_->load(JabberConversationTable(), JabberHistoryCodec::codec());
  if (!loaded.value) {
    if (!unreadableSetAside(*key)) {
      historyWritable_ = false;
      loadedFor_.reset();
      setHistoryError(QString::fromLatin1(loadFailedText));
      return;
    }
    // Nothing would ever repair the history for us, and every message until then would be
    // lost; with the bad bytes kept aside, a new history may take the key.
    loaded.value.emplace();
    setHistoryError(QString::fromLatin1(restartedText));
  }

  conversations_ = std::move(*loaded.value);
  keyedByAddress_ = true;
  for (auto it = conversations_.cbegin(); it != conversations_.cend(); ++it)
    keyedByAddress_ = keyedByAddress_ && it.key() == it->jid;
  // A message that was on its way when the history was saved will never be acknowledged.
  for (JabberConversation &conversation : conversations_)
    for (JabberStoredMessage &message : conversation.messages)
      if (message.delivery == MessageDeliveryState::sending)
        message.delivery = MessageDeliveryState::failed;
  chatCache_.clear();
  encoder_.clear();
  unsaved_.clear();
  for (auto it = conversations_.cbegin(); it != conversations_.cend(); ++it)
    unsaved_.insert(it.key(), 0);
  loadedFor_ = account_;
  // The chats of another table leave the list; every loaded one takes its place.
  chatList_.clear();
  unpublished_.clear();
  everyChatStale_ = true;
  // Written back so that it becomes the backup, once the chats have been shown.
  savePace_.loaded();
  publishChats();
}

void JabberConversations::prefetchStored(Preferences &preferences) {
  for (const QString &key : preferences.keys(QLatin1String(historyKeyPrefix))) {
    if (!PreservedHistory::isCompanionKey(key))
      PreservedHistory::prefetch(preferences, key, JabberHistoryCodec::codec());
  }
}

bool JabberConversations::unreadableSetAside(const QString &key) {
  // Setting aside is idempotent: it reports bytes already kept as kept.
  for (const QString &where : {key, key + QLatin1String(PreservedHistory::backupSuffix)}) {
    const std::optional<QByteArray> bytes = PreservedHistory::storedData(defaults_, where);
    if (bytes && !JabberHistoryCodec::decode(*bytes, nullptr) &&
        !PreservedHistory::preserveUnreadable(defaults_, key, *bytes))
      return false;
  }
  return true;
}

bool JabberConversations::updateChats() {
  QList<OrderedChatList::Change> changes;
  const QString idPrefix = chatID(QString());
  const auto look = [&](const QString &key, const JabberConversation &conversation) {
    JabberChatContext context{idPrefix + conversation.jid, std::nullopt};
    if (contactLookup_)
      context.contact = contactLookup_(conversation.jid);
    bool rebuilt = false;
    const Chat &chat = chatCache_.chat(key, conversation, context, &rebuilt);
    if (rebuilt)
      changes.append({key, &chat});
  };
  if (std::exchange(everyChatStale_, false)) {
    // Each chat is looked up again; only the ones that show something else are replaced.
    for (auto it = conversations_.cbegin(); it != conversations_.cend(); ++it)
      look(it.key(), *it);
    for (const QString &key : std::as_const(unpublished_))
      if (!conversations_.contains(key))
        changes.append({key, nullptr});
  } else {
    // Neither the roster nor the chat ids changed: the others stand as built.
    for (const QString &key : std::as_const(unpublished_)) {
      const auto it = conversations_.constFind(key);
      if (it == conversations_.cend())
        changes.append({key, nullptr});
      else
        look(key, *it);
    }
  }
  unpublished_.clear();
  chatList_.apply(changes);
  return !changes.isEmpty();
}

void JabberConversations::publishChats() {
  publicationDue_ = false;
  publishTimer_.stop();
  updateChats();
  emit chatsChanged();
  scheduleSave();
  prepareHistory();
}

void JabberConversations::publishChatsLater() {
  publicationDue_ = true;
  if (!publishTimer_.isActive())
    publishTimer_.start();
  // Saved with the turn's other changes even when the application quits before the turn ends.
  scheduleSave();
}

void JabberConversations::publishDue() {
  if (!std::exchange(publicationDue_, false))
    return;
  if (updateChats())
    emit chatsChanged();
  prepareHistory();
}

void JabberConversations::scheduleSave() {
  savePace_.changed();
}

void JabberConversations::prepareHistory() {
  // Saves are spaced out while a burst goes on, and the write-back of a history just loaded is
  // held; what each publication changed is encoded with it all the same, so that a save costs
  // a copy of the pieces rather than the burst's encoding. A history just loaded is encoded a
  // slice per event-loop turn, so that neither one turn nor its write-back encodes all of it.
  // While the window makes its first screen, the encoding waits for it.
  if (startWait_.holds(this, [this] { prepareHistory(); }))
    return;
  if (!unsaved_.isEmpty() && historyWritable_ && account_ && loadedFor_ == account_ && history_ &&
      encoder_.prepare(conversations_, unsaved_) && !encodeSlices_.isActive())
    encodeSlices_.start();
}

void JabberConversations::saveConversations() {
  savePace_.changed();
  savePace_.saveNow();
}

void JabberConversations::saveNow() {
  savePace_.saveNow();
}

qsizetype JabberConversations::writeHistory() {
  if (!historyWritable_ || !account_ || loadedFor_ != account_ || !history_)
    return 0;
  QString error;
  const std::optional<DataPieces> pieces = encoder_.encode(conversations_, unsaved_, &error);
  deflater_.deflate(encoder_.takeQuietRuns());
  if (!pieces) {
    setChatError(QLatin1String(saveFailedPrefix) + error);
    return 0;
  }
  unsaved_.clear();
  const auto decodes = [](const QByteArray &stored) {
    return JabberHistoryCodec::decode(stored, nullptr).has_value();
  };
  if (const std::optional<QString> failure = history_->saveEncoded(*pieces, decodes)) {
    setChatError(QLatin1String(saveFailedPrefix) + *failure);
    return 0;
  }
  return history_->savedSize();
}

// Conversations

JabberConversation JabberConversations::newConversation(const QString &jid) const {
  JabberConversation conversation;
  conversation.jid = jid;
  conversation.lastActivity = now_();
  return conversation;
}

void JabberConversations::markChanged(const QString &key, qsizetype firstChanged) {
  chatCache_.markChanged(key);
  unpublished_.insert(key);
  noteChangedMessages(unsaved_, key, firstChanged);
}

void JabberConversations::updateConversation(
    const QString &jid, const std::function<void(JabberConversation &)> &change,
    MessagesTouched touched) {
  applyChange(jid, change,
              touched == MessagesTouched::appended ? std::nullopt : std::optional<qsizetype>(0));
}

void JabberConversations::updateMessageAt(const QString &jid, qsizetype position,
                                          const std::function<void(JabberConversation &)> &change) {
  applyChange(jid, change, std::max<qsizetype>(position, 0));
}

// firstChanged absent: the messages there were before the change are left as they were.
void JabberConversations::applyChange(const QString &jid,
                                      const std::function<void(JabberConversation &)> &change,
                                      std::optional<qsizetype> firstChanged) {
  auto it = conversations_.find(jid);
  if (it == conversations_.end())
    it = conversations_.insert(jid, newConversation(jid));
  const qsizetype before = it->messages.size();
  change(*it);
  markChanged(jid, firstChanged.value_or(before));
}

std::optional<QString> JabberConversations::findByChatID(const QString &chatID) const {
  for (auto it = conversations_.cbegin(); it != conversations_.cend(); ++it)
    if (this->chatID(it->jid) == chatID)
      return it.key();
  return std::nullopt;
}

std::optional<QString> JabberConversations::openChat(const QString &address) {
  const std::optional<QString> jid = JabberAddress::normalized(address, false);
  if (!jid || !account_)
    return std::nullopt;
  const QString id = chatID(*jid);
  // An opened chat moves to the top, new or not.
  const QDateTime now = now_();
  updateConversation(
      *jid, [&now](JabberConversation &conversation) { conversation.lastActivity = now; },
      MessagesTouched::appended);
  // Cleared first, so that opening the same chat again is still seen as a change.
  setNewlyOpenedChatID(std::nullopt);
  publishChats();
  setNewlyOpenedChatID(id);
  return id;
}

void JabberConversations::setActiveChat(const std::optional<QString> &chatID) {
  activeChatID_ = chatID;
  if (!chatID)
    return;
  const std::optional<QString> key = findByChatID(*chatID);
  if (!key || conversations_.constFind(*key)->unreadCount == 0)
    return; // a chat only marked unread keeps its mark
  updateConversation(
      *key,
      [](JabberConversation &conversation) {
        conversation.unreadCount = 0;
        conversation.markedUnread = false;
      },
      MessagesTouched::appended);
  publishChats();
}

void JabberConversations::deleteChat(const QString &chatID) {
  const std::optional<QString> key = findByChatID(chatID);
  if (!key)
    return;
  if (deletedMessagesHandler_) {
    QStringList ids;
    for (const JabberStoredMessage &message : conversations_.value(*key).messages)
      ids.append(message.id.toString());
    deletedMessagesHandler_(ids);
  }
  conversations_.remove(*key);
  chatCache_.remove(*key);
  unsaved_.remove(*key);
  unpublished_.insert(*key);
  if (activeChatID_ == chatID)
    activeChatID_.reset();
  if (newlyOpenedChatID_ == chatID)
    setNewlyOpenedChatID(std::nullopt);
  setChatError(std::nullopt);
  publishChats();
  // A deleted conversation must not outlive a crash in the stored history.
  saveNow();
}

void JabberConversations::saveDraft(const QString &text, const QString &chatID) {
  const std::optional<QString> key = findByChatID(chatID);
  if (!key)
    return;
  // Not published: the chat shows the draft from the next publication on.
  updateConversation(
      *key, [&text](JabberConversation &conversation) { conversation.draft = text; },
      MessagesTouched::appended);
  saveConversations();
}

void JabberConversations::setChatFlag(const QString &flag, bool value, const QString &chatID) {
  const std::optional<QString> key = findByChatID(chatID);
  if (!key)
    return;
  const auto known = std::find_if(
      jabberChatFlags.begin(), jabberChatFlags.end(),
      [&flag](const JabberChatFlag &candidate) { return flag == QLatin1String(candidate.name); });
  if (known == jabberChatFlags.end())
    return;
  updateConversation(
      *key,
      [known, value](JabberConversation &conversation) {
        conversation.*(known->member) = value;
        // Unmarking a chat as unread also forgets its count.
        if (known->member == &JabberConversation::markedUnread && !value)
          conversation.unreadCount = 0;
      },
      MessagesTouched::appended);
  publishChats();
}
