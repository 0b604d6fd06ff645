#pragma once

#include <QProcessEnvironment>
#include <QStringList>

// The switches the web engine was given. The app adds none: in particular the engine keeps its
// zygote with the sandbox off too, since without one each page's process is forked from the
// app's own, and the copy-on-write faults that follow hold the main thread for tens of
// milliseconds at every process start.
class WebEngineSwitches {
public:
  // The variable that gives the engine its switches.
  static constexpr auto flagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";

  // The switches given: QTWEBENGINE_CHROMIUM_FLAGS, or the arguments after --webEngineArgs when
  // that is unset (the variable replaces the command line's).
  static QStringList given(const QProcessEnvironment &environment, const QStringList &arguments);
};
