#include "platform/EnvironmentOverride.h"

#include <optional>

void withEnvironmentVariable(const char *name, const QByteArray &value,
                             const std::function<void()> &run) {
  const std::optional<QByteArray> before =
      qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
  qputenv(name, value);
  run();
  if (before)
    qputenv(name, *before);
  else
    qunsetenv(name);
}
