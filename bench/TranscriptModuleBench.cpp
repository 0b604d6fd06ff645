// The first transcript of a process that links no web engine, as the app's: how long loading
// the transcript module (with the shared OpenGL context made before it) and making the first
// view hold the event loop, how long until its page shows, and the memory they bring (PSS).
// One run per process: a module is loaded once. Run it under scripts/test-env.
#include "support/transcript/MinimalTranscriptPage.h"
#include "transcript/TranscriptViewFactory.h"
#include "transcript/TranscriptViewModule.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

double processPssMiB() {
  QFile rollup(QStringLiteral("/proc/self/smaps_rollup"));
  if (!rollup.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray &line : rollup.readAll().split('\n'))
    if (line.startsWith("Pss:"))
      return line.mid(4).trimmed().split(' ').first().toDouble() / 1024.0;
  return -1;
}

void firstTranscript(benchmark::State &state) {
  TranscriptViewInput input;
  input.page.chat.id = QStringLiteral("irc:1:#a");
  input.page.chat.title = QStringLiteral("#a");
  input.page.chat.messages = minimalTranscriptMessages(50);
  input.page.style = QStringLiteral("nightShiftMoonstone");
  for (auto _ : state) {
    const double pssBefore = processPssMiB();
    QElapsedTimer clock;
    clock.start();
    TranscriptViewFactory *factory = TranscriptViewModule::shared().factory();
    const qint64 loaded = clock.nsecsElapsed();
    if (!factory) {
      state.SkipWithError(qPrintable(TranscriptViewModule::shared().error()));
      break;
    }
    std::unique_ptr<TranscriptView> view(factory->createView(
        [](const TranscriptPageRequest &request) { return minimalTranscriptPage(request); }, input,
        {}, nullptr));
    view->resize(640, 480);
    view->show();
    const qint64 made = clock.nsecsElapsed();
    if (!QTest::qWaitFor([&] { return view->isSettled(); }, 60000)) {
      state.SkipWithError("the first page did not settle");
      break;
    }
    const qint64 settled = clock.nsecsElapsed();
    state.SetIterationTime(double(settled) / 1e9);
    state.counters["module_load_ms"] = double(loaded) / 1e6;
    state.counters["first_view_ms"] = double(made - loaded) / 1e6;
    state.counters["settled_ms"] = double(settled) / 1e6;
    state.counters["pss_before_MiB"] = pssBefore;
    state.counters["pss_after_MiB"] = processPssMiB();
  }
}

} // namespace

BENCHMARK(firstTranscript)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
