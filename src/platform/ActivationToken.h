#pragma once

#include <QString>
#include <functional>

// Hands a window-activation token to the display's platform plugin for one activation. Only
// Wayland uses such a token (xdg-activation); X11 and every other platform ignore it, and there
// the environment is never touched.
//
// Qt 6.4 offers no way to give its Wayland plugin a token for an activation: QtGui declares no
// Wayland native interface (the application one arrives in 6.5 and takes no token either), and
// the plugin's own setter belongs to its private client library. The plugin reads the token
// from the environment when a window asks to be activated, so on Wayland alone the token is put
// there while `activate` runs, and whatever the environment held before comes back afterwards.
// That changes the environment while the application's other threads may read it: the one
// place left that does.
namespace ActivationToken {

inline constexpr auto environmentVariable = "XDG_ACTIVATION_TOKEN";
// Tokens are short opaque texts; anything longer than this came from a misbehaving peer.
inline constexpr qsizetype maximumLength = 1024;

// Whether a token from outside is one to hand over: not empty, bounded, and printable ASCII
// (it goes into the environment as it stands).
bool acceptable(const QString &token);

// Whether the platform plugin of this name reads the token from the environment: Qt's Wayland
// plugins ("wayland", "wayland-egl", ...).
bool platformReadsTokenFromEnvironment(const QString &platformName);

// Runs `activate`, with the token handed over when it is acceptable and the running platform
// takes one.
void activateWith(const QString &token, const std::function<void()> &activate);

} // namespace ActivationToken
