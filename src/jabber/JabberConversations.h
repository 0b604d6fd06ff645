#pragma once

#include "core/BackgroundDeflater.h"
#include "core/ChangedMessages.h"
#include "core/ChatModel.h"
#include "core/HistorySavePace.h"
#include "core/OrderedChatList.h"
#include "core/PreservedHistory.h"
#include "core/StartupHold.h"
#include "jabber/JabberChatBuilder.h"
#include "jabber/JabberConversationTypes.h"
#include "jabber/JabberHistoryCodec.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

class Preferences;

// The Jabber session's conversations, one per contact's bare address: their history in the
// preferences ("jabber-conversations-v1:" + the account's address, kept through
// PreservedHistory), their publication as the session's chats, and what the window does to
// Jabber chats (open, make active, delete, keep a draft, set a flag). The session owns it,
// tells it the account address and the roster entries, and forwards the published values.
//
// A history is written only for the address whose history was loaded: a table that was never
// loaded (an account whose history has not been read yet) must not cover the stored one.
// Publishing builds only the chats whose conversation changed, puts them in their places among
// the others (OrderedChatList) and saves once, at the end of the event-loop turn (or when the
// application quits, or this object goes away). What the network brings is published once, at
// the end of the turn, however many stanzas the turn held; what the window does, at once. A history
// that does not decode, with no readable backup, is set aside under the ".unreadable" keys and a
// new one started; only when it cannot be set aside does saving stop.
//
// The session uses it like this:
//   account change:   setAccountAddress(address), clear(); once the account passes its checks,
//                     loadConversations() whenever historyLoadedFor() differs from the address
//   roster, presence: setContactLookup(roster's lookup) once; markContactsChanged() (or
//                     markContactChanged(address) for one contact), then publishChatsLater()
//                     on every change
//   messages:         updateConversation(bare address, change), then publishChatsLater() for a
//                     received one, publishChats() for the user's own
//   connection stop:  publishChats() (refused as a save while nothing was loaded)
class JabberConversations : public QObject {
  Q_OBJECT
public:
  static constexpr auto historyKeyPrefix = "jabber-conversations-v1:";
  static constexpr auto chatIDPrefix = "jabber:";
  static constexpr auto loadFailedText =
      "Saved Jabber history could not be read. The original has been preserved; new messages "
      "will not be saved until it is repaired.";
  // Said instead when the unreadable bytes are safely set aside and a new history is kept.
  static constexpr auto restartedText =
      "Saved Jabber history could not be read. The original has been preserved, and new "
      "messages are saved in a new history.";
  static constexpr auto saveFailedPrefix = "Could not save Jabber history: ";

  Q_PROPERTY(QList<Chat> chats READ chats NOTIFY chatsChanged)
  Q_PROPERTY(std::optional<QString> newlyOpenedChatID READ newlyOpenedChatID NOTIFY
                 newlyOpenedChatIDChanged)
  Q_PROPERTY(std::optional<QString> chatError READ chatError NOTIFY chatErrorChanged)
  Q_PROPERTY(std::optional<QString> historyError READ historyError NOTIFY historyErrorChanged)

  using Clock = std::function<QDateTime()>;
  // Told the ids of every message of a conversation about to be deleted, so that the session
  // can drop their unacknowledged sends (cancelling the time-outs, calling no completion).
  using DeletedMessagesHandler = std::function<void(const QStringList &messageIDs)>;

  explicit JabberConversations(Preferences &defaults, Clock now = {}, QObject *parent = nullptr);
  ~JabberConversations() override;

  // Published values.
  const QList<Chat> &chats() const { return chatList_.chats(); }
  // Taken anew by every change of chats().
  quint64 chatsRevision() const { return chatList_.revision(); }
  const std::optional<QString> &newlyOpenedChatID() const { return newlyOpenedChatID_; }
  const std::optional<QString> &chatError() const { return chatError_; }
  const std::optional<QString> &historyError() const { return historyError_; }
  // The session clears it at the start of every send and on an account change.
  void setChatError(const std::optional<QString> &error);

  // Inputs from the session.
  // The address of the account the session holds, exactly as stored; none without an account.
  void setAccountAddress(const std::optional<QString> &jid);
  const std::optional<QString> &accountAddress() const { return account_; }
  // What a chat shows of the roster entry with this normalised bare address, when there is
  // one; asked for each chat at every publication, so it must be cheap.
  using ContactLookup = std::function<std::optional<JabberChatContact>(const QString &jid)>;
  void setContactLookup(ContactLookup lookup);
  // The lookup answers differently from now on: the next publication asks it for every chat.
  // Until then only the chats of changed conversations are looked up.
  void markContactsChanged();
  // The same for the one address only: the next publication asks for its chat alone.
  void markContactChanged(const QString &jid);
  void setDeletedMessagesHandler(DeletedMessagesHandler handler);

