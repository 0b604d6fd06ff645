#pragma once

#include "app/ChatActionRoutes.h"
#include "platform/SecretStore.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

class AppActivity;
class ChangeObserver;
class ChatViewModel;
class IRCConnectionManager;
class IRCCredentialStore;
class JabberCredentialStore;
class JabberSession;
class Preferences;
class SystemWakeMonitor;
class TelegramSession;
struct Message;

// Keeps the chat view model in step with the three sessions, and the sessions with the
// preferences, the account stores, the selection and whether the user is looking at the window.
// A change of a session's chat list reaches the view model's one list as the chats that changed,
// where the session can tell which (the IRC manager); otherwise as that session's whole list.
//
// Telegram messages are reported as read only while the user looks at the window (the
// application active, the window not minimised); what arrived meanwhile in the selected chat is
// reported when the window is looked at again. Session errors reach the view model's messaging
// error only when the selected chat belongs to that session's network.
//
// Observers act on changes after they are attached, once per turn of the event loop.
class SessionObservers : public QObject {
  Q_OBJECT
public:
  struct Parts {
    TelegramSession &telegram;
    ChatViewModel &viewModel;
    JabberCredentialStore &jabberStore;
    JabberSession &jabber;
    IRCCredentialStore &ircStore;
    IRCConnectionManager &irc;
    Preferences &preferences;
    AppActivity &activity;
    ChangeObserver &observers;
    SystemWakeMonitor *wakeMonitor = nullptr;
  };

  explicit SessionObservers(Parts parts, QObject *parent = nullptr);
  ~SessionObservers() override;

  // Joins the three sessions' whole lists into the view model's list.
  void synchronizeChats();
  // How many times a session's chats were taken into the view model's list; the benchmarks
  // count them per turn.
  qint64 mergeCount() const { return mergeCount_; }

signals:
  // A chat a session just opened for the user (a new conversation, an added contact or channel,
  // a room opened from the rooms list) was selected.
  void chatOpened();

private:
  // One session's part of the view model's list: the ids it put there, and the revision of its
  // list they were taken at.
  struct Part {
    QSet<QString> ids;
    quint64 revision = 0;
  };
  // Brings the session's part of the view model's list up to date.
  template <typename Session> void takeChats(Part &part, const Session &session);
  template <typename Session> static void resetPart(Part &part, const Session &session);

  void observeTelegram();
  void observeJabber();
  void observeIRC();
  void observeWindow();
  template <typename Session>
  void observeChatSession(Session *session, Part &part, ChatActionRoutes::Network network);
  void selectionChanged(const std::optional<QString> &chatID);
  void selectIfListed(const QString &chatID);
  void applyConnectionPreferences();
  void markRead(const QList<Message> &messages, const QString &chatID);
  void markSelectedRead();
  void tellActiveChat();
  void woke();

  TelegramSession &telegram_;
  ChatViewModel &viewModel_;
  JabberCredentialStore &jabberStore_;
  JabberSession &jabber_;
  IRCCredentialStore &ircStore_;
  IRCConnectionManager &irc_;
  Preferences &preferences_;
  AppActivity &activity_;
  ChangeObserver &observers_;
  // The read of a changed Jabber account; a newer change drops it.
  std::unique_ptr<SecretStore::PendingCall> jabberAccountRead_;
  // The messages last pushed per Telegram chat: only changed lists reach the view model.
  QHash<QString, QList<Message>> pushedMessages_;
  qint64 mergeCount_ = 0;
  // Until the first merge, every change merges the whole lists.
  bool merged_ = false;
  Part telegramPart_;
  Part jabberPart_;
  Part ircPart_;
};
