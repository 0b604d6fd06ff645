#include "platform/ActivationToken.h"

#include <QByteArray>
#include <algorithm>
#include <optional>

namespace ActivationToken {

bool acceptable(const QString &token) {
  return !token.isEmpty() && token.size() <= maximumLength &&
         std::all_of(token.begin(), token.end(),
                     [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}

void activateWith(const QString &token, const std::function<void()> &activate) {
  if (!activate)
    return;
  if (!acceptable(token)) {
    activate();
    return;
  }
  const std::optional<QByteArray> before =
      qEnvironmentVariableIsSet(environmentVariable)
          ? std::optional<QByteArray>(qgetenv(environmentVariable))
          : std::nullopt;
  qputenv(environmentVariable, token.toLatin1());
  activate();
  if (before)
    qputenv(environmentVariable, *before);
  else
    qunsetenv(environmentVariable);
}

} // namespace ActivationToken