  // For an account change: empties the table and the chats, clears the active and the newly
  // opened chat and the chat error, and forgets which history was loaded, so nothing is saved
  // until loadConversations() reads the new account's history.
  void clear();
  // Reads the held account's history and publishes it; see historyLoadedFor().
  void loadConversations();
  // Starts decoding the stored Jabber histories beside the event loop, for the load as the
  // account connects (see PreservedHistory::prefetch).
  static void prefetchStored(Preferences &preferences);
  // The account address whose history the table holds (set by a load that left the history
  // writable); the session loads again whenever it differs from the held address.
  const std::optional<QString> &historyLoadedFor() const { return loadedFor_; }
  // Whether parts of the history's encoding are being deflated on the thread pool; they are
  // taken back through the event loop.
  bool deflatingHistory() const { return deflater_.isBusy(); }
  bool historyWritable() const { return historyWritable_; }
  // The history key of the held account; none without an account.
  std::optional<QString> conversationsKey() const;

  // Rebuilds the changed chats, publishes them now and saves the history (see HistorySavePace:
  // at the end of this event-loop turn, or later while a burst goes on).
  void publishChats();
  // The same at the end of this event-loop turn, once however often it is asked for, unless a
  // publication comes first; announced only when a chat changed.
  void publishChatsLater();
  // Writes the history now, when it is writable and was loaded for the held account.
  void saveConversations();

  // What the window does.
  std::optional<QString> openChat(const QString &address);
  void setActiveChat(const std::optional<QString> &chatID);
  void deleteChat(const QString &chatID);
  void saveDraft(const QString &text, const QString &chatID);
  void setChatFlag(const QString &flag, bool value, const QString &chatID);

  // For the session's message handling.
  const JabberConversationTable &conversations() const { return conversations_; }
  const std::optional<QString> &activeChatID() const { return activeChatID_; }
  // "jabber:" + the account address (empty without one) + ":" + the bare address.
  QString chatID(const QString &jid) const;
  // The key of the first conversation whose chat id is this one, when there is one.
  std::optional<QString> findByChatID(const QString &chatID) const;
  // How much of a conversation's messages a change may touch: the next save compares only
  // those with the ones it wrote before.
  enum class MessagesTouched {
    any,      // messages anywhere in the list may differ
    appended, // messages were only added at the end (or none)
  };
  // Applies a change to the conversation with a bare address, creating it first when there is
  // none. The change shows from the next publication on.
  void updateConversation(const QString &jid,
                          const std::function<void(JabberConversation &)> &change,
                          MessagesTouched touched = MessagesTouched::any);
  // The same for a change to the message at one position (and any added after it).
  void updateMessageAt(const QString &jid, qsizetype position,
                       const std::function<void(JabberConversation &)> &change);

signals:
  void chatsChanged();
  void newlyOpenedChatIDChanged();
  void chatErrorChanged();
  void historyErrorChanged();

private:
  // Brings the published chats up to date; whether any changed.
  bool updateChats();
  void publishDue();
  void scheduleSave();
  // Encodes the conversations changed so far ahead of the next save.
  void prepareHistory();
  void setNewlyOpenedChatID(const std::optional<QString> &id);
  void setHistoryError(const std::optional<QString> &error);
  JabberConversation newConversation(const QString &jid) const;
  // Messages before `firstChanged` are as the last save wrote them.
  void markChanged(const QString &key, qsizetype firstChanged = 0);
  void applyChange(const QString &jid, const std::function<void(JabberConversation &)> &change,
                   std::optional<qsizetype> firstChanged);
  // After a load that found neither the history nor its backup readable: whether every
  // unreadable value is kept aside, so that a new history may be written over the key.
  bool unreadableSetAside(const QString &key);
  void saveNow();
  // The save itself; the size of what it stored.
  qsizetype writeHistory();

  Preferences &defaults_;
  Clock now_;
  DeletedMessagesHandler deletedMessagesHandler_;

  JabberConversationTable conversations_;
  std::optional<QString> account_;
  std::optional<QString> loadedFor_;
  std::optional<QString> activeChatID_;
  bool historyWritable_ = true;
  ContactLookup contactLookup_;
  // The next publication looks at every chat (the roster changed, or the chat ids did), not
  // only at the changed conversations'.
  bool everyChatStale_ = true;
  // Every conversation is kept under its own address (as all that this object creates are), so
  // that an address finds its conversation as a key; a hand-edited history may break that.
  bool keyedByAddress_ = true;

  OrderedChatList chatList_;  // under the conversations' keys
  QSet<QString> unpublished_; // the conversations changed (or deleted) since the last publication
  bool publicationDue_ = false;
  QTimer publishTimer_; // the publication at the end of this event-loop turn
  std::optional<QString> newlyOpenedChatID_;
  std::optional<QString> chatError_;
  std::optional<QString> historyError_;

  JabberChatCache chatCache_;
  std::optional<PreservedHistory> history_; // for the loaded key
  JabberHistoryEncoder encoder_;
  // Holds the encoder's runs deflated once saved, made on the thread pool.
  BackgroundDeflater deflater_{
      [this](const QByteArrayList &plain, const QList<DataPieces::Deflated> &deflated) {
        encoder_.adoptDeflated(plain, deflated);
      }};
  // Conversations changed since the last save, each with the first message that may differ.
  ChangedMessages unsaved_;
  QTimer encodeSlices_;       // the next slice of what prepareHistory() left
  HistorySavePace savePace_;  // when what was published is saved
  StartupHoldWait startWait_; // prepareHistory() waits for the start's hold to end
};
