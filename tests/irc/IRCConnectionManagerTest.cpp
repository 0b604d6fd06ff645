// The connection manager over sessions that are fed server lines directly: the merged values,
// the aggregate state and the errors, without a network.
#include "irc/IRCConnectionManager.h"
#include "irc/IRCHistoryStore.h"
#include "support/TestSupport.h"

#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

// Found by argument-dependent lookup, so it lives beside the state's own namespace.
static void PrintTo(const IRCSession::State &state, std::ostream *out) {
  static const char *const names[] = {"failed", "notConfigured", "connecting", "online", "offline"};
  *out << names[int(state.kind)];
  if (state.kind == IRCSession::State::Kind::failed)
    *out << "(\"" << state.failure.toStdString() << "\")";
}

namespace {

using State = IRCSession::State;
using Account = IRCConnectionManager::Account;
using testsupport::waitUntil;

Account account(const QString &nickname, int port = 6667) {
  Account a;
  a.id = QUuid::createUuid();
  a.details.server = QStringLiteral("irc.example.net");
  a.details.port = port;
  a.details.nickname = nickname;
  a.details.username = nickname.toLower();
  a.details.realName = QStringLiteral("Manager test");
  return a;
}

// A manager whose sessions write their command lines nowhere; the test plays the server by
// handing each session its lines.
class ManagerFedLines : public ::testing::Test {
protected:
  IRCSession &made(qsizetype index) const { return *sessions.at(index); }
  static QString accountKey(const Account &a) {
    const QString text = a.details.server + u':' + QString::number(a.details.port) + u':' +
                         a.details.nickname.toLower();
    return QString::fromLatin1(text.toUtf8().toBase64());
  }
  static QString chat(const Account &a, const QString &key) {
    return u"irc:"_qs + accountKey(a) + u':' + key;
  }
  void welcome(IRCSession &session, const QString &nickname) {
    session.handleLine(u":irc.example.net 001 "_qs + nickname + u" :Welcome"_qs);
  }
  void join(IRCSession &session, const QString &nickname, const QString &channel) {
    session.handleLine(u":"_qs + nickname + u"!u@h JOIN "_qs + channel);
    session.handleLine(u":s 353 "_qs + nickname + u" = "_qs + channel + u" :@"_qs + nickname);
    session.handleLine(u":s 366 "_qs + nickname + u" "_qs + channel + u" :End"_qs);
  }
  // Runs the publishes the sessions' changes scheduled.
  // A session publishes at the end of its turn, the manager in the turn after it.
  void settle() {
    for (int turn = 0; turn < 2; ++turn)
      QCoreApplication::processEvents();
  }

