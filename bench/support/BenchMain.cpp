// The main of every benchmark: a QCoreApplication, so that what is measured may use the event
// loop, then Google Benchmark with the command line it was given.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
