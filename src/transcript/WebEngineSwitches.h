#pragma once

#include <QProcessEnvironment>
#include <QStringList>
#include <optional>

// The switches the web engine starts with: the ones it was given, and the one the app adds.
// With the engine's sandbox off (QTWEBENGINE_DISABLE_SANDBOX, or --no-sandbox among its
// switches) every child runs unsandboxed, so the zygote kept for unsandboxed children is left out
// (--no-unsandboxed-zygote): a process fewer, and its memory. The other zygote stays, which pages'
// processes are forked from: without it each is forked from the app's own process, and the
// copy-on-write faults that follow hold the main thread for tens of milliseconds at every start
// of a page's process.
class WebEngineSwitches {
public:
  // The variable that gives the engine its switches.
  static constexpr auto flagsVariable = "QTWEBENGINE_CHROMIUM_FLAGS";

  // The switches given: QTWEBENGINE_CHROMIUM_FLAGS, or the arguments after --webEngineArgs when
  // that is unset (the variable replaces the command line's).
  static QStringList given(const QProcessEnvironment &environment, const QStringList &arguments);

  // The value QTWEBENGINE_CHROMIUM_FLAGS takes for the process (set before any thread runs, see
  // TranscriptRendering::decideAtStart); none when it stays as it is (the sandbox on,
  // --no-unsandboxed-zygote given, or switches given on the command line, which the variable would
  // replace).
  static std::optional<QString> engineFlags(const QProcessEnvironment &environment,
                                            const QStringList &arguments);
};
