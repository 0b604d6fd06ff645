#include "IRCSessionTestFixture.h"
#include "core/StartupHold.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

namespace {

using irctest::account;

// The history is written at the end of a turn after a quiet moment, at most once a second
// while lines keep coming, and at once where what comes next depends on what is stored.
struct SessionSaving : irctest::SinkSession {
  QString historyKey() const { return IRCHistoryStore::historyKey(session->accountKey()); }
  // How many times the history under `key` was written since the spy began.
  static qsizetype writes(const QSignalSpy &spy, const QString &key) {
    qsizetype count = 0;
    for (const QList<QVariant> &call : spy)
      count += call.first().toString() == key ? 1 : 0;
    return count;
  }
  QStringList storedTexts(const QString &key, const QString &conversation) const {
    QStringList texts;
    const auto stored = IRCHistoryStore::decode(preferences.preferences->bytesValue(key), nullptr);
    if (stored)
      for (const auto &message : stored->value(conversation).messages)
        texts.append(message.text.toString());
    return texts;
  }
};

TEST_F(SessionSaving, ABurstIsWrittenOncePerSecondAndALineAfterAQuietMomentAtOnce) {
  goOnline(account(u"#tea"_qs));
  join(u"#tea"_qs, u"me ann"_qs);
  endBurst();
  QSignalSpy spy(preferences.preferences.get(), &Preferences::changed);

  // A burst: lines over many turns, within the second of that write.
  for (int turn = 0; turn < 20; ++turn) {
    QByteArray chunk;
    for (int i = 0; i < 10; ++i)
      chunk += ":ann!a@h PRIVMSG #tea :line " + QByteArray::number(turn * 10 + i) + "\r\n";
    session->consume(chunk);
    session->handleLine(u":ann!a@h PRIVMSG me :word "_qs + QString::number(turn));
    EXPECT_EQ(chat(u"#tea"_qs)->preview, u"line "_qs + QString::number(turn * 10 + 9));
    endTurn();
  }
  // The chats are current at once; the history waits for the second to end, and takes
  // everything in one write.
  EXPECT_EQ(writes(spy, historyKey()), 0);
  ASSERT_TRUE(testsupport::waitUntil([&] { return writes(spy, historyKey()) == 1; }));
  EXPECT_EQ(storedTexts(historyKey(), u"#tea"_qs).size(), 200);
  ASSERT_EQ(storedTexts(historyKey(), u"ann"_qs).size(), 20);
  EXPECT_EQ(storedTexts(historyKey(), u"ann"_qs).last(), u"word 19"_qs);

  // Nothing new: nothing written.
  EXPECT_FALSE(testsupport::waitUntil([&] { return writes(spy, historyKey()) > 1; }, 1500));
  // After that quiet moment, the next line is written at the end of its turn.
  session->handleLine(u":ann!a@h PRIVMSG #tea :after a pause"_qs);
  endTurn();
  EXPECT_EQ(writes(spy, historyKey()), 2);
  EXPECT_EQ(storedTexts(historyKey(), u"#tea"_qs).last(), u"after a pause"_qs);
}

struct OrderCase {
  const char *name;
  std::function<void(SessionSaving &)> action;
};

void PrintTo(const OrderCase &c, std::ostream *os) {
  *os << c.name;
}

class SessionSavingAtOnce : public SessionSaving,
                            public ::testing::WithParamInterface<OrderCase> {};

// A line handled in this turn is on disk as soon as the action returns, before the turn ends.
TEST_P(SessionSavingAtOnce, WhereOrderMatters) {
  goOnline(account(u"#tea"_qs));
  join(u"#tea"_qs);
  session->handleLine(u":bob!b@h PRIVMSG me :kept"_qs);
  session->handleLine(u":carl!c@h PRIVMSG me :soon deleted"_qs);
  endTurn();
  const QString key = historyKey();
  session->handleLine(u":ann!a@h PRIVMSG #tea :just now"_qs);
  ASSERT_FALSE(storedTexts(key, u"#tea"_qs).contains(u"just now"_qs));

  GetParam().action(*this);
  EXPECT_EQ(storedTexts(key, u"#tea"_qs), QStringList{u"just now"_qs});
  EXPECT_EQ(storedTexts(key, u"bob"_qs), QStringList{u"kept"_qs});
}

INSTANTIATE_TEST_SUITE_P(
    Actions, SessionSavingAtOnce,
    ::testing::Values(
        OrderCase{"DeletingAnotherChat",
                  [](SessionSaving &fixture) {
                    fixture.session->deleteChat(fixture.chatID(u"carl"_qs));
                  }},
        OrderCase{"Disconnecting",
                  [](SessionSaving &fixture) { fixture.session->disconnect(true); }},
        OrderCase{
            "Failing",
            [](SessionSaving &fixture) { fixture.session->handleLine(u"ERROR :Closing link"_qs); }},
        OrderCase{"ConnectingToAnotherAccount",
                  [](SessionSaving &fixture) {
                    IRCSession::Account other = account();
                    other.nickname = u"other"_qs;
                    fixture.session->connect(other);
                  }},
        OrderCase{"RemovingTheAccount",
                  [](SessionSaving &fixture) { fixture.session->connect(std::nullopt); }},
        OrderCase{"DestroyingTheSession", [](SessionSaving &fixture) { fixture.session.reset(); }}),
    irctest::CaseName());

// The deleted chat's conversation is gone from the disk with the deletion.
// The file is written after the turn; when it cannot be, the session says so, and the file
// keeps the history before.
// A backlog the server sends at connect comes while the write-back of the loaded history is
// held, and the loaded history is encoded a slice at a time meanwhile: after a restart every
// message is there, the loaded ones and the backlog's. Also when the app's start is still held
// (StartupHold) as the session quits: neither the slices nor the write-back have run then.
class SessionSavingBacklog : public SessionSaving, public ::testing::WithParamInterface<bool> {
protected:
  void TearDown() override { StartupHold::shared().end(); }
};

TEST_P(SessionSavingBacklog, ABacklogAtConnectIsAllThereAfterARestart) {
  if (GetParam())
    StartupHold::shared().begin(std::chrono::hours(1));
  goOnline(account(QStringLiteral("#tea")));
  const QString accountKey = session->accountKey();
  session.reset();
  IRCConversations stored;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (const QString &channel : {QStringLiteral("#tea"), QStringLiteral("#coffee")}) {
    IRCConversation conversation{channel, {}, {}, 0, false, false, false, false, now};
    for (int m = 0; m < 2 * IRCHistoryEncoder::sliceMessages + 7; ++m)
      conversation.messages.append({QStringLiteral("ID-%1-%2").arg(channel).arg(m),
                                    QStringLiteral("ann"), QStringLiteral("stored %1").arg(m),
                                    now.addSecs(m - 10'000), false, MessageDeliveryState::none});
    stored.insert(channel, conversation);
  }
  ASSERT_FALSE(IRCHistoryStore(*preferences, accountKey).save(stored));

  session = makeSession();
  goOnline(account(QStringLiteral("#tea")));
  ASSERT_EQ(session->conversations().size(), 2);
  join(QStringLiteral("#tea"), QStringLiteral("me ann"));
  for (int turn = 0; turn < 20; ++turn) {
    QByteArray lines;
    for (int i = 0; i < 50; ++i)
      lines += QStringLiteral(":stranger%1!u@h PRIVMSG me :backlog %1\r\n"
                              ":ann!a@h PRIVMSG #tea :turn %2 line %1\r\n")
                   .arg(turn * 50 + i)
                   .arg(turn)
                   .toUtf8();
    session->consume(lines);
    QCoreApplication::processEvents();
  }
  const IRCConversations handled = session->conversations();
  ASSERT_EQ(handled.size(), 2 + 1000);
  ASSERT_EQ(handled.value(QStringLiteral("#tea")).messages.size(),
            2 * IRCHistoryEncoder::sliceMessages + 7 + 1000);
  session.reset(); // saves what is due, as quitting does

  const std::unique_ptr<Preferences> restarted = preferences.reopen();
  const IRCHistoryStore::LoadResult read = IRCHistoryStore(*restarted, accountKey).load();
  ASSERT_FALSE(read.error);
  ASSERT_EQ(read.conversations.size(), handled.size());
  for (auto it = handled.cbegin(); it != handled.cend(); ++it) {
    const IRCConversation back = read.conversations.value(it.key());
    ASSERT_EQ(back.messages.size(), it->messages.size()) << it.key().toStdString();
    for (qsizetype m = 0; m < back.messages.size(); ++m)
      ASSERT_EQ(back.messages[m].text, it->messages[m].text) << it.key().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Starts, SessionSavingBacklog, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &instance) {
                           return std::string(instance.param ? "StartHeld" : "StartOver");
                         });

TEST_F(SessionSaving, AHistoryFileThatCannotBeWrittenIsReported) {
  goOnline(account(u"#tea"_qs));
  join(u"#tea"_qs, u"me ann"_qs);
  endBurst();
  preferences->waitForWrites();
  const QString file =
      preferences->dataFolder() + u'/' + *PreferenceDataFiles::fileNameForKey(historyKey());
  ASSERT_TRUE(QFile::remove(file) && QDir().mkpath(file + u"/occupied"_qs));

  session->handleLine(u":ann!a@h PRIVMSG #tea :not on the disk"_qs);
  endBurst();
  preferences->waitForWrites();
  endTurn();
  ASSERT_TRUE(session->chatError());
  EXPECT_TRUE(session->chatError()->startsWith(QLatin1String(IRCHistoryStore::saveFailedPrefix)));
  EXPECT_TRUE(session->chatError()->contains(historyKey()));
  EXPECT_EQ(preferences.reopen()->contains(historyKey()), false);
}

TEST_F(SessionSaving, ADeletedChatLeavesTheStoredHistoryAtOnce) {
  goOnline(account(u"#tea"_qs));
  join(u"#tea"_qs);
  session->handleLine(u":ann!a@h PRIVMSG #tea :hello"_qs);
  endTurn();
  session->deleteChat(chatID(u"#tea"_qs));
  const auto stored = IRCHistoryStore::decode(preferences->bytesValue(historyKey()), nullptr);
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->contains(u"#tea"_qs));
}

// A sent message is stored as "sending" in its turn, and its delivery state changes in place
// once the server took it (or not), after other lines came: the stored history follows, in a
// small channel and in one large enough to be encoded in batches.
TEST_F(SessionSaving, ADeliveryStateChangedAfterItWasStoredIsStoredToo) {
  for (const int before : {2, 400}) {
    SCOPED_TRACE(before);
    session = makeSession();
    const QString channel = u"#tea"_qs + QString::number(before);
    goOnline(account(channel));
    join(channel);
    for (int n = 0; n < before; ++n)
      session->handleLine(u":ann!a@h PRIVMSG "_qs + channel + u" :line "_qs + QString::number(n));
    endTurn();
    holdCompletions = true;
    held.clear();
    ASSERT_TRUE(session->sendText(u"taken"_qs, chatID(channel)));
    ASSERT_TRUE(session->sendText(u"refused"_qs, chatID(channel)));
    endBurst();
    session->handleLine(u":ann!a@h PRIVMSG "_qs + channel + u" :after them"_qs);
    endTurn();
    ASSERT_EQ(held.size(), 2);
    held[0](std::nullopt);
    held[1](u"Broken pipe"_qs);
    endTurn();
    endBurst();
    const auto stored = IRCHistoryStore::decode(preferences->bytesValue(historyKey()), nullptr);
    ASSERT_TRUE(stored);
    const QList<IRCStoredMessage> messages = stored->value(IRCNames::folded(channel)).messages;
    ASSERT_EQ(messages.size(), before + 3);
    EXPECT_EQ(messages[before].delivery, MessageDeliveryState::sent);
    EXPECT_EQ(messages[before + 1].delivery, MessageDeliveryState::failed);
    EXPECT_EQ(messages[before + 2].text.toString(), u"after them"_qs);
  }
}

// Runs one disabled test of this program in a process of its own, with the variable set to
// the value.
::testing::AssertionResult runChild(const QString &test, const char *variable,
                                    const QString &value) {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(variable), value);
  child.setProcessEnvironment(environment);
  child.start(QCoreApplication::applicationFilePath(),
              {u"--gtest_also_run_disabled_tests"_qs, u"--gtest_filter="_qs + test});
  if (!child.waitForFinished(30000))
    return ::testing::AssertionFailure() << test.toStdString() << " did not finish";
  if (child.exitCode() != 0)
    return ::testing::AssertionFailure() << child.readAllStandardOutput().toStdString();
  return ::testing::AssertionSuccess();
}

// The work of a child process: done in the first event-loop turn by a session whose commands
// all succeed at once, and the application quits in that same turn. The process ends without
// running any destructor, so only what quitting saved can reach the disk.
[[noreturn]] void runChildSession(const QString &path,
                                  const std::function<void(IRCSession &)> &work) {
  auto *session = new IRCSession(*new Preferences(path),
                                 [](const QString &, IRCSession::CommandCompletion done) {
                                   if (done)
                                     done(std::nullopt);
                                 });
  QTimer::singleShot(0, [session, &work] {
    work(*session);
    QCoreApplication::quit();
  });
  QCoreApplication::exec();
  std::_Exit(0);
}

// The account key and the history key of the test account.
QString childAccountKey() {
  return QString::fromLatin1(QByteArray("irc.example.net:6667:me").toBase64());
}
QString childHistoryKey() {
  return IRCHistoryStore::historyKey(childAccountKey());
}

// The history the test account stored in the preferences at the path.
std::optional<IRCConversations> storedHistory(const QString &path) {
  Preferences restarted(path);
  return IRCHistoryStore::decode(restarted.bytesValue(childHistoryKey()), nullptr);
}

constexpr auto quitChildVariable = "QUORVEX_IRC_QUIT_CHILD";

// The second process of the test below, run by it alone: lines arrive and the application
// quits in the same event-loop turn.
TEST(SessionSavingAtQuit, DISABLED_ChildQuitsInTheTurnOfItsLines) {
  const QString path = qEnvironmentVariable(quitChildVariable);
  ASSERT_FALSE(path.isEmpty());
  runChildSession(path, [](IRCSession &session) {
    session.connect(account(u"#tea"_qs));
    QCoreApplication::processEvents(); // the connect's own save is done; the lines' is due
    session.consume(":s 001 me :Welcome\r\n:me!u@h JOIN #tea\r\n"
                    ":ann!a@h PRIVMSG #tea :said just before quitting\r\n");
  });
}

TEST(SessionSavingAtQuit, WhatWasHandledBeforeQuittingIsThereAfterARestart) {
  QTemporaryDir dir;
  const QString path = dir.filePath(u"prefs.conf"_qs);
  ASSERT_TRUE(runChild(u"SessionSavingAtQuit.DISABLED_ChildQuitsInTheTurnOfItsLines"_qs,
                       quitChildVariable, path));

  const auto stored = storedHistory(path);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->value(u"#tea"_qs).messages.size(), 1);
  EXPECT_EQ(stored->value(u"#tea"_qs).messages.first().text, u"said just before quitting"_qs);
}

constexpr auto sentChildVariable = "QUORVEX_IRC_SENT_CHILD";

// The second process of the test below: a message sent and saved as "sending"; the server
// takes it, and then the variable's order ("order|path") runs. The process ends without
// quitting for the first two, after quitting for the last; no destructor runs but the one the
// order asks for.
TEST(SessionSavingASentMessageChild, DISABLED_SendsAndSaves) {
  const QStringList variable = qEnvironmentVariable(sentChildVariable).split(u'|');
  ASSERT_EQ(variable.size(), 2);
  const QString order = variable[0];
  auto *preferences = new Preferences(variable[1]);
  QList<IRCSession::CommandCompletion> held;
  auto *session = new IRCSession(*preferences,
                                 [&held](const QString &line, IRCSession::CommandCompletion done) {
                                   if (line.startsWith(u"PRIVMSG"_qs))
                                     held.append(done);
                                 });
  QTimer::singleShot(0, [&] {
    session->connect(account(u"#tea"_qs));
    session->consume(":s 001 me :Welcome\r\n:me!u@h JOIN #tea\r\n");
    QCoreApplication::processEvents();
    if (!session->sendText(u"see you after the restart"_qs, session->chatID(u"#tea"_qs)))
      std::_Exit(2);
    QCoreApplication::processEvents();
    session->saveHistory(); // on the disk as "sending"
    if (held.size() != 1)
      std::_Exit(3);
    held.first()(std::nullopt);
    if (order == u"SaveAtOnce"_qs) {
      session->saveHistory();
    } else if (order == u"DestroyTheSession"_qs) {
      delete session;
    } else {
      session->saveHistory();
      QCoreApplication::processEvents();
      QCoreApplication::quit();
      return;
    }
    preferences->waitForWrites();
    std::_Exit(0);
  });
  QCoreApplication::exec();
  std::_Exit(0);
}

struct SaveOrder {
  const char *name;
};

void PrintTo(const SaveOrder &order, std::ostream *os) {
  *os << order.name;
}

class SessionSavingASentMessage : public ::testing::TestWithParam<SaveOrder> {};

// However the save that follows the server's answer comes (at once, from the session's end, or
// before the turn ends and the application quits), the message is "sent" after a restart.
TEST_P(SessionSavingASentMessage, IsSentAfterARestart) {
  QTemporaryDir dir;
  const QString path = dir.filePath(u"prefs.conf"_qs);
  ASSERT_TRUE(runChild(u"SessionSavingASentMessageChild.DISABLED_SendsAndSaves"_qs,
                       sentChildVariable, QString::fromLatin1(GetParam().name) + u'|' + path));

  Preferences restarted(path);
  const IRCHistoryStore::LoadResult read = IRCHistoryStore(restarted, childAccountKey()).load();
  ASSERT_FALSE(read.error);
  const QList<IRCStoredMessage> messages = read.conversations.value(u"#tea"_qs).messages;
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages.first().text, u"see you after the restart"_qs);
  EXPECT_EQ(deliveryStateText(messages.first().delivery), u"sent"_qs);
}

