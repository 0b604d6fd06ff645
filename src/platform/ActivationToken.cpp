#include "platform/ActivationToken.h"

#include "platform/EnvironmentOverride.h"

#include <algorithm>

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
  withEnvironmentVariable(environmentVariable, token.toLatin1(), activate);
}

} // namespace ActivationToken
