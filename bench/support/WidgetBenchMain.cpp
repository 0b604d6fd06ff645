// The main of the benchmarks that show widgets on the test environment's display: a
// QApplication, then Google Benchmark with the command line it was given.
#include <QApplication>
#include <benchmark/benchmark.h>

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
