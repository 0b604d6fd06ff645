/*
 * Joins the Telegram, Jabber and IRC sessions to the one chat view model. Each observer pairs a
 * signal with a getter and a handler. Chat lists go through takeChats(), which after a first full
 * merge passes on a session's changes by id; a Part for each session records the ids handed over
 * and the revision reached. The other way round, the selection and the window's activity decide
 * which history is loaded, which chat the sessions treat as active and what is marked read. New
 * credentials make Jabber and IRC connect again.
 */
#include "app/SessionObservers.h"

#include "app/AppActivity.h"
#include "app/ChangeObserver.h"
#include "app/ChatActionRoutes.h"
#include "app/ChatMerge.h"
#include "core/ChatViewModel.h"
#include "irc/IRCConnectionManager.h"
#include "irc/IRCCredentialStore.h"
#include "jabber/JabberCredentialStore.h"
#include "jabber/JabberSession.h"
#include "platform/AppEvents.h"
#include "platform/Preferences.h"
#include "platform/SystemWakeMonitor.h"
#include "telegram/TelegramHistory.h"
#include "telegram/TelegramSession.h"

#include <utility>

namespace {

constexpr auto defaultConnectionProfile = "automatic";

// The ids whose chats changed since a revision of the session's list, where the session tells
// them: the IRC manager does; Telegram's and Jabber's lists are taken whole.
std::optional<QStringList> changedSince(const IRCConnectionManager &irc, quint64 revision) {
  return irc.chatsChangedSince(revision);
}
// Overload resolution prefers the plain function above for IRC, so this one serves the other
// sessions. Its nullopt makes takeChats() compare whole lists.
template <typename Session> std::optional<QStringList> changedSince(const Session &, quint64) {
  return std::nullopt;
}
const Chat *chatOf(const IRCConnectionManager &irc, const QString &chatID) {
  return irc.chat(chatID);
}
// Lets takeChats() compile for every session. It is not reached when running, because single chats
// are looked up only after changedSince() has returned a list.
template <typename Session> const Chat *chatOf(const Session &, const QString &) {
  return nullptr;
}
// Telegram's list is compared whole, so its revision is not consulted and a constant will do.
quint64 revisionOf(const TelegramSession &) {
  return 0;
}
template <typename Session> quint64 revisionOf(const Session &session) {
  return session.chatsRevision();
}

// The network is told from the chat's id. With no chat selected the answer is false for every
// network.
bool selectedIs(const ChatViewModel &viewModel, ChatActionRoutes::Network network) {
  const std::optional<Chat> selected = viewModel.selectedChat();
  return selected && ChatActionRoutes::networkOf(selected->id) == network;
}

} // namespace

// The sessions, stores and view model are held by reference and must outlive this object. The wake
// monitor is optional.
SessionObservers::SessionObservers(Parts parts, QObject *parent)
    : QObject(parent), telegram_(parts.telegram), viewModel_(parts.viewModel),
      jabberStore_(parts.jabberStore), jabber_(parts.jabber), ircStore_(parts.ircStore),
      irc_(parts.irc), preferences_(parts.preferences), activity_(parts.activity),
      observers_(parts.observers) {
  observeTelegram();
  observeJabber();
  observeIRC();
  observeWindow();
  // The Jabber session hears the wake itself and connects again; the IRC sessions are checked
  // here.
  if (parts.wakeMonitor)
    connect(parts.wakeMonitor, &SystemWakeMonitor::woke, this, &SessionObservers::woke);
}

SessionObservers::~SessionObservers() = default;

// Replaces the view model's whole list, then notes for each session what was handed over, so that
// takeChats() can work by differences from here on.
void SessionObservers::synchronizeChats() {
  ++mergeCount_;
  viewModel_.replaceChats(ChatMerge::merged(telegram_.chats(), jabber_.chats(), irc_.chats()));
  merged_ = true;
  resetPart(telegramPart_, telegram_);
  resetPart(jabberPart_, jabber_);
  resetPart(ircPart_, irc_);
}

