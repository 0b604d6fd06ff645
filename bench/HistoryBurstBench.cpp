// What a burst of messages writes to the disk: 50,000 channel messages arrive at a steady rate
// (as a server hands them over) into an IRC session, the event loop turning in between as it
// does between two reads from a socket. Reports the bytes the preferences wrote into data files
// (history, backup and every other data value) against the size of the final history.
//
// Two ways of saving: the session's own pace ("paced") and, for comparison, a save at the end
// of every turn that published something ("everyTurn", how histories were saved before).
//
// Goal: the paced burst writes at most five times the final history's size.
#include "irc/IRCHistoryStore.h"
#include "irc/IRCSession.h"
#include "platform/Preferences.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>

namespace {

constexpr int burstMessages = 50000;

QByteArray line(int n) {
  return ":user" + QByteArray::number(n % 200) +
         "!u@host.example PRIVMSG #burst :a message of an ordinary length in a busy channel, "
         "line number " +
         QByteArray::number(n) + "\r\n";
}

void burst(benchmark::State &state, bool everyTurn) {
  const int rate = int(state.range(0)); // messages per second
  for (auto _ : state) {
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
    account.channels = QStringLiteral("#burst");
    session.connect(account);
    session.handleLine(QStringLiteral(":irc.example.net 001 me :Welcome"));
    session.handleLine(QStringLiteral(":me!u@h JOIN #burst"));
    session.saveHistory();
    preferences.waitForWrites();
    const qint64 writtenBefore = preferences.dataBytesWritten();

    QElapsedTimer clock;
    clock.start();
    int fed = 0;
    while (fed < burstMessages) {
      const int due = int(std::min<qint64>(burstMessages, clock.nsecsElapsed() * rate / 1000000000));
      if (due > fed) {
        QByteArray chunk;
        for (; fed < due; ++fed)
          chunk += line(fed);
        session.consume(chunk);
        if (everyTurn)
          session.saveHistory();
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      QCoreApplication::processEvents();
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    // Quitting saves what is due and waits for the files.
    session.saveHistory();
    preferences.waitForWrites();

    const QString key = IRCHistoryStore::historyKey(session.accountKey());
    const double history = double(preferences.bytesValue(key).size());
    const double written = double(preferences.dataBytesWritten() - writtenBefore);
    if (session.conversations().value(QStringLiteral("#burst")).messages.size() != burstMessages)
      state.SkipWithError("messages missing from the history");
    state.counters["history_bytes"] = history;
    state.counters["written_bytes"] = written;
    state.counters["written_per_history_size"] = written / history;
    state.counters["burst_seconds"] = seconds;
  }
}

void paced(benchmark::State &state) {
  burst(state, false);
}
void everyTurn(benchmark::State &state) {
  burst(state, true);
}

} // namespace

BENCHMARK(paced)->Arg(2000)->Arg(10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(everyTurn)->Arg(10000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
