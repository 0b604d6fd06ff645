#include "transcript/WebEngineSwitches.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

constexpr auto disableSandboxVariable = "QTWEBENGINE_DISABLE_SANDBOX";
constexpr auto webEngineArgumentsMarker = "--webEngineArgs";
constexpr auto noSandboxSwitch = "--no-sandbox";
constexpr auto noUnsandboxedZygoteSwitch = "--no-unsandboxed-zygote";

qsizetype webEngineArgumentsAt(const QStringList &arguments) {
  return arguments.indexOf(QRegularExpression(QLatin1String(webEngineArgumentsMarker),
                                              QRegularExpression::CaseInsensitiveOption));
}

} // namespace

QStringList WebEngineSwitches::given(const QProcessEnvironment &environment,
                                     const QStringList &arguments) {
  if (environment.contains(QLatin1String(WebEngineSwitches::flagsVariable))) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return environment.value(QLatin1String(WebEngineSwitches::flagsVariable))
        .split(spaces, Qt::SkipEmptyParts);
  }
  const qsizetype marker = webEngineArgumentsAt(arguments);
  return marker < 0 ? QStringList() : arguments.mid(marker + 1);
}

std::optional<QString> WebEngineSwitches::engineFlags(const QProcessEnvironment &environment,
                                                      const QStringList &arguments) {
  const QStringList switches = given(environment, arguments);
  const bool sandboxOff = environment.contains(QLatin1String(disableSandboxVariable)) ||
                          switches.contains(QLatin1String(noSandboxSwitch));
  if (!sandboxOff || switches.contains(QLatin1String(noUnsandboxedZygoteSwitch)))
    return std::nullopt;
  if (environment.contains(QLatin1String(WebEngineSwitches::flagsVariable)))
    return (switches + QStringList{QLatin1String(noUnsandboxedZygoteSwitch)}).join(u' ');
  if (webEngineArgumentsAt(arguments) >= 0)
    return std::nullopt;
  return QString::fromLatin1(noUnsandboxedZygoteSwitch);
}