// Starts the record afresh: ids holds the chats the view model has from this session, and revision
// is the point from which the next changes are asked for.
template <typename Session> void SessionObservers::resetPart(Part &part, const Session &session) {
  part.ids.clear();
  for (const Chat &chat : session.chats())
    part.ids.insert(chat.id);
  part.revision = revisionOf(session);
}

// Brings one session's changes into the view model. Before the first full merge there is no record
// to compare with, so the call becomes that merge, for all three sessions. Later, removals come
// only from this session's own record, so the chats of the other networks are left alone.
template <typename Session> void SessionObservers::takeChats(Part &part, const Session &session) {
  if (!merged_) {
    synchronizeChats();
    return;
  }
  ++mergeCount_;
  // Asked with the old revision, before the next line moves it on. The other way round, the
  // session would be asked for changes since now, and those just made would be missed.
  const std::optional<QStringList> changed = changedSince(session, part.revision);
  part.revision = revisionOf(session);
  QList<Chat> chats;
  QStringList removed;
  if (changed) {
    // With a and b on record and b, c and d reported, where only c still exists, c is sent as
    // changed and b as removed. d was never handed over, so ids.remove() returns false and it is
    // passed over. The record ends as a and c.
    for (const QString &id : *changed) {
      if (const Chat *chat = chatOf(session, id)) {
        chats.append(*chat);
        part.ids.insert(id);
      } else if (part.ids.remove(id)) {
        removed.append(id);
      }
    }
  } else {
    // A repeated id counts once, at its first place.
    QSet<QString> ids;
    // With a and b on record and a session listing a, c, a, the chats sent are a and c, b is
    // removed, and the record becomes a and c.
    for (const Chat &chat : session.chats())
      if (!ids.contains(chat.id)) {
        ids.insert(chat.id);
        chats.append(chat);
      }
    for (const QString &id : std::as_const(part.ids))
      if (!ids.contains(id))
        removed.append(id);
    part.ids = std::move(ids);
  }
  // An empty difference leaves the view model untouched, although mergeCount_ has already counted
  // the call.
  if (!chats.isEmpty() || !removed.isEmpty())
    viewModel_.updateChats(chats, removed);
}

