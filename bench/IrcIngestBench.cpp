// How fast received IRC traffic is taken in: a bare CR LF split of the bytes (the ceiling),
// framing and parsing into IRCLine, and the whole handling path of a session whose
// conversations already hold a stored history: a burst of lines handled in one go, single
// lines arriving one per event-loop turn (each followed by its history save), and a long
// member listing; and, from the connect on, a flood of private messages from as many different
// senders and a channel burst, each sent by a loopback server right behind its welcome (as a
// backlog waiting at connect comes, inside the second the loaded history's write-back is
// held), with the longest event-loop turn through the history save that follows (the connect's
// own turn, which decodes the stored history here and on a thread of its own in the
// application, counted apart), one ordinary line afterwards, and how much the process grows;
// the turn of the first history save after the flood of 10,000 senders (the loaded history's
// write-back, carrying every new conversation) and of a paced one, as each new sender adds a
// conversation; and a connect with nothing arriving.
//
// Goals: a burst of at least 36,000 lines/s with 3,000 stored messages per conversation; at
// most 5 ms of main-thread time per single line with 30,000 stored messages in all; a
// 2,000-member listing in under 50 ms; floods of 1,000 and 10,000 messages from as many
// senders and the channel burst into 30,000 stored messages, and the quiet connect, with no
// turn over 50 ms, after which a single line costs at most 5 ms; the first save after the flood
// and a paced save among 10,000 conversations each within a frame (16 ms); 20,000 flood
// messages/s or more.
#include "irc/IRCConnectionManager.h"
#include "irc/IRCLine.h"
#include "irc/IRCLineBuffer.h"
#include "irc/IRCSession.h"
#include "platform/Preferences.h"
#include "support/IrcLoopback.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

using benchirc::channelCount;
using benchirc::channelName;
using benchirc::floodLines;
using benchirc::LoopbackServer;
using benchirc::runUntil;

constexpr int burstLines = 10000;
constexpr int listedMembers = 2000;
constexpr qsizetype chunkSize = 65536;
constexpr int floodSenders = 10000;
constexpr int floodStoredPerConversation = 3000;

QByteArray sentence(QRandomGenerator &random) {
  static const char *words[] = {"the",  "server", "is",   "back", "anyone", "seen",  "that",
                                "link", "works",  "fine", "now",  "thanks", "build", "green"};
  QByteArray text;
  const int length = 3 + int(random.bounded(12));
  for (int i = 0; i < length; ++i) {
    if (i)
      text += ' ';
    text += words[random.bounded(int(std::size(words)))];
  }
  return text;
}

QByteArray nick(QRandomGenerator &random) {
  return "user" + QByteArray::number(random.bounded(200));
}

// A realistic mix: mostly channel chat, some notices, joins and parts, names replies, a few
// lines with message tags and the occasional PING.
QByteArray trafficLines(int count, quint32 seed) {
  QRandomGenerator random(seed);
  QByteArray out;
  for (int i = 0; i < count; ++i) {
    const QByteArray channel = channelName(int(random.bounded(channelCount))).toUtf8();
    const int kind = int(random.bounded(100));
    QByteArray line;
    if (kind < 70) {
      line = ':' + nick(random) + "!u@host.example PRIVMSG " + channel + " :" + sentence(random);
    } else if (kind < 78) {
      line = ':' + nick(random) + "!u@host.example NOTICE " + channel + " :" + sentence(random);
    } else if (kind < 84) {
      line = ':' + nick(random) + "!u@host.example JOIN " + channel;
    } else if (kind < 90) {
      line = ':' + nick(random) + "!u@host.example PART " + channel + " :bye";
    } else if (kind < 96) {
      line = ":irc.example.net 353 me = " + channel + " :";
      for (int n = 0; n < 40; ++n)
        line += (n % 7 == 0 ? "@" : n % 5 == 0 ? "+" : "") + nick(random) + ' ';
    } else if (kind < 99) {
      line = "@time=2024-05-01T12:00:00.000Z;msgid=abc" + QByteArray::number(i) + " :" +
             nick(random) + "!u@host.example PRIVMSG " + channel + " :" + sentence(random);
    } else {
      line = "PING :irc.example.net";
    }
    out += line + "\r\n";
  }
  return out;
}