INSTANTIATE_TEST_SUITE_P(Orders, SessionSavingASentMessage,
                         ::testing::Values(SaveOrder{"SaveAtOnce"}, SaveOrder{"DestroyTheSession"},
                                           SaveOrder{"SaveEndTheTurnQuit"}),
                         irctest::CaseName());

constexpr auto caseMappingChildVariable = "QUORVEX_IRC_CASEMAPPING_CHILD";

// The second process of the test below, run by it once per server: "[m]" writes on a server
// that announces no rule (RFC 1459), then "[m]" and "{m}" on one that announces ASCII. The
// variable holds the rule, "|" and the preferences' path.
TEST(SessionCaseMappingAcrossRestarts, DISABLED_ChildHearsSquareAndCurly) {
  const QStringList variable = qEnvironmentVariable(caseMappingChildVariable).split(u'|');
  ASSERT_EQ(variable.size(), 2);
  const bool ascii = variable[0] == u"ascii"_qs;
  runChildSession(variable[1], [ascii, rule = variable[0]](IRCSession &session) {
    session.connect(account());
    QByteArray lines = ":s 001 me :Welcome\r\n";
    if (ascii)
      lines += ":s 005 me CASEMAPPING=ascii :are supported by this server\r\n";
    lines += ":[m]!a@h PRIVMSG me :square under " + rule.toLatin1() + "\r\n";
    if (ascii)
      lines += ":{m}!a@h PRIVMSG me :curly under ascii\r\n";
    session.consume(lines);
  });
}

