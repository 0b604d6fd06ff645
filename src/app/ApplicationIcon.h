#pragma once

#include <QIcon>
#include <array>

// Quorvex 5's own icon: the installed one of the icon theme (hicolor, where `cmake --install`
// puts it), else the same artwork built into the binary, so that a build run from its folder
// shows it too.
class ApplicationIcon {
public:
  static constexpr auto name = "quorvex5";
  // The hicolor sizes the artwork is drawn in, in pixels.
  static constexpr std::array<int, 9> sizes{16, 22, 24, 32, 48, 64, 128, 256, 512};

  static QIcon make();
  // The artwork built into the binary.
  static QIcon bundled();
};