void SessionObservers::observeTelegram() {
  TelegramSession *telegram = &telegram_;
  // A notification click names a chat only when it is listed.
  connect(&AppEvents::shared(), &AppEvents::openTelegramChat, this,
          &SessionObservers::selectIfListed);
  // The connection preferences are sent when the session becomes ready, and again below when they
  // change.
  observers_.observe(
      telegram, &TelegramSession::stepChanged, [telegram] { return telegram->isReady(); },
      [this](bool ready) {
        if (ready)
          applyConnectionPreferences();
      });
  // The pair holds just the two settings that matter here. The handler ignores it, since
  // applyConnectionPreferences() reads both again.
  observers_.observe(
      &preferences_, &Preferences::changed,
      [this] {
        return std::pair(
            preferences_.stringValue(QLatin1String(PreferenceKeys::telegramConnectionProfile),
                                     QLatin1String(defaultConnectionProfile)),
            preferences_.boolValue(QLatin1String(PreferenceKeys::telegramAppearOnline), true));
      },
      [this](const auto &) { applyConnectionPreferences(); });
  // The list is brought up to date before the selected chat's history is asked for.
  observers_.observe(
      telegram, &TelegramSession::chatsChanged, [telegram] { return telegram->chats(); },
      [this](const QList<Chat> &) {
        takeChats(telegramPart_, telegram_);
        if (const std::optional<QString> selected = viewModel_.selectedChatID())
          telegram_.history().loadMessages(*selected);
      });
  observers_.observe(
      telegram, &TelegramSession::messagesByChatChanged,
      [telegram] { return telegram->messagesByChat(); },
      [this](const QHash<QString, QList<Message>> &messagesByChat) {
        // The getter gives the messages of every chat, so each list is checked against the one
        // last pushed. When one chat out of three has a new message, setMessages() is called once.
        for (auto entry = messagesByChat.cbegin(); entry != messagesByChat.cend(); ++entry) {
          // An unchanged list is the same shared list: comparing it costs nothing.
          const auto pushed = pushedMessages_.constFind(entry.key());
          if (pushed != pushedMessages_.cend() && *pushed == entry.value())
            continue;
          // Noted before the view model is told, so that a nested pass through here would find the
          // list already pushed.
          pushedMessages_.insert(entry.key(), entry.value());
          viewModel_.setMessages(entry.value(), entry.key());
          // Messages that arrive in the selected chat are read at once, provided the window is
          // active; markRead() checks that.
          if (viewModel_.selectedChatID() == entry.key())
            markRead(entry.value(), entry.key());
        }
      });
  observers_.observe(
      telegram, &TelegramSession::recentStickersChanged,
      [telegram] { return telegram->recentStickers(); },
      [this](const QList<StickerChoice> &stickers) { viewModel_.setRecentStickers(stickers); });
  observers_.observe(
      telegram, &TelegramSession::recentStickersLoadedChanged,
      [telegram] { return telegram->recentStickersLoaded(); },
      [this](bool loaded) { viewModel_.setRecentStickersLoaded(loaded); });
  observers_.observe(
      telegram, &TelegramSession::contactResultsChanged,
      [telegram] { return telegram->contactResults(); },
      [this](const QList<ContactChoice> &results) { viewModel_.setContactResults(results); });
  observers_.observe(
      telegram, &TelegramSession::contactsChanged, [telegram] { return telegram->contacts(); },
      [this](const QList<ContactChoice> &contacts) { viewModel_.setContacts(contacts); });
  observers_.observe(
      telegram, &TelegramSession::newlyOpenedChatIDChanged,
      [telegram] { return telegram->newlyOpenedChatID(); },
      [this](const std::optional<QString> &chatID) {
        if (!chatID)
          return;
        // Its chat reaches the list through the chat list's own change.
        viewModel_.setSelectedChatID(chatID);
        // Asked for directly, so the history is loaded even if this chat was already selected and
        // no selection change follows.
        telegram_.history().loadMessages(*chatID);
        emit chatOpened();
      });
}

// A new credential revision starts a read of the account, and its callback connects with the
// result. That may be no account at all, which is passed on to connect() as it is.
void SessionObservers::observeJabber() {
  JabberSession *jabber = &jabber_;
  observers_.observe(
      &jabberStore_, &JabberCredentialStore::revisionChanged,
      [this] { return jabberStore_.revision(); },
      [this](const QUuid &) {
        // Read without waiting: the keyring may first want to be unlocked.
        jabberAccountRead_ = jabberStore_.accountDetailsLater(
            [this](const std::optional<JabberAccount> &account) { jabber_.connect(account); });
      });
  observeChatSession(jabber, jabberPart_, ChatActionRoutes::Network::jabber);
}

void SessionObservers::observeIRC() {
  IRCConnectionManager *irc = &irc_;
  // Here the accounts are read on the spot, and connect() is given the full list rather than what
  // changed.
  observers_.observe(
      &ircStore_, &IRCCredentialStore::revisionChanged, [this] { return ircStore_.revision(); },
      [this](const QUuid &) { irc_.connect(ircStore_.accounts()); });
  observeChatSession(irc, ircPart_, ChatActionRoutes::Network::irc);
}

