#pragma once

#include <QString>
#include <functional>

// Hands a window-activation token to the display's platform plugin for one activation. Qt's
// Wayland plugin takes the token for xdg-activation from the environment when a window asks to
// be activated; the X11 plugin ignores it. The token is there only while `activate` runs, and
// whatever the environment held before comes back afterwards, so a later activation that was
// not asked for by the token's giver never uses it.
namespace ActivationToken {

inline constexpr auto environmentVariable = "XDG_ACTIVATION_TOKEN";
// Tokens are short opaque texts; anything longer than this came from a misbehaving peer.
inline constexpr qsizetype maximumLength = 1024;

// Whether a token from outside is one to hand over: not empty, bounded, and printable ASCII
// (it goes into the environment as it stands).
bool acceptable(const QString &token);

// Runs `activate` with the token in place when it is acceptable, without it otherwise.
void activateWith(const QString &token, const std::function<void()> &activate);

} // namespace ActivationToken