  testsupport::TempPreferences preferences;
  QList<QPointer<IRCSession>> sessions;
  std::unique_ptr<IRCConnectionManager> manager = std::make_unique<IRCConnectionManager>([this] {
    auto *session =
        new IRCSession(*preferences, [](const QString &, IRCSession::CommandCompletion done) {
          done(std::nullopt);
        });
    sessions.append(session);
    return session;
  });
};

// How one account's session stands before the manager merges the states.
struct SessionState {
  enum class Step { connecting, online, offline, failed } step;
  QString failure = {};
};

struct AggregateCase {
  const char *name;
  QList<SessionState> sessions;
  State expected;
};

void PrintTo(const AggregateCase &c, std::ostream *out) {
  *out << c.name;
}

class AggregateState : public ManagerFedLines,
                       public ::testing::WithParamInterface<AggregateCase> {};

TEST_P(AggregateState, MergesTheSessionStatesInAccountOrder) {
  QList<Account> accounts;
  for (qsizetype i = 0; i < GetParam().sessions.size(); ++i)
    accounts.append(account(u"n"_qs + QString::number(i)));
  manager->connect(accounts);
  for (qsizetype i = 0; i < accounts.size(); ++i) {
    const SessionState &wanted = GetParam().sessions[i];
    IRCSession &session = made(i);
    switch (wanted.step) {
    case SessionState::Step::connecting:
      break;
    case SessionState::Step::online:
      welcome(session, accounts[i].details.nickname);
      break;
    case SessionState::Step::offline:
      manager->disconnect(accounts[i].id);
      break;
    case SessionState::Step::failed:
      session.handleLine(u"ERROR :"_qs + wanted.failure);
      break;
    }
  }
  settle();
  EXPECT_EQ(manager->state(), GetParam().expected);
}

using Step = SessionState::Step;
INSTANTIATE_TEST_SUITE_P(
    Manager, AggregateState,
    ::testing::Values(
        AggregateCase{"NoSessions", {}, State::notConfigured()},
        AggregateCase{
            "OfflineAndConnecting", {{Step::offline}, {Step::connecting}}, State::connecting()},
        AggregateCase{
            "FailedAndOnline", {{Step::failed, u"Bad"_qs}, {Step::online}}, State::online()},
        AggregateCase{"ConnectingAndOnline", {{Step::connecting}, {Step::online}}, State::online()},
        AggregateCase{"FailedThenOffline",
                      {{Step::failed, u"Closing link"_qs}, {Step::offline}},
                      State::failed(u"Closing link"_qs)},
        AggregateCase{
            "OfflineThenFailed", {{Step::offline}, {Step::failed, u"Bad"_qs}}, State::offline()},
        AggregateCase{"TwoFailed",
                      {{Step::failed, u"First"_qs}, {Step::failed, u"Second"_qs}},
                      State::failed(u"First"_qs)}),
    [](const ::testing::TestParamInfo<AggregateCase> &param) { return param.param.name; });

TEST_F(ManagerFedLines, StateOfOneAccount) {
  const Account a = account(u"one"_qs);
  manager->connect({a});
  welcome(made(0), u"one"_qs);
  EXPECT_EQ(manager->state(a.id), State::online());
  EXPECT_EQ(manager->state(std::nullopt), State::notConfigured());
  EXPECT_EQ(manager->state(QUuid::createUuid()), State::notConfigured());
}

TEST_F(ManagerFedLines, AnEmptyListDropsEverySessionAndPublishesNothing) {
  const Account a = account(u"gone1"_qs);
  const Account b = account(u"gone2"_qs);
  manager->connect({a, b});
  welcome(made(0), u"gone1"_qs);
  join(made(0), u"gone1"_qs, u"#left"_qs);
  settle();
  ASSERT_EQ(manager->rooms().size(), 1);
  ASSERT_FALSE(manager->chats().isEmpty());

  QSignalSpy published(manager.get(), &IRCConnectionManager::changed);
  const QPointer<IRCSession> first = sessions[0];
  manager->connect({});
  // Disconnected with the offline mark before it goes.
  ASSERT_TRUE(first);
  EXPECT_EQ(first->state(), State::offline());
  EXPECT_TRUE(manager->chats().isEmpty());
  EXPECT_TRUE(manager->rooms().isEmpty());
  EXPECT_EQ(manager->historyError(), std::nullopt);
  EXPECT_EQ(manager->state(), State::notConfigured());
  EXPECT_EQ(manager->owner(chat(a, u"#left"_qs)), nullptr);

  // Deleted later; what the dropped sessions announced while going publishes nothing more.
  EXPECT_TRUE(waitUntil([&] { return !sessions[0] && !sessions[1]; }));
  EXPECT_EQ(published.count(), 1);
}

TEST_F(ManagerFedLines, SessionChangesArePublishedLaterOncePerTurn) {
  const Account a = account(u"later"_qs);
  manager->connect({a});
  welcome(made(0), u"later"_qs);
  settle();
  QSignalSpy published(manager.get(), &IRCConnectionManager::changed);
  int sessionChanges = 0;
  for (const auto signal :
       {&IRCSession::stateChanged, &IRCSession::roomsChanged, &IRCSession::chatsChanged,
        &IRCSession::chatErrorChanged, &IRCSession::newlyOpenedChatIDChanged,
        &IRCSession::historyErrorChanged})
    QObject::connect(&made(0), signal, manager.get(), [&] { ++sessionChanges; });

  made(0).handleLine(u":bob!u@h PRIVMSG later :hi"_qs);
  made(0).handleLine(u":bob!u@h PRIVMSG later :again"_qs);
  // The session publishes its chats once per turn; an error it shows is told at once.
  made(0).handleLine(u":s 401 later nobody :No such nick"_qs);
  const QString bob = chat(a, u"bob"_qs);
  const auto bobChat = [&]() -> std::optional<Chat> {
    for (const Chat &c : manager->chats())
      if (c.id == bob)
        return c;
    return std::nullopt;
  };
  EXPECT_FALSE(bobChat().has_value());
  EXPECT_EQ(published.count(), 0);

  settle();
  ASSERT_TRUE(bobChat().has_value());
  EXPECT_EQ(bobChat()->unreadCount, 2);
  EXPECT_GE(sessionChanges, 2);
  EXPECT_EQ(published.count(), 1);

  // A change after that publish brings another one.
  made(0).handleLine(u":bob!u@h PRIVMSG later :more"_qs);
  settle();
  EXPECT_EQ(bobChat()->unreadCount, 3);
  EXPECT_EQ(published.count(), 2);

  // A manager that goes while publishes are pending leaves nothing behind that runs.
  made(0).handleLine(u":bob!u@h PRIVMSG later :third"_qs);
  manager.reset();
  settle();
  EXPECT_TRUE(sessions[0].isNull());
}

// The window takes the accounts' chats change by change, with one account and with several; the
// manager holds no copy of a session's list, which the session would otherwise copy whole at its
// next change. When accounts come or go, no changes are told: the lists are taken whole.
TEST_F(ManagerFedLines, AccountsChatsAreToldChangeByChangeAndNotHeld) {
  const Account a = account(u"solo"_qs);
  manager->connect({a});
  welcome(made(0), u"solo"_qs);
  settle();
  // The ids told changed since a revision, in any order; none when not told.
  const auto changedSince = [this](quint64 revision) -> std::optional<QSet<QString>> {
    const std::optional<QStringList> changed = manager->chatsChangedSince(revision);
    if (!changed)
      return std::nullopt;
    return QSet<QString>(changed->cbegin(), changed->cend());
  };
  const quint64 seen = manager->chatsRevision();
  made(0).handleLine(u":bob!u@h PRIVMSG solo :hi"_qs);
  made(0).handleLine(u":carol!u@h PRIVMSG solo :hi"_qs);
  made(0).handleLine(u":bob!u@h PRIVMSG solo :again"_qs);
  settle();
  EXPECT_EQ(changedSince(seen), (QSet<QString>{chat(a, u"bob"_qs), chat(a, u"carol"_qs)}));
  ASSERT_NE(manager->chat(chat(a, u"bob"_qs)), nullptr);
  EXPECT_EQ(manager->chat(chat(a, u"bob"_qs))->unreadCount, 2);
  EXPECT_EQ(manager->chatsChangedSince(manager->chatsRevision()), QStringList());
  EXPECT_TRUE(made(0).publishedChats().isDetached());

  // Another account: its chats come with no changes told.
  const quint64 single = manager->chatsRevision();
  const Account second = account(u"second"_qs);
  manager->connect({a, second});
  welcome(made(1), u"second"_qs);
  settle();
  EXPECT_FALSE(manager->chatsChangedSince(single));
  EXPECT_NE(manager->chatsRevision(), single);

  // Two accounts: the changes of both are told, and of either alone.
  const quint64 both = manager->chatsRevision();
  made(1).handleLine(u":dave!u@h PRIVMSG second :hi"_qs);
  settle();
  const quint64 afterSecond = manager->chatsRevision();
  EXPECT_EQ(manager->chatsChangedSince(both), QStringList{chat(second, u"dave"_qs)});
  made(0).handleLine(u":bob!u@h PRIVMSG solo :third"_qs);
  settle();
  EXPECT_EQ(changedSince(both), (QSet<QString>{chat(a, u"bob"_qs), chat(second, u"dave"_qs)}));
  EXPECT_EQ(manager->chatsChangedSince(afterSecond), QStringList{chat(a, u"bob"_qs)});
  EXPECT_EQ(manager->chat(chat(a, u"bob"_qs))->unreadCount, 3);
  EXPECT_EQ(manager->chats(), made(0).publishedChats() + made(1).publishedChats());
  EXPECT_TRUE(made(0).publishedChats().isDetached());
  EXPECT_TRUE(made(1).publishedChats().isDetached());

  // An account goes: its chats leave with no changes told.
  const quint64 two = manager->chatsRevision();
  manager->connect({second});
  settle();
  EXPECT_FALSE(manager->chatsChangedSince(two));
}

TEST_F(ManagerFedLines, RoomsCarryTheirAccountAndServerText) {
  const Account a = account(u"Nick"_qs, 6697);
  manager->connect({a});
  welcome(made(0), u"Nick"_qs);
  join(made(0), u"Nick"_qs, u"#Room"_qs);
  settle();
  ASSERT_EQ(manager->rooms().size(), 1);
  const IRCRoom room = manager->rooms().first();
  EXPECT_EQ(room.name, u"#Room"_qs);
  EXPECT_EQ(room.accountID, a.id);
  EXPECT_EQ(room.server, u"irc.example.net:6697 \u00B7 Nick"_qs);
  EXPECT_EQ(room.members.size(), 1);
  // The session's own rooms stay unstamped.
  EXPECT_EQ(made(0).rooms().first().accountID, std::nullopt);
}

TEST_F(ManagerFedLines, HistoryErrorIsTheFirstInAccountOrder) {
  const Account a = account(u"clean"_qs);
  const Account b = account(u"broken"_qs);
  const QString broken = IRCHistoryStore::historyKey(accountKey(b));
  preferences->setBytes(broken, "not a history");
  preferences->setBytes(broken + u".backup"_qs, "nor this");

  manager->connect({a, b});
  EXPECT_EQ(manager->historyError(), QString::fromLatin1(IRCHistoryStore::loadFailedText));
  EXPECT_EQ(made(0).historyError(), std::nullopt);

  manager->connect({a});
  EXPECT_EQ(manager->historyError(), std::nullopt);
}

TEST_F(ManagerFedLines, ChatErrorFollowsTheActiveChat) {
  const Account a = account(u"calm"_qs);
  const Account b = account(u"loud"_qs);
  manager->connect({a, b});
  welcome(made(0), u"calm"_qs);
  welcome(made(1), u"loud"_qs);
  join(made(0), u"calm"_qs, u"#a"_qs);
  join(made(1), u"loud"_qs, u"#b"_qs);
  made(1).handleLine(u":s 404 loud #b :Cannot send to channel"_qs);
  settle();
  ASSERT_TRUE(made(1).chatError().has_value());

  manager->setActiveChat(chat(b, u"#b"_qs));
  EXPECT_EQ(manager->chatError(), made(1).chatError());
  manager->setActiveChat(chat(a, u"#a"_qs));
  EXPECT_EQ(manager->chatError(), std::nullopt);
  manager->setActiveChat(chat(b, u"#b"_qs));
  const std::optional<QString> loud = manager->chatError();

  // Without an active chat the last error stays, also through later publishes.
  manager->setActiveChat(std::nullopt);
  manager->publish();
  EXPECT_EQ(manager->chatError(), loud);

  // A refused send leaves the session's reason; a chat no session holds has none.
  manager->setActiveChat(chat(a, u"#a"_qs));
  made(0).handleLine(u":op!u@h KICK #a calm :out"_qs);
  EXPECT_FALSE(manager->sendText(u"hello"_qs, chat(a, u"#a"_qs)));
  EXPECT_EQ(manager->chatError(), QString::fromLatin1(IRCSession::notJoinedText));
  EXPECT_FALSE(manager->sendText(u"hello"_qs, chat(a, u"nobody"_qs)));
  EXPECT_EQ(manager->chatError(),
            QString::fromLatin1(IRCConnectionManager::accountUnavailableText));
}

} // namespace
