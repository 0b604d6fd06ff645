#include "transcript/WebEngineSwitches.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

constexpr auto webEngineArgumentsMarker = "--webEngineArgs";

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
