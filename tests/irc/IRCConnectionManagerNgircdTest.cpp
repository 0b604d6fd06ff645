// The connection manager with two accounts on a real IRC server (ngircd on loopback): applying
// account lists with the least disruption, routing per-chat requests to the right session,
// opening rooms and the active chat. A third user is played by a raw client.
#include "irc/IRCConnectionManager.h"
#include "irc/IRCHistoryStore.h"
#include "irc/IRCNames.h"
#include "platform/Preferences.h"
#include "support/NgircdServer.h"
#include "support/TestSupport.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using State = IRCSession::State;
using Account = IRCConnectionManager::Account;
using testsupport::IrcTestClient;
using testsupport::waitUntil;

class ManagerNgircd : public testsupport::NgircdSuite {
protected:
  static Account local(const QString &nickname, const QString &channels) {
    Account a;
    a.id = QUuid::createUuid();
    a.details.server = u"127.0.0.1"_qs;
    a.details.port = server->port();
    a.details.nickname = nickname;
    a.details.username = nickname.toLower();
    a.details.realName = u"Manager test"_qs;
    a.details.channels = channels;
    return a;
  }
  // Both accounts online with their channels joined.
  void connectBoth(const Account &a, const Account &b) {
    manager.connect({a, b});
    ASSERT_EQ(sessions.size(), 2);
    ASSERT_TRUE(waitUntil(
        [&] {
          return manager.state(a.id) == State::online() && manager.state(b.id) == State::online() &&
                 manager.rooms().size() == 2;
        },
        10000))
        << manager.chatError().value_or(QString()).toStdString();
  }
  IRCSession &made(qsizetype index) const { return *sessions.at(index); }
  QString chatOf(qsizetype index, const QString &name) const {
    return made(index).chatID(IRCNames::folded(name));
  }
  std::optional<Chat> chat(const QString &id) const {
    for (const Chat &c : manager.chats())
      if (c.id == id)
        return c;
    return std::nullopt;
  }
  QStringList roomNames() const {
    QStringList names;
    for (const IRCRoom &room : manager.rooms())
      names.append(room.name);
    return names;
  }
  // Every state a session passes through from now on.
  std::shared_ptr<QList<State>> follow(IRCSession &session) {
    auto seen = std::make_shared<QList<State>>();
    QObject::connect(&session, &IRCSession::stateChanged, &session,
                     [seen, &session] { seen->append(session.state()); });
    return seen;
  }
  // Long enough for a reconnection to begin had one been asked for.
  static void quietly() { QTest::qWait(200); }

  testsupport::TempPreferences preferences;
  QList<QPointer<IRCSession>> sessions;
  IRCConnectionManager manager{[this] {
    auto *session = new IRCSession(*preferences);
    sessions.append(session);
    return session;
  }};
};

TEST_F(ManagerNgircd, AppliesAccountListsWithTheLeastDisruption) {
  Account a = local(u"leastA"_qs, u"#leastA"_qs);
  Account b = local(u"leastB"_qs, u"#leastB"_qs);
  connectBoth(a, b);
  EXPECT_EQ(roomNames(), (QStringList{u"#leastA"_qs, u"#leastB"_qs}));
  const auto seenA = follow(made(0));
  const auto seenB = follow(made(1));

  // The same list again changes no session.
  manager.connect({a, b});
  quietly();
  EXPECT_TRUE(seenA->isEmpty());
  EXPECT_TRUE(seenB->isEmpty());
  EXPECT_EQ(sessions.size(), 2);
  EXPECT_EQ(manager.chats(), made(0).chats() + made(1).chats());

  // Reordering reorders the published values only.
  manager.connect({b, a});
  quietly();
  EXPECT_EQ(roomNames(), (QStringList{u"#leastB"_qs, u"#leastA"_qs}));
  EXPECT_EQ(manager.chats(), made(1).chats() + made(0).chats());
  EXPECT_TRUE(seenA->isEmpty());
  EXPECT_TRUE(seenB->isEmpty());

  // Only B's channels change: B joins the new channel on its running connection.
  b.details.channels = u"#leastB, #leastC"_qs;
  manager.connect({b, a});
  ASSERT_TRUE(waitUntil([&] { return roomNames().contains(u"#leastC"_qs); }));
  EXPECT_TRUE(seenB->isEmpty());
  EXPECT_TRUE(seenA->isEmpty());

  // Only A's real name changes (this server takes no password): A alone connects again. The
  // save's reconnect that follows at once finds A still connecting and changes nothing.
  a.details.realName = u"Renamed"_qs;
  manager.connect({b, a});
  manager.reconnect(a.id);
  ASSERT_TRUE(waitUntil([&] { return manager.state(a.id) == State::online(); }))
      << manager.state(a.id).failure.toStdString();
  quietly();
  EXPECT_EQ(seenA->count(State::connecting()), 1);
  EXPECT_EQ(seenA->count(State::online()), 1);
  EXPECT_TRUE(seenB->isEmpty());
  EXPECT_EQ(made(0).details(), a.details);
  EXPECT_EQ(sessions.size(), 2);
}