// A names listing the way a server cuts it: lines of at most 512 bytes, then its end.
QByteArray namesListing(const QByteArray &channel, int members) {
  static const char *prefixes[] = {"~", "&", "@", "%", "+", "", "", "", "", ""};
  QByteArray out;
  const QByteArray head = ":irc.example.net 353 me = " + channel + " :";
  QByteArray line = head;
  for (int n = 0; n < members; ++n) {
    const QByteArray entry =
        QByteArray(prefixes[n % std::size(prefixes)]) + "member" + QByteArray::number(n);
    if (line.size() + entry.size() + 3 > 512) {
      out += line + "\r\n";
      line = head;
    }
    if (line.size() > head.size())
      line += ' ';
    line += entry;
  }
  out += line + "\r\n";
  out += ":irc.example.net 366 me " + channel + " :End of /NAMES list.\r\n";
  return out;
}

// Handles every event the work so far has queued: the session's deferred history save, and
// the preferences file written after it.
void settle() {
  for (int round = 0; round < 3; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

IRCSession::CommandSender answeringSender() {
  return [](const QString &, IRCSession::CommandCompletion done) {
    if (done)
      done(std::nullopt);
  };
}

// An online session joined to ten channels whose conversations hold `storedPerConversation`
// messages each, loaded from its stored history the way a connect loads it. Without a server
// port its lines are fed in and its commands answered at once; with one it connects to that
// loopback server, which welcomes it and puts it into the channels. A session made with
// Start::later only stores its history: connect() starts it, inside a measurement, through a
// connection manager as the application's are, so that the manager's publishing of the chats
// counts too.
struct LoadedSession {
  QTemporaryDir dir;
  Preferences preferences{dir.filePath(QStringLiteral("prefs.conf"))};
  std::unique_ptr<IRCSession> owned; // until the manager takes it
  IRCConnectionManager manager{[this] { return owned.release(); }};
  IRCSession &session;
  IRCSession::Account account;
  qint64 writes = 0;

  enum class Start { now, later };
  explicit LoadedSession(int storedPerConversation, quint16 serverPort = 0,
                         Start start = Start::now)
      : owned(std::make_unique<IRCSession>(preferences, serverPort ? IRCSession::CommandSender()
                                                                   : answeringSender())),
        session(*owned) {
    account.server = serverPort ? QStringLiteral("127.0.0.1") : QStringLiteral("irc.example.net");
    account.port = serverPort ? serverPort : 6697;
    account.nickname = account.username = account.realName = QStringLiteral("me");

    benchirc::storeHistory(preferences, account, storedPerConversation);
    QObject::connect(&preferences, &Preferences::changed, [this] { ++writes; });
    if (start == Start::later)
      return;
    session.connect(account);
    if (!serverPort) {
      session.handleLine(QStringLiteral(":irc.example.net 001 me :Welcome"));
      for (int c = 0; c < channelCount; ++c)
        session.handleLine(QStringLiteral(":me!u@h JOIN ") + channelName(c));
    }
    settle();
  }
  // Connects a session made with Start::later through the manager.
  void connect() { manager.connect({IRCConnectionManager::Account{QUuid::createUuid(), account}}); }
  bool loaded() const { return session.conversations().size() == channelCount; }
};

// One chat line into a joined channel, handled with the turn that follows it: its time in
// nanoseconds.
qint64 timeOrdinaryLine(LoadedSession &loaded, QRandomGenerator &random) {
  const QByteArray line = ':' + nick(random) + "!u@host.example PRIVMSG " +
                          channelName(int(random.bounded(channelCount))).toUtf8() + " :" +
                          sentence(random) + "\r\n";
  QElapsedTimer timer;
  timer.start();
  loaded.session.consume(line);
  settle();
  return timer.nsecsElapsed();
}

// One chat line per event-loop turn: its handling and the turn's end (the history is saved at
// most once a second while lines keep coming, so most turns carry no save).
void timeSingleLines(benchmark::State &state, LoadedSession &loaded) {
  QRandomGenerator random(3);
  qint64 turns = 0;
  const qint64 writesBefore = loaded.writes;
  for (auto _ : state) {
    state.SetIterationTime(double(timeOrdinaryLine(loaded, random)) / 1e9);
    ++turns;
  }
  // The lines' history reaches the disk within about a second.
  runUntil([&] { return loaded.writes > writesBefore; });
  if (turns > 0 && loaded.writes == writesBefore)
    state.SkipWithError("no history was written");
}

void splitCeiling(benchmark::State &state) {
  const QByteArray bytes = trafficLines(100000, 1);
  qint64 lines = 0;
  for (auto _ : state) {
    const char *data = bytes.constData();
    const char *end = data + bytes.size();
    const char *start = data;
    while (start < end) {
      const void *cr = std::memchr(start, '\r', size_t(end - start));
      if (!cr)
        break;
      const char *at = static_cast<const char *>(cr);
      if (at + 1 < end && at[1] == '\n') {
        benchmark::DoNotOptimize(at - start);
        ++lines;
        start = at + 2;
      } else {
        start = at + 1;
      }
    }
  }
  state.counters["lines_per_second"] =
      benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
}

void frameAndParse(benchmark::State &state) {
  const QByteArray bytes = trafficLines(100000, 1);
  qint64 lines = 0;
  for (auto _ : state) {
    IRCLineBuffer buffer;
    for (qsizetype at = 0; at < bytes.size(); at += chunkSize) {
      buffer.append(bytes.mid(at, chunkSize));
      while (std::optional<QString> line = buffer.takeLine()) {
        std::optional<IRCLine> parsed = IRCLine::parse(*line);
        benchmark::DoNotOptimize(parsed);
        ++lines;
      }
    }
  }
  state.counters["lines_per_second"] =
      benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
}

// A burst of lines in 64 KiB chunks, then the event-loop turn that follows it.
void burst(benchmark::State &state) {
  const QByteArray bytes = trafficLines(burstLines, 2);
  qint64 lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto loaded = std::make_unique<LoadedSession>(int(state.range(0)));
    if (!loaded->loaded())
      state.SkipWithError("the stored history did not load");
    state.ResumeTiming();

    for (qsizetype at = 0; at < bytes.size(); at += chunkSize)
      loaded->session.consume(bytes.mid(at, chunkSize));
    settle();
    lines += burstLines;

    state.PauseTiming();
    loaded.reset();
    state.ResumeTiming();
  }
  state.counters["lines_per_second"] =
      benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
}

void singleLine(benchmark::State &state) {
  LoadedSession loaded(int(state.range(0)));
  if (!loaded.loaded())
    state.SkipWithError("the stored history did not load");
  timeSingleLines(state, loaded);
  state.counters["stored_messages"] = double(channelCount) * double(state.range(0));
}

// The same after a flood of private messages from 10,000 senders: each line costs what it did
// before the flood.
void singleLineAfterFlood(benchmark::State &state) {
  LoadedSession loaded(int(state.range(0)));
  if (!loaded.loaded())
    state.SkipWithError("the stored history did not load");
  loaded.session.consume(floodLines(floodSenders));
  settle();
  if (loaded.session.conversations().size() != channelCount + floodSenders)
    state.SkipWithError("the flood did not arrive whole");
  timeSingleLines(state, loaded);
  state.counters["stored_messages"] = double(channelCount) * double(state.range(0));
}

// A paced history save after the flood of private messages from 10,000 senders: each time a
// new sender writes (one conversation more among 10,000), the line's turn ends and the save
// that follows, planned an interval after the last one, gets a turn of its own. The longest
// event-loop turn from the line's turn end through that save: the worst over the saves, the
// time of each the iteration's.
void pacedSaveAfterFlood(benchmark::State &state) {
  LoadedSession loaded(int(state.range(0)));
  if (!loaded.loaded())
    state.SkipWithError("the stored history did not load");
  qint64 writesBefore = loaded.writes;
  loaded.session.consume(floodLines(floodSenders));
  settle();
  runUntil([&] { return loaded.writes > writesBefore; });
  if (loaded.session.conversations().size() != channelCount + floodSenders)
    state.SkipWithError("the flood did not arrive whole");
  double worst = 0;
  int sender = 0;
  for (auto _ : state) {
    // Inside an interval of the last save: the save is planned for later, in a turn of its own.
    writesBefore = loaded.writes;
    loaded.session.consume(":latecomer" + QByteArray::number(++sender) +
                           "!u@host.example PRIVMSG me :hello\r\n");
    benchirc::TurnClock turns;
    runUntil([&] { return loaded.writes > writesBefore; }, &turns);
    if (loaded.writes == writesBefore) {
      state.SkipWithError("no history was written");
      break;
    }
    worst = std::max(worst, turns.longestMs());
    state.SetIterationTime(turns.longestMs() / 1e3);
  }
  if (loaded.session.conversations().size() != channelCount + floodSenders + sender)
    state.SkipWithError("a sender's conversation is missing");
  state.counters["conversations"] = double(loaded.session.conversations().size());
  state.counters["save_turn_ms"] = worst;
}

// What one run from connecting took: the seconds until what the server sent was handled, the
// longest event-loop turn from the connect through the history save that follows (within about
// a second; the write-back of the loaded history is held for a second after the load, so a
// backlog sent at connect comes inside that hold), and the median time of one ordinary channel
// line afterwards. None when the session did not join its channels.
struct FloodRun {
  double seconds = 0;
  double connectTurnMs = 0;
  double longestTurnMs = 0; // after the connect's turn
  double lineAfterMs = 0;
};
constexpr int linesAfterFlood = 21;

// One ordinary channel line per turn after a flood: the median of their times.
double medianLineMs(LoadedSession &loaded) {
  QRandomGenerator random(9);
  std::vector<qint64> times;
  for (int i = 0; i < linesAfterFlood; ++i)
    times.push_back(timeOrdinaryLine(loaded, random));
  std::sort(times.begin(), times.end());
  return double(times[times.size() / 2]) / 1e6;
}

// Connects the session (made with Start::later) to the server, which sends `atConnect` right
// behind its welcome, and turns the event loop until `handled` holds and the history was saved
// after that.
std::optional<FloodRun> runFromConnect(LoopbackServer &server, LoadedSession &loaded,
                                       const QByteArray &atConnect,
                                       const std::function<bool()> &handled) {
  server.atConnect = atConnect;
  FloodRun run;
  // The connect's own turn decodes the stored history here; the application decodes it on a
  // thread of its own before the accounts connect. It is counted apart.
  QElapsedTimer timer;
  timer.start();
  loaded.connect();
  run.connectTurnMs = double(timer.nsecsElapsed()) / 1e6;
  benchirc::TurnClock turns;
  runUntil([&] { return loaded.session.joined().size() == channelCount && handled(); }, &turns);
  run.seconds = double(timer.nsecsElapsed()) / 1e9;
  if (!server.client || loaded.session.joined().size() != channelCount)
    return std::nullopt;
  const qint64 writesBefore = loaded.writes;
  runUntil([&] { return loaded.writes > writesBefore; }, &turns);
  run.longestTurnMs = turns.longestMs();
  loaded.preferences.waitForWrites();
  run.lineAfterMs = medianLineMs(loaded);
  return run;
}

// Reads the history the session saved into a store of its own, as the next start does: whether
// it holds every message the session holds.
bool readsBackWhole(LoadedSession &loaded) {
  loaded.session.saveHistory();
  loaded.preferences.waitForWrites();
  Preferences reopened(loaded.preferences.fileName());
  const QString accountKey = loaded.session.accountKey();
  const IRCHistoryStore::LoadResult read = IRCHistoryStore(reopened, accountKey).load();
  if (read.error || read.conversations.size() != loaded.session.conversations().size())
    return false;
  for (auto it = read.conversations.cbegin(); it != read.conversations.cend(); ++it)
    if (it->messages.size() != loaded.session.conversations().value(it.key()).messages.size())
      return false;
  return true;
}

// The figures of the runs: the worst of each, and the rate over all of them.
struct RunFigures {
  double longest = 0;
  double connectTurn = 0;
  double lineAfter = 0;
  double seconds = 0;
  void add(const FloodRun &run) {
    longest = std::max(longest, run.longestTurnMs);
    connectTurn = std::max(connectTurn, run.connectTurnMs);
    lineAfter = std::max(lineAfter, run.lineAfterMs);
    seconds += run.seconds;
  }
  void report(benchmark::State &state, double handledCount) const {
    state.counters["messages_per_second"] = seconds > 0 ? handledCount / seconds : 0;
    state.counters["longest_turn_ms"] = longest;
    state.counters["connect_turn_ms"] = connectTurn;
    state.counters["line_after_ms"] = lineAfter;
  }
};

// Private messages from `senders` different nicknames, sent by the server at connect, behind
// its welcome, into a session holding 30,000 stored messages: the rate at which they are taken
// in from the connect, the longest event-loop turn through the history save that follows, and
// one ordinary line afterwards.
void privateFlood(benchmark::State &state) {
  const int senders = int(state.range(0));
  const QByteArray bytes = floodLines(senders);
  RunFigures figures;
  qint64 messages = 0;
  for (auto _ : state) {
    LoopbackServer server;
    LoadedSession loaded(floodStoredPerConversation, server.port(), LoadedSession::Start::later);
    const auto handled = [&] {
      return loaded.session.conversations().size() == channelCount + senders;
    };
    const std::optional<FloodRun> run = runFromConnect(server, loaded, bytes, handled);
    if (!run) {
      state.SkipWithError("the session did not join its channels");
      break;
    }
    state.SetIterationTime(run->seconds);
    if (!handled()) {
      state.SkipWithError("the flood did not arrive whole");
      break;
    }
    if (!readsBackWhole(loaded)) {
      state.SkipWithError("the saved history does not read back whole");
      break;
    }
    figures.add(*run);
    messages += senders;
  }
  // Wall-clock time: the flood is taken in across many turns of the event loop.
  figures.report(state, double(messages));
}

// The first history save after a flood of private messages from 10,000 senders that arrived
// within the hold of the loaded history's write-back: that write-back is the first save, and it
// carries every new conversation. Its event-loop turn (the one in which the history was
// written): the worst over the runs.
void firstSaveAfterFlood(benchmark::State &state) {
  const QByteArray bytes = floodLines(floodSenders);
  double worst = 0;
  for (auto _ : state) {
    LoopbackServer server;
    LoadedSession loaded(floodStoredPerConversation, server.port(), LoadedSession::Start::later);
    server.atConnect = bytes;
    loaded.connect();
    const qint64 writesAtConnect = loaded.writes;
    runUntil([&] {
      return loaded.session.conversations().size() == channelCount + floodSenders ||
             loaded.writes > writesAtConnect;
    });
    if (loaded.writes > writesAtConnect) {
      state.SkipWithError("the history was written before the flood had arrived");
      break;
    }
    if (loaded.session.conversations().size() != channelCount + floodSenders) {
      state.SkipWithError("the flood did not arrive whole");
      break;
    }
    // The turn in which the write-back ran: from the beat before it to the beat after it.
    benchirc::TurnClock turns;
    double saveTurnMs = 0;
    qint64 lastBeat = 0;
    runUntil([&] {
      const qint64 now = turns.clock.nsecsElapsed();
      const bool written = loaded.writes > writesAtConnect;
      if (written)
        saveTurnMs = double(now - lastBeat) / 1e6;
      lastBeat = now;
      return written;
    });
    if (loaded.writes == writesAtConnect) {
      state.SkipWithError("no history was written");
      break;
    }
    state.SetIterationTime(saveTurnMs / 1e3);
    worst = std::max(worst, saveTurnMs);
    if (!readsBackWhole(loaded)) {
      state.SkipWithError("the saved history does not read back whole");
      break;
    }
  }
  state.counters["save_turn_ms"] = worst;
}

// Connecting with 30,000 stored messages and nothing else arriving: the longest event-loop turn
// after the connect's own through the write-back of the loaded history.
void quietConnect(benchmark::State &state) {
  RunFigures figures;
  for (auto _ : state) {
    LoopbackServer server;
    LoadedSession loaded(floodStoredPerConversation, server.port(), LoadedSession::Start::later);
    const std::optional<FloodRun> run =
        runFromConnect(server, loaded, QByteArray(), [&] { return loaded.loaded(); });
    if (!run || !loaded.loaded()) {
      state.SkipWithError("the session did not load and join");
      break;
    }
    state.SetIterationTime(run->seconds);
    if (!readsBackWhole(loaded)) {
      state.SkipWithError("the saved history does not read back whole");
      break;
    }
    figures.add(*run);
  }
  state.counters["longest_turn_ms"] = figures.longest;
  state.counters["connect_turn_ms"] = figures.connectTurn;
}

// The resident memory of this process, in bytes (0 where /proc cannot be read).
qint64 residentBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return 0;
  for (const QByteArray &line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
  }
  return 0;
}

