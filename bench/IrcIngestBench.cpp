// How fast received IRC traffic is taken in: a bare CR LF split of the bytes (the ceiling),
// framing and parsing into IRCLine, and the whole handling path of a session whose
// conversations already hold a stored history: a burst of lines handled in one go, single
// lines arriving one per event-loop turn (each followed by its history save), and a long
// member listing.
//
// Goals: a burst of at least 36,000 lines/s with 3,000 stored messages per conversation; at
// most 5 ms of main-thread time per single line with 30,000 stored messages in all; a
// 2,000-member listing in under 50 ms.
#include "irc/IRCLine.h"
#include "irc/IRCLineBuffer.h"
#include "irc/IRCSession.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>

namespace {

constexpr int channelCount = 10;
constexpr int burstLines = 10000;
constexpr int listedMembers = 2000;
constexpr qsizetype chunkSize = 65536;

QString channelName(int i) {
  return QStringLiteral("#channel%1").arg(i);
}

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

// An online session joined to ten channels whose conversations hold `storedPerConversation`
// messages each, loaded from its stored history the way a connect loads it.
struct LoadedSession {
  QTemporaryDir dir;
  Preferences preferences{dir.filePath(QStringLiteral("prefs.conf"))};
  IRCSession session{preferences, [](const QString &, IRCSession::CommandCompletion done) {
                       if (done)
                         done(std::nullopt);
                     }};
  qint64 writes = 0;

  explicit LoadedSession(int storedPerConversation) {
    IRCSession::Account account;
    account.server = QStringLiteral("irc.example.net");
    account.port = 6697;
    account.nickname = account.username = account.realName = QStringLiteral("me");

    IRCConversations history;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int c = 0; c < channelCount; ++c) {
      IRCConversation conversation{channelName(c), {}, {}, 0, false, false, false, false, now};
      conversation.messages.reserve(storedPerConversation);
      for (int m = 0; m < storedPerConversation; ++m)
        conversation.messages.append(
            {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
             QStringLiteral("user%1").arg(m % 50),
             QStringLiteral("an earlier message of ordinary length, number %1").arg(m),
             now.addSecs(m - storedPerConversation), m % 9 == 0, MessageDeliveryState::none});
      history.insert(channelName(c), conversation);
    }
    const QString accountKey =
        QString::fromLatin1(QByteArray("irc.example.net:6697:me").toBase64());
    IRCHistoryStore(preferences, accountKey).save(history);
    session.connect(account);
    session.handleLine(QStringLiteral(":irc.example.net 001 me :Welcome"));
    for (int c = 0; c < channelCount; ++c)
      session.handleLine(QStringLiteral(":me!u@h JOIN ") + channelName(c));
    settle();
    QObject::connect(&preferences, &Preferences::changed, [this] { ++writes; });
  }
  bool loaded() const { return session.conversations().size() == channelCount; }
};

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

// One chat line per event-loop turn: its handling and the history save it causes.
void singleLine(benchmark::State &state) {
  LoadedSession loaded(int(state.range(0)));
  if (!loaded.loaded())
    state.SkipWithError("the stored history did not load");
  QRandomGenerator random(3);
  qint64 turns = 0;
  const qint64 writesBefore = loaded.writes;
  for (auto _ : state) {
    const QByteArray line = ':' + nick(random) + "!u@host.example PRIVMSG " +
                            channelName(int(random.bounded(channelCount))).toUtf8() + " :" +
                            sentence(random) + "\r\n";
    QElapsedTimer timer;
    timer.start();
    loaded.session.consume(line);
    settle();
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    ++turns;
  }
  if (turns > 0 && loaded.writes == writesBefore)
    state.SkipWithError("no history was written");
  state.counters["stored_messages"] = double(channelCount) * double(state.range(0));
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