TEST_F(ManagerNgircd, ADroppedAccountGoesWithItsChats) {
  const Account a = local(u"dropA"_qs, u"#dropA"_qs);
  const Account b = local(u"dropB"_qs, u"#dropB"_qs);
  connectBoth(a, b);
  const QString aChannel = chatOf(0, u"#dropA"_qs);
  IrcTestClient watcher;
  ASSERT_TRUE(watcher.connectTo(server->port(), u"dropW"_qs));
  watcher.send(u"JOIN #dropA"_qs);
  ASSERT_TRUE(waitUntil([&] { return made(0).rooms().first().members.size() == 2; }));

  QSignalSpy published(&manager, &IRCConnectionManager::changed);
  manager.connect({b});
  EXPECT_EQ(roomNames(), QStringList{u"#dropB"_qs});
  EXPECT_FALSE(chat(aChannel).has_value());
  EXPECT_EQ(manager.accountID(aChannel), std::nullopt);
  // The server sees the account leave; the session is gone and publishes nothing more.
  EXPECT_TRUE(watcher.waitFor(u"QUIT"_qs));
  EXPECT_TRUE(waitUntil([&] { return sessions[0].isNull(); }));
  EXPECT_EQ(published.count(), 1);

  EXPECT_FALSE(manager.sendText(u"still there?"_qs, aChannel));
  EXPECT_EQ(manager.chatError(), QString::fromLatin1(IRCConnectionManager::accountUnavailableText));
  EXPECT_EQ(manager.state(), State::online());
}

TEST_F(ManagerNgircd, RoutesEveryChatRequestToTheSessionThatHoldsTheChat) {
  const Account a = local(u"routeA"_qs, u"#routeA"_qs);
  const Account b = local(u"routeB"_qs, u"#routeB"_qs);
  connectBoth(a, b);
  IrcTestClient watcher;
  ASSERT_TRUE(watcher.connectTo(server->port(), u"routeW"_qs));
  watcher.send(u"JOIN #routeB"_qs);
  watcher.send(u"PRIVMSG routeA :psst"_qs);
  const QString aChannel = chatOf(0, u"#routeA"_qs);
  const QString aPrivate = chatOf(0, u"routeW"_qs);
  const QString bChannel = chatOf(1, u"#routeB"_qs);
  ASSERT_TRUE(waitUntil([&] { return chat(aPrivate).has_value(); }));

  EXPECT_EQ(manager.accountID(aChannel), a.id);
  EXPECT_EQ(manager.accountID(aPrivate), a.id);
  EXPECT_EQ(manager.accountID(bChannel), b.id);
  EXPECT_EQ(manager.owner(bChannel), &made(1));
  EXPECT_EQ(manager.accountID(u"irc:unknown:#routea"_qs), std::nullopt);

  ASSERT_TRUE(watcher.waitFor(u"366"_qs));
  watcher.clear();
  EXPECT_TRUE(manager.sendText(u"from b"_qs, bChannel));
  ASSERT_TRUE(watcher.waitFor(u"PRIVMSG #routeB :from b"_qs));
  EXPECT_TRUE(
      watcher.lines().filter(u"PRIVMSG #routeB :from b"_qs).first().startsWith(u":routeB!"_qs));
  EXPECT_EQ(manager.chatError(), std::nullopt);

  manager.setChatFlag(u"pinned"_qs, true, aPrivate);
  manager.saveDraft(u"later"_qs, bChannel);
  EXPECT_TRUE(chat(aPrivate)->isPinned);
  EXPECT_FALSE(chat(aChannel)->isPinned);
  EXPECT_EQ(chat(bChannel)->draftText, u"later"_qs);

  EXPECT_EQ(manager.autoJoinChannels(aChannel), QStringList{u"#routeA"_qs});
  EXPECT_EQ(manager.autoJoinChannels(bChannel), QStringList{u"#routeB"_qs});
  EXPECT_TRUE(manager.autoJoinChannels(aPrivate).isEmpty());

  // Deleting B's channel chat leaves the channel on B's connection.
  manager.deleteChat(bChannel);
  EXPECT_FALSE(chat(bChannel).has_value());
  EXPECT_TRUE(watcher.waitFor(u"PART #routeB"_qs));
  EXPECT_TRUE(waitUntil([&] { return roomNames() == QStringList{u"#routeA"_qs}; }));
  manager.deleteChat(aPrivate);
  EXPECT_FALSE(chat(aPrivate).has_value());
  EXPECT_TRUE(chat(aChannel).has_value());

  // Requests for a chat no session holds only publish.
  QSignalSpy published(&manager, &IRCConnectionManager::changed);
  const QString nobody = u"irc:unknown:nobody"_qs;
  manager.setChatFlag(u"muted"_qs, true, nobody);
  manager.saveDraft(u"x"_qs, nobody);
  manager.deleteChat(nobody);
  EXPECT_EQ(published.count(), 3);
  EXPECT_TRUE(manager.autoJoinChannels(nobody).isEmpty());
}

