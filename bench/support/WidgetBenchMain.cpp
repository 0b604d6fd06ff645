// The main of the benchmarks that show widgets on the test environment's display: the drawing
// decided as the app decides it, a QApplication, then Google Benchmark with the command line it
// was given.
#include "transcript/TranscriptRendering.h"

#include <QApplication>
#include <benchmark/benchmark.h>

int main(int argc, char **argv) {
  TranscriptRendering::decideAtStart(argc, argv);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
