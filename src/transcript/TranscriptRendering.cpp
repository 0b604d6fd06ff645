#include "transcript/TranscriptRendering.h"

#include "transcript/WebEngineSwitches.h"

#include <QCoreApplication>

namespace {

constexpr auto disableGpuSwitch = "--disable-gpu";
constexpr auto mesaSoftwareVariable = "LIBGL_ALWAYS_SOFTWARE";
constexpr auto quickBackendVariable = "QT_QUICK_BACKEND";
constexpr auto quickSoftwareBackend = "software";

// Mesa reads any value but an empty one or "0" as yes.
bool mesaDrawsInSoftware(const QProcessEnvironment &environment) {
  const QString value = environment.value(QLatin1String(mesaSoftwareVariable));
  return !value.isEmpty() && value != u"0";
}

} // namespace

TranscriptRendering::Mode TranscriptRendering::modeFor(const QProcessEnvironment &environment,
                                                       const QStringList &arguments) {
  const bool noGpu =
      WebEngineSwitches::given(environment, arguments).contains(QLatin1String(disableGpuSwitch));
  const bool quickInSoftware =
      environment.value(QLatin1String(quickBackendVariable)) == QLatin1String(quickSoftwareBackend);
  return noGpu || quickInSoftware || mesaDrawsInSoftware(environment) ? Mode::software
                                                                      : Mode::openGL;
}

TranscriptRendering::Mode TranscriptRendering::mode() {
  static const Mode decided =
      modeFor(QProcessEnvironment::systemEnvironment(), QCoreApplication::arguments());
  return decided;
}
