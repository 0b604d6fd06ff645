#pragma once

#include <QProcessEnvironment>
#include <QStringList>
#include <optional>

// The switches the web engine starts with: the ones it was given, and the one the app adds.
// With the engine's sandbox off (QTWEBENGINE_DISABLE_SANDBOX, or --no-sandbox among its
// switches) its zygote processes, which exist to start sandboxed children quickly, are left out
// (--no-zygote): two processes fewer beside the page's, and their memory.
class WebEngineSwitches {
public:
  // The variable that gives the engine its switches.
  static constexpr auto flagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";

  // The switches given: QTWEBENGINE_CHROMIUM_FLAGS, or the arguments after --webEngineArgs when
  // that is unset (the variable replaces the command line's).
  static QStringList given(const QProcessEnvironment &environment, const QStringList &arguments);

  // The value QTWEBENGINE_CHROMIUM_FLAGS takes for the process (set before any thread runs, see
  // TranscriptRendering::decideAtStart); none when it stays as it is (the sandbox on,
  // --no-zygote given, or switches given on the command line, which the variable would replace).
  static std::optional<QString> engineFlags(const QProcessEnvironment &environment,
                                            const QStringList &arguments);
};