// A conversation stored under RFC 1459 folding keeps its key and its person when the server
// folds by ASCII; the other person gets a conversation of their own, and both are found again
// after a restart, each reply going to its own person.
TEST(SessionCaseMappingAcrossRestarts, AStoredConversationStaysWithItsPerson) {
  QTemporaryDir dir;
  const QString path = dir.filePath(u"prefs.conf"_qs);
  for (const QString &rule : {u"rfc1459"_qs, u"ascii"_qs})
    ASSERT_TRUE(runChild(u"SessionCaseMappingAcrossRestarts.DISABLED_ChildHearsSquareAndCurly"_qs,
                         caseMappingChildVariable, rule + u'|' + path));

  const auto stored = storedHistory(path);
  ASSERT_TRUE(stored);
  EXPECT_EQ(QStringList(stored->keyBegin(), stored->keyEnd()).size(), 2);
  const auto texts = [](const IRCConversation &conversation) {
    QStringList result;
    for (const auto &m : conversation.messages)
      result.append(m.text.toString());
    return result;
  };
  EXPECT_EQ(stored->value(u"{m}"_qs).channel, u"[m]"_qs);
  EXPECT_EQ(texts(stored->value(u"{m}"_qs)),
            (QStringList{u"square under rfc1459"_qs, u"square under ascii"_qs}));
  EXPECT_EQ(stored->value(u"{m} ascii"_qs).channel, u"{m}"_qs);
  EXPECT_EQ(texts(stored->value(u"{m} ascii"_qs)), (QStringList{u"curly under ascii"_qs}));

  Preferences restarted(path);
  QStringList sent;
  IRCSession session(restarted, [&](const QString &line, IRCSession::CommandCompletion done) {
    sent.append(line);
    done(std::nullopt);
  });
  session.connect(account());
  session.handleLine(u":s 001 me :Welcome"_qs);
  session.handleLine(u":s 005 me CASEMAPPING=ascii :are supported by this server"_qs);
  sent.clear();
  ASSERT_EQ(session.conversationKey(u"{M}"_qs), u"{m} ascii"_qs);
  ASSERT_EQ(session.conversationKey(u"[m]"_qs), u"{m}"_qs);
  ASSERT_TRUE(session.sendText(u"to curly"_qs, session.chatID(u"{m} ascii"_qs)));
  ASSERT_TRUE(session.sendText(u"to square"_qs, session.chatID(u"{m}"_qs)));
  EXPECT_EQ(sent, (QStringList{u"PRIVMSG {m} :to curly"_qs, u"PRIVMSG [m] :to square"_qs}));
  // The stored conversation's chat keeps the id it was published under.
  EXPECT_EQ(session.chatID(u"{m}"_qs),
            QLatin1String(ChatIds::ircPrefix) + session.accountKey() + u":{m}"_qs);
}

