// How fast received IRC traffic is taken in: a bare CR LF split of the bytes (the ceiling),
// framing and parsing into IRCLine, and the whole handling path of a session whose
// conversations already hold a stored history (every recorded message saves that history).
#include "irc/IRCLine.h"
#include "irc/IRCLineBuffer.h"
#include "irc/IRCSession.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>

namespace {

constexpr int channelCount = 10;
constexpr qsizetype chunkSize = 65536;

QString channelName(int i) {
  return QStringLiteral("#channel%1").arg(i);
}

// A realistic mix: mostly channel chat, some notices, joins and parts, names replies, a few
// lines with message tags and the occasional PING.
QByteArray trafficLines(int count, quint32 seed) {
  QRandomGenerator random(seed);
  static const char *words[] = {"the",  "server", "is",   "back", "anyone", "seen",  "that",
                                "link", "works",  "fine", "now",  "thanks", "build", "green"};
  const auto sentence = [&] {
    QByteArray text;
    const int length = 3 + int(random.bounded(12));
    for (int i = 0; i < length; ++i) {
      if (i)
        text += ' ';
      text += words[random.bounded(int(std::size(words)))];
    }
    return text;
  };
  const auto nick = [&] { return "user" + QByteArray::number(random.bounded(200)); };
  QByteArray out;
  for (int i = 0; i < count; ++i) {
    const QByteArray channel = channelName(int(random.bounded(channelCount))).toUtf8();
    const int kind = int(random.bounded(100));
    QByteArray line;
    if (kind < 70) {
      line = ':' + nick() + "!u@host.example PRIVMSG " + channel + " :" + sentence();
    } else if (kind < 78) {
      line = ':' + nick() + "!u@host.example NOTICE " + channel + " :" + sentence();
    } else if (kind < 84) {
      line = ':' + nick() + "!u@host.example JOIN " + channel;
    } else if (kind < 90) {
      line = ':' + nick() + "!u@host.example PART " + channel + " :bye";
    } else if (kind < 96) {
      line = ":irc.example.net 353 me = " + channel + " :";
      for (int n = 0; n < 40; ++n)
        line += (n % 7 == 0 ? "@" : n % 5 == 0 ? "+" : "") + nick() + ' ';
    } else if (kind < 99) {
      line = "@time=2024-05-01T12:00:00.000Z;msgid=abc" + QByteArray::number(i) + " :" + nick() +
             "!u@host.example PRIVMSG " + channel + " :" + sentence();
    } else {
      line = "PING :irc.example.net";
    }
    out += line + "\r\n";
  }
  return out;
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

void wholePath(benchmark::State &state) {
  const int storedPerConversation = int(state.range(0));
  const QByteArray burst = trafficLines(10000, 2);
  qint64 lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("prefs.conf")));
    IRCSession session(preferences, [](const QString &, IRCSession::CommandCompletion done) {
      if (done)
        done(std::nullopt);
    });
    IRCSession::Account account;
    account.server = QStringLiteral("irc.example.net");
    account.port = 6697;
    account.nickname = account.username = account.realName = QStringLiteral("me");

    // A stored history of a few hundred messages in each channel's conversation.
    IRCConversations history;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int c = 0; c < channelCount; ++c) {
      IRCConversation conversation{channelName(c), {}, {}, 0, false, false, false, false, now};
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
    if (session.conversations().size() != channelCount)
      state.SkipWithError("the stored history did not load");
    session.handleLine(QStringLiteral(":irc.example.net 001 me :Welcome"));
    for (int c = 0; c < channelCount; ++c)
      session.handleLine(QStringLiteral(":me!u@h JOIN ") + channelName(c));
    state.ResumeTiming();

    for (qsizetype at = 0; at < burst.size(); at += chunkSize)
      session.consume(burst.mid(at, chunkSize));
    lines += 10000;
  }
  state.counters["lines_per_second"] =
      benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(splitCeiling)->Unit(benchmark::kMillisecond);
BENCHMARK(frameAndParse)->Unit(benchmark::kMillisecond);
BENCHMARK(wholePath)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