// A channel burst of 88,600 lines of ordinary traffic over the joined channels, sent by the
// server at connect, behind its welcome, into a session holding 30,000 stored messages: lines
// per second from the connect until the last is handled, the longest event-loop turn (the
// history save that follows included), one ordinary line afterwards, and how much the process
// grew meanwhile.
void channelFlood(benchmark::State &state) {
  constexpr int lines = 88600;
  const QByteArray last = "flood-end";
  const QByteArray bytes =
      trafficLines(lines, 5) + ":ann!a@h PRIVMSG " + channelName(0).toUtf8() + " :" + last + "\r\n";
  const QString lastChannel = channelName(0);
  RunFigures figures;
  qint64 growth = 0;
  for (auto _ : state) {
    LoopbackServer server;
    LoadedSession loaded(floodStoredPerConversation, server.port(), LoadedSession::Start::later);
    const auto handled = [&] {
      const auto found = loaded.session.conversations().constFind(lastChannel);
      return found != loaded.session.conversations().cend() && !found->messages.isEmpty() &&
             found->messages.constLast().text == QLatin1String(last);
    };
    const qint64 residentBefore = residentBytes();
    const std::optional<FloodRun> run = runFromConnect(server, loaded, bytes, handled);
    if (!run) {
      state.SkipWithError("the session did not join its channels");
      break;
    }
    state.SetIterationTime(run->seconds);
    growth = std::max(growth, residentBytes() - residentBefore);
    if (!handled()) {
      state.SkipWithError("the burst did not arrive whole");
      break;
    }
    if (!readsBackWhole(loaded)) {
      state.SkipWithError("the saved history does not read back whole");
      break;
    }
    figures.add(*run);
  }
  figures.report(state, double(lines + 1) * double(state.iterations()));
  state.counters["lines_per_second"] = state.counters["messages_per_second"];
  state.counters["resident_growth_mib"] = double(growth) / (1024.0 * 1024.0);
}