constexpr auto burstChildVariable = "QUORVEX_IRC_BURST_CHILD";
constexpr int burstTurns = 150;
constexpr int linesPerTurn = 10;

QStringList storedTexts(const Preferences &preferences, const QString &key) {
  QStringList texts;
  const auto stored = IRCHistoryStore::decode(preferences.bytesValue(key), nullptr);
  if (stored)
    for (const IRCStoredMessage &message : stored->value(u"#tea"_qs).messages)
      texts.append(message.text.toString());
  return texts;
}

// The second process of the test below: a burst of lines over turns ten milliseconds apart
// (the history saved as it goes), then, with "quit" as the file name's suffix, the application
// quits; otherwise the process ends once the files saved so far are written, without quitting.
// No destructor runs either way.
TEST(SessionSavingAtQuit, DISABLED_ChildInABurst) {
  const QString path = qEnvironmentVariable(burstChildVariable);
  ASSERT_FALSE(path.isEmpty());
  const bool quits = path.endsWith(u"quit"_qs);
  auto *preferences = new Preferences(path);
  auto *session =
      new IRCSession(*preferences, [](const QString &, IRCSession::CommandCompletion done) {
        if (done)
          done(std::nullopt);
      });
  session->connect(account(u"#tea"_qs));
  session->consume(":s 001 me :Welcome\r\n:me!u@h JOIN #tea\r\n");
  auto *turns = new QTimer;
  int turn = 0;
  QObject::connect(turns, &QTimer::timeout, [&] {
    QByteArray chunk;
    for (int i = 0; i < linesPerTurn; ++i)
      chunk +=
          ":ann!a@h PRIVMSG #tea :line " + QByteArray::number(turn * linesPerTurn + i) + "\r\n";
    session->consume(chunk);
    if (++turn < burstTurns)
      return;
    turns->stop();
    if (quits) {
      QCoreApplication::quit();
      return;
    }
    preferences->waitForWrites();
    std::_Exit(0);
  });
  turns->start(10);
  QCoreApplication::exec();
  std::_Exit(0);
}