TEST_F(ManagerNgircd, OpensRoomsAndCarriesTheActiveChat) {
  const Account a = local(u"OpenA"_qs, u"#openA"_qs);
  const Account b = local(u"OpenB"_qs, u"#openB"_qs);
  connectBoth(a, b);
  const QString port = QString::number(server->port());
  ASSERT_EQ(manager.rooms().size(), 2);
  const IRCRoom roomA = manager.rooms()[0];
  EXPECT_EQ(roomA.accountID, a.id);
  EXPECT_EQ(roomA.server, u"127.0.0.1:"_qs + port + u" \u00B7 OpenA"_qs);
  EXPECT_EQ(manager.rooms()[1].server, u"127.0.0.1:"_qs + port + u" \u00B7 OpenB"_qs);

  const QString opened = u"irc:"_qs + made(0).accountKey() + u":#opena"_qs;
  manager.openRoom(roomA);
  EXPECT_EQ(manager.newlyOpenedChatID(), opened);
  EXPECT_TRUE(chat(opened).has_value());

  // Opening it again announces it anew: the session's value goes to none and back.
  QList<std::optional<QString>> announced;
  QObject::connect(&made(0), &IRCSession::newlyOpenedChatIDChanged, &manager,
                   [&] { announced.append(made(0).newlyOpenedChatID()); });
  manager.openRoom(roomA);
  EXPECT_EQ(announced, (QList<std::optional<QString>>{std::nullopt, opened}));
  EXPECT_EQ(manager.newlyOpenedChatID(), opened);

  // Rooms without an account, or of an unknown one, open nothing.
  QSignalSpy published(&manager, &IRCConnectionManager::changed);
  IRCRoom stray = roomA;
  stray.accountID.reset();
  manager.openRoom(stray);
  stray.accountID = QUuid::createUuid();
  manager.openRoom(stray);
  EXPECT_EQ(published.count(), 0);

  manager.setActiveChat(opened);
  EXPECT_EQ(manager.newlyOpenedChatID(), opened);

  // A private chat that gathered unread messages and the unread mark.
  IrcTestClient watcher;
  ASSERT_TRUE(watcher.connectTo(server->port(), u"openW"_qs));
  watcher.send(u"PRIVMSG OpenB :one"_qs);
  watcher.send(u"PRIVMSG OpenB :two"_qs);
  const QString talk = chatOf(1, u"openW"_qs);
  ASSERT_TRUE(waitUntil([&] { return chat(talk) && chat(talk)->unreadCount == 2; }));
  manager.setChatFlag(u"unread"_qs, true, talk);
  // Reading without an active chat: chatError keeps its value and no session publishes.
  manager.setActiveChat(std::nullopt);
  EXPECT_EQ(manager.newlyOpenedChatID(), std::nullopt);
  QSignalSpy republishedA(&made(0), &IRCSession::chatsChanged);
  QSignalSpy republishedB(&made(1), &IRCSession::chatsChanged);
  manager.sendText(u"x"_qs, u"irc:unknown:x"_qs);
  manager.setActiveChat(std::nullopt);
  EXPECT_EQ(manager.chatError(), QString::fromLatin1(IRCConnectionManager::accountUnavailableText));
  EXPECT_EQ(republishedA.count(), 0);
  EXPECT_EQ(republishedB.count(), 0);
  EXPECT_EQ(chat(talk)->unreadCount, 2);
  EXPECT_TRUE(chat(talk)->isMarkedUnread);

  manager.setActiveChat(talk);
  EXPECT_EQ(chat(talk)->unreadCount, 0);
  EXPECT_FALSE(chat(talk)->isMarkedUnread);
  EXPECT_EQ(made(1).activeChatID(), talk);
  EXPECT_EQ(made(0).activeChatID(), talk);
  EXPECT_EQ(manager.chatError(), std::nullopt);

  // What arrives in the active chat stays read.
  watcher.send(u"PRIVMSG OpenB :three"_qs);
  ASSERT_TRUE(
      waitUntil([&] { return made(1).conversations().value(u"openw"_qs).messages.size() == 3; }));
  EXPECT_TRUE(waitUntil([&] { return chat(talk)->preview.contains(u"three"_qs); }));
  EXPECT_EQ(chat(talk)->unreadCount, 0);
}