// A 2,000-member listing of one joined channel (it replaces the members known before), handled
// with the turn that follows it.
void memberListing(benchmark::State &state) {
  const QByteArray bytes = namesListing(channelName(0).toUtf8(), listedMembers);
  for (auto _ : state) {
    state.PauseTiming();
    auto loaded = std::make_unique<LoadedSession>(300);
    state.ResumeTiming();

    loaded->session.consume(bytes);
    settle();

    state.PauseTiming();
    if (loaded->session.rooms().isEmpty() ||
        loaded->session.rooms().constFirst().members.size() != listedMembers)
      state.SkipWithError("the listing did not arrive whole");
    loaded.reset();
    state.ResumeTiming();
  }
}

} // namespace

BENCHMARK(splitCeiling)->Unit(benchmark::kMillisecond);
BENCHMARK(frameAndParse)->Unit(benchmark::kMillisecond);
BENCHMARK(burst)->ArgName("stored")->Arg(300)->Arg(3000)->Iterations(3)->Unit(
    benchmark::kMillisecond);
BENCHMARK(singleLine)
    ->ArgName("stored")
    ->Arg(300)
    ->Arg(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(singleLineAfterFlood)
    ->ArgName("stored")
    ->Arg(floodStoredPerConversation)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(pacedSaveAfterFlood)
    ->ArgName("stored")
    ->Arg(floodStoredPerConversation)
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(firstSaveAfterFlood)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(privateFlood)
    ->ArgName("senders")
    ->Arg(1000)
    ->Arg(floodSenders)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(channelFlood)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(quietConnect)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(memberListing)->Iterations(5)->Unit(benchmark::kMillisecond);

namespace {

// One line whose target is a run of status prefixes before a joined channel, as a server may
// send it ("@@@…@#channel0"): its handling must cost what the line's length costs, so 20,000
// prefixes take about ten times what 2,000 take.
void statusPrefixedTarget(benchmark::State &state) {
  LoadedSession loaded(300);
  if (!loaded.loaded())
    state.SkipWithError("the stored history did not load");
  const QByteArray channel = channelName(0).toUtf8();
  const QByteArray line =
      ":ann!a@h PRIVMSG " + QByteArray(state.range(0), '@') + channel + " :deep\r\n";
  const auto stored = [&] {
    return loaded.session.conversations().value(QString::fromUtf8(channel)).messages.size();
  };
  const qsizetype before = stored();
  qint64 lines = 0;
  for (auto _ : state) {
    loaded.session.consume(line);
    ++lines;
  }
  settle();
  if (stored() != before + lines)
    state.SkipWithError("a line did not reach its channel");
}

} // namespace

BENCHMARK(statusPrefixedTarget)
    ->ArgName("prefixes")
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond);
