#pragma once

#include "core/ChatModel.h"
#include "irc/IRCCredentialStore.h"
#include "irc/IRCRoom.h"
#include "irc/IRCSession.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// Owns one IRC session per configured account and merges what they publish into one set of
// values for the window: the chats, the rooms, one connection state and the errors. Applies a
// new account list with the least disruption (only sessions whose details changed connect
// again), routes every per-chat request to the session that holds the chat, and carries the
// chat the user is looking at into the sessions.
//
// Main thread only. Every change of a session leads to a later publish() of the manager, so the
// merged values always catch up with the sessions once the current operation is over. Changes
// that come while a publish is already pending join it: a burst of received lines (thousands
// of session changes in one turn) rebuilds the merged values and redraws the window once.
class IRCConnectionManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(QList<Chat> chats READ chats NOTIFY chatsChanged)
  Q_PROPERTY(QList<IRCRoom> rooms READ rooms NOTIFY roomsChanged)
  Q_PROPERTY(IRCSession::State state READ state NOTIFY stateChanged)
  Q_PROPERTY(std::optional<QString> historyError READ historyError NOTIFY historyErrorChanged)
  Q_PROPERTY(std::optional<QString> chatError READ chatError NOTIFY chatErrorChanged)
  Q_PROPERTY(std::optional<QString> newlyOpenedChatID READ newlyOpenedChatID NOTIFY
                 newlyOpenedChatIDChanged)

public:
  using Account = IRCCredentialStore::Account;
  // Makes an unparented session; the manager owns what it returns.
  using SessionFactory = std::function<IRCSession *()>;

  static constexpr auto accountUnavailableText = "This IRC account is no longer available.";

  // Without a factory every session works on the user's standard preferences store.
  explicit IRCConnectionManager(SessionFactory makeSession = {}, QObject *parent = nullptr);
  ~IRCConnectionManager() override;

  // The sessions' chats as they published them, in the order of the accounts; one account's list
  // is its session's as it is (shared, never copied: a flood leaves tens of thousands of chats).
  QList<Chat> chats() const;
  // The chat with this id, and the revision of chats() with the ids changed since an earlier
  // one; none when that is not known (accounts came or went, or a session no longer knows).
  const Chat *chat(const QString &chatID) const;
  quint64 chatsRevision() const;
  std::optional<QStringList> chatsChangedSince(quint64 revision) const;
  QList<IRCRoom> rooms() const { return rooms_; }
  IRCSession::State state() const { return state_; }
  std::optional<QString> historyError() const { return historyError_; }
  std::optional<QString> chatError() const { return chatError_; }
  std::optional<QString> newlyOpenedChatID() const { return newlyOpenedChatID_; }

  // Applies the account list: sessions of accounts no longer listed are dropped, new accounts
  // get a session, and only sessions whose details changed connect (again).
  void connect(const QList<Account> &accounts);
  // Connects that account's session again with its current details.
  void reconnect(const QUuid &id);
  // Whether the applied list holds this account with exactly these details: applying a list
  // with it again leaves its connection alone.
  bool holds(const Account &account) const;
  // After the computer slept: each online session checks that its server still answers.
  void checkConnectionsAfterWake();
  // Disconnects that account's session and marks it offline; the session is kept.
  void disconnect(const QUuid &id);

  // That account's session state; not configured for no id or no session.
  IRCSession::State state(const std::optional<QUuid> &id) const;
  std::optional<QUuid> accountID(const QString &chatID) const;
  IRCSession *owner(const QString &chatID) const;

  bool sendText(const QString &text, const QString &chatID);
  // Records the chat the user is looking at and clears its unread marks.
  void setActiveChat(const std::optional<QString> &chatID);
  void openRoom(const IRCRoom &room);
  // Opens the account's channel as openRoom() does once its session has joined it: a channel the
  // user has just added comes as the chat chosen. A later call for the account replaces it; a
  // disconnect of the account or its removal drops it.
  void openWhenJoined(const QUuid &accountID, const QString &channel);
  // Rebuilds every published value from the sessions.
  void publish();

  // Passed to the session that holds the chat; the merged values are published again in every
  // case, also when no session holds it.
  void setChatFlag(const QString &flag, bool value, const QString &chatID);
  void saveDraft(const QString &text, const QString &chatID);
  void deleteChat(const QString &chatID);
  // The configured channels the chat stands for; empty when no session holds it.
  QStringList autoJoinChannels(const QString &chatID) const;

signals:
  void chatsChanged();
  void roomsChanged();
  void stateChanged();
  void historyErrorChanged();
  void chatErrorChanged();
  void newlyOpenedChatIDChanged();
  // Sent once by publish(), after all of its assignments.
  void changed();

private:
  // One account's session with its change subscription; both end together.
  struct Entry {
    std::unique_ptr<IRCSession> session;
    QList<QMetaObject::Connection> subscription;
  };

  void setRooms(const QList<IRCRoom> &rooms);
  void setState(const IRCSession::State &state);
  void setHistoryError(const std::optional<QString> &error);
  void setChatError(const std::optional<QString> &error);
  void setNewlyOpenedChatID(const std::optional<QString> &id);

  IRCSession *session(const QUuid &id) const;
  const Account *account(const QUuid &id) const;
  QList<QMetaObject::Connection> subscribe(IRCSession *session);
  static void unsubscribe(Entry &entry);
  void applyActiveChat(IRCSession &session);
  // Makes the joined channel's chat the session's newly opened one.
  static void openJoined(IRCSession &holder, const QString &channel);
  void openChannelsJoined();
  void publishLater();

  // The sessions whose chats are published, as they are (no list of them is held here: a session
  // would copy its list at its next change), in the order of the accounts.
  QList<const IRCSession *> published_;
  // Taken when the sessions whose chats are published changed.
  quint64 chatsRevision_ = 0;
  QList<IRCRoom> rooms_;
  IRCSession::State state_ = IRCSession::State::notConfigured();
  std::optional<QString> historyError_;
  std::optional<QString> chatError_;
  std::optional<QString> newlyOpenedChatID_;

  std::map<QUuid, Entry> sessions_;
  QList<Account> accounts_;
  std::optional<QString> activeChatID_;
  // Per account, the channel to open once joined (openWhenJoined).
  std::map<QUuid, QString> openOnJoin_;
  SessionFactory makeSession_;
  bool publishPending_ = false;
};
