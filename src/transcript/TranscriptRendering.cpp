#include "transcript/TranscriptRendering.h"

#include "transcript/WebEngineSwitches.h"

#include <QCoreApplication>
#include <optional>

namespace {

constexpr auto disableGpuSwitch = "--disable-gpu";
constexpr auto mesaSoftwareVariable = "LIBGL_ALWAYS_SOFTWARE";
constexpr auto quickBackendVariable = "QT_QUICK_BACKEND";
constexpr auto quickSoftwareBackend = "software";

// The X platform's choice of OpenGL integration, read the first time it is asked about OpenGL.
constexpr auto xcbOpenGLIntegrationVariable = "QT_XCB_GL_INTEGRATION";
constexpr auto noOpenGLIntegration = "none";

// How Qt is told its platform, and the X display, before the application exists.
constexpr auto platformVariable = "QT_QPA_PLATFORM";
constexpr auto platformArgument = "-platform";
constexpr auto displayArgument = "-display";
constexpr auto xcbPlatformName = "xcb";

std::optional<TranscriptRendering::Mode> decidedMode;

// Mesa reads any value but an empty one or "0" as yes; so does the app its own.
bool saysYes(const QProcessEnvironment &environment, const char *variable) {
  const QString value = environment.value(QLatin1String(variable));
  return !value.isEmpty() && value != u"0";
}

QString argumentAfter(const QStringList &arguments, const char *name) {
  const qsizetype at = arguments.indexOf(QLatin1String(name));
  return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

// The rasteriser of the X display the process will show on; unknown on any other platform.
// Qt tries the platforms of a list in order: the X one when it comes first.
OpenGLRasteriser::Kind displayRasteriser(const QProcessEnvironment &environment,
                                         const QStringList &arguments) {
  QString platform = argumentAfter(arguments, platformArgument);
  if (platform.isEmpty())
    platform = environment.value(QLatin1String(platformVariable));
  if (!platform.isEmpty() &&
      platform.section(u';', 0, 0).section(u':', 0, 0) != QLatin1String(xcbPlatformName))
    return OpenGLRasteriser::Kind::unknown;
  QString display = argumentAfter(arguments, displayArgument);
  if (display.isEmpty())
    display = environment.value(QStringLiteral("DISPLAY"));
  if (display.isEmpty())
    return OpenGLRasteriser::Kind::unknown;
  return OpenGLRasteriser::ofXDisplay(display.toLocal8Bit());
}

} // namespace

TranscriptRendering::Mode TranscriptRendering::modeFor(const QProcessEnvironment &environment,
                                                       const QStringList &arguments,
                                                       OpenGLRasteriser::Kind rasteriser) {
  const bool noGpu =
      WebEngineSwitches::given(environment, arguments).contains(QLatin1String(disableGpuSwitch));
  const bool quickInSoftware =
      environment.value(QLatin1String(quickBackendVariable)) == QLatin1String(quickSoftwareBackend);
  if (noGpu || quickInSoftware || saysYes(environment, mesaSoftwareVariable))
    return Mode::software;
  if (rasteriser == OpenGLRasteriser::Kind::software &&
      !saysYes(environment, openGLOnSoftwareVariable))
    return Mode::software;
  return Mode::openGL;
}

TranscriptRendering::Variables
TranscriptRendering::variablesFor(Mode mode, const QProcessEnvironment &environment,
                                  const QStringList &arguments) {
  Variables variables;
  if (mode == Mode::software && !environment.contains(QLatin1String(xcbOpenGLIntegrationVariable)))
    variables.emplaceBack(xcbOpenGLIntegrationVariable, noOpenGLIntegration);
  variables.emplaceBack(WebEngineSwitches::flagsVariable,
                        WebEngineSwitches::engineFlags(environment, arguments).toLocal8Bit());
  return variables;
}

void TranscriptRendering::decideAtStart(int argc, char **argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i)
    arguments.append(QString::fromLocal8Bit(argv[i]));
  const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const Mode mode = modeFor(environment, arguments, displayRasteriser(environment, arguments));
  for (const auto &[name, value] : variablesFor(mode, environment, arguments))
    qputenv(name.constData(), value);
  decidedMode = mode;
}

TranscriptRendering::Mode TranscriptRendering::mode() {
  if (!decidedMode)
    decidedMode = modeFor(QProcessEnvironment::systemEnvironment(), QCoreApplication::arguments());
  return *decidedMode;
}
