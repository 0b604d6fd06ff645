#include "platform/ActivationToken.h"

#include "platform/EnvironmentOverride.h"

#include <QGuiApplication>
#include <algorithm>

namespace ActivationToken {

namespace {
// Every Qt platform plugin for Wayland is named this or this followed by a dash and its
// buffer integration.
constexpr auto waylandPlatform = "wayland";
} // namespace

bool acceptable(const QString &token) {
  return !token.isEmpty() && token.size() <= maximumLength &&
         std::all_of(token.begin(), token.end(),
                     [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7f; });
}

bool platformReadsTokenFromEnvironment(const QString &platformName) {
  const QLatin1String wayland(waylandPlatform);
  return platformName.startsWith(wayland) &&
         (platformName.size() == wayland.size() || platformName.at(wayland.size()) == u'-');
}

void activateWith(const QString &token, const std::function<void()> &activate) {
  if (!activate)
    return;
  if (!acceptable(token) || !platformReadsTokenFromEnvironment(QGuiApplication::platformName())) {
    activate();
    return;
  }
  withEnvironmentVariable(environmentVariable, token.toLatin1(), activate);
}

} // namespace ActivationToken
