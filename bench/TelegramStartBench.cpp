// How long Telegram's start holds the main thread: the real TDLib from the build tree and the
// system keyring of scripts/test-env, offline, from start() to the phone number step. Run each
// benchmark in a process of its own (--benchmark_filter): the library stays mapped once opened.
#include "platform/AppPaths.h"
#include "platform/SecretStore.h"
#include "telegram/TDLibDatabaseKey.h"
#include "telegram/TDLibRuntime.h"
#include "telegram/TelegramSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <benchmark/benchmark.h>

namespace {

QString uniqueService() {
  return QStringLiteral("org.quorvex.Quorvex5.bench.telegram.") +
         QUuid::createUuid().toString(QUuid::WithoutBraces);
}

double milliseconds(qint64 nanoseconds) {
  return double(nanoseconds) / 1e6;
}

// The session's start as the window runs it; counters: how long start() itself took and the
// longest the event loop did not turn (a 1 ms ticker measures the gaps) until the phone number.
void telegramStartHoldsTheLoop(benchmark::State &state) {
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
  for (auto _ : state) {
    TelegramSession session;
    session.setDatabaseKeyring(SecretStore(uniqueService()));
    session.setReceiveInterval(10);
    QElapsedTimer sinceTurn;
    qint64 worstGap = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      worstGap = std::max(worstGap, sinceTurn.nsecsElapsed());
      sinceTurn.restart();
    });
    QElapsedTimer clock;
    clock.start();
    session.start(94575, QStringLiteral("a3406de8d171bb422bb6ddf3bbd800e2"));
    const qint64 startCall = clock.nsecsElapsed();
    worstGap = startCall;
    sinceTurn.start();
    ticker.start();
    QElapsedTimer limit;
    limit.start();
    while (session.step() != TelegramSession::Step::phoneNumber() && !limit.hasExpired(30000))
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    if (session.step() != TelegramSession::Step::phoneNumber())
      state.SkipWithError(session.step().reason().toStdString().c_str());
    state.counters["start_call_ms"] = milliseconds(startCall);
    state.counters["loop_worst_gap_ms"] = milliseconds(worstGap);
  }
}
BENCHMARK(telegramStartHoldsTheLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same steps as blocking calls on the main thread (how start ran them before): opening the
// library, reading the key and storing a new one.
void telegramStartBlockingCalls(benchmark::State &state) {
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    TDLibRuntime::RuntimeError error;
    const std::unique_ptr<TDLibRuntime> runtime = TDLibRuntime::open(error);
    const qint64 open = clock.nsecsElapsed();
    const SecretStore keyring(uniqueService());
    clock.restart();
    const SecretStore::ReadResult stored = keyring.read(QLatin1String(TDLibDatabaseKey::account));
    const qint64 read = clock.nsecsElapsed();
    clock.restart();
    const std::optional<SecretStore::Error> failure =
        keyring.write(QLatin1String(TDLibDatabaseKey::account), QByteArray(32, 'k').toBase64());
    const qint64 write = clock.nsecsElapsed();
    if (!runtime || stored.error || failure)
      state.SkipWithError("TDLib or the keyring is not available");
    state.SetIterationTime(double(open + read + write) / 1e9);
    state.counters["open_ms"] = milliseconds(open);
    state.counters["key_read_ms"] = milliseconds(read);
    state.counters["key_write_ms"] = milliseconds(write);
  }
}
BENCHMARK(telegramStartBlockingCalls)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
