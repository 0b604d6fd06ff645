// Fixed work that depends on nothing of the app, timed beside the app's benchmarks so that
// figures measured on two machines can be compared: scripts/bench-table prints each timing
// beside its ratio to these.
//   referenceWindow: a minimal Qt Widgets program of the same build, from exec until it has
//     shown a window with a 500-row list and quit (run it through scripts/test-env).
//   referenceCpu: hashing 64 MiB with SHA-256, on one core.
#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProcess>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstring>

namespace {

constexpr auto windowArgument = "--reference-window";
constexpr int listRows = 500;
constexpr qsizetype hashedBytes = 64 * 1024 * 1024;

// The reference program itself: the list shown, drawn once, then quit.
int referenceWindowProgram(int argc, char **argv) {
  QApplication app(argc, argv);
  QListWidget list;
  for (int row = 0; row < listRows; ++row)
    list.addItem(QStringLiteral("Row %1 of the reference list").arg(row));
  list.resize(400, 600);
  // Once the list's rows are drawn, the next turn ends the program.
  struct QuitAfterPaint : QObject {
    bool eventFilter(QObject *, QEvent *event) override {
      if (event->type() == QEvent::Paint)
        QTimer::singleShot(0, qApp, &QApplication::quit);
      return false;
    }
  } quitAfterPaint;
  list.viewport()->installEventFilter(&quitAfterPaint);
  list.show();
  return app.exec();
}

void referenceWindow(benchmark::State &state) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    state.SkipWithError("no X display: run under scripts/test-env");
    return;
  }
  for (auto _ : state) {
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    program.start(QCoreApplication::applicationFilePath(), {QLatin1String(windowArgument)});
    if (!program.waitForFinished(30000) || program.exitCode() != 0) {
      state.SkipWithError("the reference program did not run");
      break;
    }
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(referenceWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(false);

void referenceCpu(benchmark::State &state) {
  const QByteArray bytes(hashedBytes, 'q');
  for (auto _ : state)
    benchmark::DoNotOptimize(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
}
BENCHMARK(referenceCpu)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(false);

} // namespace

int main(int argc, char **argv) {
  if (argc > 1 && std::strcmp(argv[1], windowArgument) == 0)
    return referenceWindowProgram(argc, argv);
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
