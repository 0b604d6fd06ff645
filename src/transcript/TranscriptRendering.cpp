#include "transcript/TranscriptRendering.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

constexpr auto chromiumFlagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";
constexpr auto webEngineArgumentsMarker = "--webEngineArgs";
constexpr auto disableGpuSwitch = "--disable-gpu";
constexpr auto mesaSoftwareVariable = "LIBGL_ALWAYS_SOFTWARE";
constexpr auto quickBackendVariable = "QT_QUICK_BACKEND";
constexpr auto quickSoftwareBackend = "software";

// The switches the web engine starts with: its variable replaces the command line's.
QStringList engineSwitches(const QProcessEnvironment &environment, const QStringList &arguments) {
  if (environment.contains(QLatin1String(chromiumFlagsVariable))) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return environment.value(QLatin1String(chromiumFlagsVariable))
        .split(spaces, Qt::SkipEmptyParts);
  }
  const qsizetype marker = arguments.indexOf(QRegularExpression(
      QLatin1String(webEngineArgumentsMarker), QRegularExpression::CaseInsensitiveOption));
  return marker < 0 ? QStringList() : arguments.mid(marker + 1);
}

// Mesa reads any value but an empty one or "0" as yes.
bool mesaDrawsInSoftware(const QProcessEnvironment &environment) {
  const QString value = environment.value(QLatin1String(mesaSoftwareVariable));
  return !value.isEmpty() && value != u"0";
}

} // namespace

TranscriptRendering::Mode TranscriptRendering::modeFor(const QProcessEnvironment &environment,
                                                       const QStringList &arguments) {
  const bool noGpu =
      engineSwitches(environment, arguments).contains(QLatin1String(disableGpuSwitch));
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
