// The main of the benchmarks that show web pages: the drawing decided as the app decides it, and
// the media scheme registered and the web engine's GL contexts shared before the QApplication
// (with widgets) exists.
#include "platform/MediaScheme.h"
#include "transcript/TranscriptRendering.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  TranscriptRendering::decideAtStart(argc, argv);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  MediaScheme::registerScheme();
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return EXIT_SUCCESS;
}