TEST_F(ManagerNgircd, ADisconnectedAccountStaysOfflineUntilReconnected) {
  const Account a = local(u"pauseA"_qs, u"#pauseA"_qs);
  const Account b = local(u"pauseB"_qs, u"#pauseB"_qs);
  connectBoth(a, b);

  manager.disconnect(a.id);
  EXPECT_EQ(manager.state(a.id), State::offline());
  EXPECT_EQ(roomNames(), QStringList{u"#pauseB"_qs});
  EXPECT_EQ(manager.state(), State::online());

  manager.connect({a, b});
  quietly();
  EXPECT_EQ(manager.state(a.id), State::offline());

  QSignalSpy published(&manager, &IRCConnectionManager::changed);
  manager.reconnect(QUuid::createUuid());
  EXPECT_EQ(published.count(), 0);

  manager.reconnect(a.id);
  EXPECT_EQ(manager.state(a.id), State::connecting());
  EXPECT_TRUE(waitUntil([&] { return manager.state(a.id) == State::online(); }));
  EXPECT_TRUE(waitUntil([&] { return manager.rooms().size() == 2; }));
  EXPECT_EQ(sessions.size(), 2);

  manager.disconnect(a.id);
  manager.disconnect(b.id);
  EXPECT_EQ(manager.state(), State::offline());
}

// The window's own manager: its sessions keep their history in the user's preferences store.
TEST(ManagerDefaultSessions, KeepTheirHistoryInTheUsersPreferences) {
  testsupport::NgircdServer server;
  ASSERT_TRUE(server.start()) << server.error().toStdString();
  Account a;
  a.id = QUuid::createUuid();
  a.details = {u"127.0.0.1"_qs, u"plainA"_qs, u"plaina"_qs,  u"Manager test"_qs,
               u"#plain"_qs,    {},           server.port(), false};
  IRCConnectionManager manager;
  manager.connect({a});
  ASSERT_TRUE(waitUntil([&] { return manager.rooms().size() == 1; }, 10000));
  const IRCSession *session = manager.owner(manager.chats().first().id);
  ASSERT_NE(session, nullptr);
  // Written back a second after the load.
  EXPECT_TRUE(waitUntil(
      [&] {
        return Preferences::shared().contains(IRCHistoryStore::historyKey(session->accountKey()));
      },
      5000));
  manager.connect({});
}

} // namespace
