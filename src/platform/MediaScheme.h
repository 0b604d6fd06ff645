#pragma once

// The "quorvex-media" URL scheme through which transcript pages reach local files.
// Must be registered before the QApplication is made.
namespace MediaScheme {
inline constexpr auto name = "quorvex-media";
void registerScheme();
} // namespace MediaScheme