// The Jabber session and the IRC manager alike: their chats are merged, a chat they opened is
// merged and selected, and their error reaches the view model while one of their chats is
// selected.
template <typename Session>
void SessionObservers::observeChatSession(Session *session, Part &part,
                                          ChatActionRoutes::Network network) {
  // By revision: a copy of the list held here would make the session copy it at its next change.
  observers_.observe(
      session, &Session::chatsChanged, [session] { return session->chatsRevision(); },
      [this, session, &part](quint64) { takeChats(part, *session); });
  observers_.observe(
      session, &Session::newlyOpenedChatIDChanged,
      [session] { return session->newlyOpenedChatID(); },
      [this, session, &part](const std::optional<QString> &chatID) {
        if (!chatID)
          return;
        // The chat is merged before it is selected, so that the view model does not select an id
        // it has yet to list. The list's own change may still follow; for IRC it then finds only
        // what came after this revision.
        takeChats(part, *session);
        viewModel_.setSelectedChatID(chatID);
        emit chatOpened();
      });
  // An error that arrives while another network's chat is selected is dropped, not kept for later.
  // An empty error clears the one shown.
  observers_.observe(
      session, &Session::chatErrorChanged, [session] { return session->chatError(); },
      [this, network](const std::optional<QString> &error) {
        if (selectedIs(viewModel_, network))
          viewModel_.setMessagingError(error);
      });
}

void SessionObservers::observeWindow() {
  connect(&activity_, &AppActivity::activeChanged, this, [this](bool active) {
    tellActiveChat();
    // What came into the selected chat while the user was away is read now.
    if (active)
      markSelectedRead();
  });
  ChatViewModel *viewModel = &viewModel_;
  observers_.observe(
      viewModel, &ChatViewModel::selectedChatIDChanged,
      [viewModel] { return viewModel->selectedChatID(); },
      [this](const std::optional<QString> &chatID) { selectionChanged(chatID); });
}

// The error, the reply and the edit belong to the chat being left, so they are cleared before the
// new chat's draft is loaded. With nothing selected the sessions are still told, so that no chat
// stays active, and the rest is skipped.
void SessionObservers::selectionChanged(const std::optional<QString> &chatID) {
  viewModel_.setMessagingError(std::nullopt);
  viewModel_.setReplyToMessage(std::nullopt);
  viewModel_.setEditingMessage(std::nullopt);
  tellActiveChat();
  if (!chatID)
    return;
  viewModel_.loadDraft(*chatID);
  // The Telegram session passes over ids that are not its own.
  telegram_.history().loadMessages(*chatID);
  markSelectedRead();
}

// An id that is not in the list leaves the selection as it is.
void SessionObservers::selectIfListed(const QString &chatID) {
  for (const Chat &chat : viewModel_.chats())
    if (chat.id == chatID) {
      viewModel_.setSelectedChatID(chatID);
      return;
    }
}

// The defaults must match those of the getter in observeTelegram(); otherwise the observer would
// watch values other than the ones sent here.
void SessionObservers::applyConnectionPreferences() {
  telegram_.applyConnectionPreferences(
      preferences_.stringValue(QLatin1String(PreferenceKeys::telegramConnectionProfile),
                               QLatin1String(defaultConnectionProfile)),
      preferences_.boolValue(QLatin1String(PreferenceKeys::telegramAppearOnline), true));
}

// This serves Telegram only; Jabber and IRC learn the same through tellActiveChat(). Nothing is
// marked while the window is inactive, and markSelectedRead() catches up once it is active again.
void SessionObservers::markRead(const QList<Message> &messages, const QString &chatID) {
  if (activity_.isActive())
    telegram_.history().markMessagesRead(messages, chatID);
}

void SessionObservers::markSelectedRead() {
  if (const std::optional<Chat> selected = viewModel_.selectedChat())
    markRead(selected->messages, selected->id);
}

// Jabber and IRC clear a chat's unread marks while it is the active one, so a chat is active
// only while the user looks at the window.
void SessionObservers::tellActiveChat() {
  // Both sessions are given the selected id, whichever network it belongs to. An inactive window
  // gives them nullopt even though the selection stays.
  jabber_.setActiveChat(activity_.isActive() ? viewModel_.selectedChatID() : std::nullopt);
  irc_.setActiveChat(activity_.isActive() ? viewModel_.selectedChatID() : std::nullopt);
}

void SessionObservers::woke() {
  irc_.checkConnectionsAfterWake();
}