struct BurstCase {
  const char *name;
  bool quits;
};

void PrintTo(const BurstCase &c, std::ostream *os) {
  *os << c.name;
}

class SessionSavingInABurst : public ::testing::TestWithParam<BurstCase> {};

// What a burst saved is whole after a restart: its history decodes and holds the lines in
// order from the first, all of them once the application quit; its backup holds an earlier
// history, never a later one.
TEST_P(SessionSavingInABurst, TheStoredHistoryIsWholeAfterARestart) {
  QTemporaryDir dir;
  const QString path = dir.filePath(GetParam().quits ? u"prefs-quit"_qs : u"prefs-stop"_qs);
  ASSERT_TRUE(runChild(u"SessionSavingAtQuit.DISABLED_ChildInABurst"_qs, burstChildVariable, path));
  const Preferences restarted(path);
  const QStringList texts = storedTexts(restarted, childHistoryKey());
  const QStringList backup =
      storedTexts(restarted, childHistoryKey() + QLatin1String(PreservedHistory::backupSuffix));
  ASSERT_FALSE(texts.isEmpty());
  for (qsizetype i = 0; i < texts.size(); ++i)
    ASSERT_EQ(texts[i], u"line "_qs + QString::number(i));
  if (GetParam().quits)
    EXPECT_EQ(texts.size(), burstTurns * linesPerTurn);
  else
    EXPECT_LT(texts.size(), burstTurns * linesPerTurn) << "nothing saved since the last pace";
  EXPECT_LT(backup.size(), texts.size());
  EXPECT_EQ(backup, texts.mid(0, backup.size()));
}

INSTANTIATE_TEST_SUITE_P(Ends, SessionSavingInABurst,
                         ::testing::Values(BurstCase{"Quitting", true},
                                           BurstCase{"StoppingWithoutQuitting", false}),
                         irctest::CaseName());

} // namespace
