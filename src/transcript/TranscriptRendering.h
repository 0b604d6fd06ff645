#pragma once

#include "platform/OpenGLRasteriser.h"

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QStringList>
#include <utility>

// How the transcript's web views draw. Normally through OpenGL: the web engine draws in
// contexts shared with one made before it starts, and the window composes the views through
// OpenGL. Where that OpenGL would run in software anyway, the views draw without it: the web
// engine composes its pages itself and hands the views finished pictures, so that the process
// neither loads a software OpenGL driver nor composes the whole window through it on every
// frame.
//
// The process's mode is decided once, before the application object exists: what the web
// engine and the X platform read from the environment later is put there then, while no other
// thread runs, and never changed afterwards.
class TranscriptRendering {
public:
  enum class Mode { openGL, software };
  using Variables = QList<std::pair<QByteArray, QByteArray>>;

  // Set (to anything but empty or "0"): OpenGL drawing even where it runs on a software
  // rasteriser. The software drawing the user asks for by name still wins.
  static constexpr auto openGLOnSoftwareVariable = "QUORVEX5_OPENGL_ON_SOFTWARE";

  // Software when the web engine is told to leave the GPU alone (--disable-gpu among its
  // switches: QTWEBENGINE_CHROMIUM_FLAGS, or the arguments after --webEngineArgs when that is
  // unset), when Mesa is told to draw in software (LIBGL_ALWAYS_SOFTWARE), when Qt Quick is told
  // to use its software renderer (QT_QUICK_BACKEND), or when the display's OpenGL is a software
  // rasteriser and openGLOnSoftwareVariable is not set.
  static Mode modeFor(const QProcessEnvironment &environment, const QStringList &arguments,
                      OpenGLRasteriser::Kind rasteriser = OpenGLRasteriser::Kind::unknown);

  // The variables to set for a process of that mode, environment and arguments before anything
  // reads them: in software no OpenGL integration for the X platform (the web engine's question
  // whether its threads may use OpenGL would otherwise load the driver and make a throw-away
  // context in it), unless the user chose one; the web engine's flags as
  // WebEngineSwitches::engineFlags gives them.
  static Variables variablesFor(Mode mode, const QProcessEnvironment &environment,
                                const QStringList &arguments);

  // Decides this process's mode from its environment, its arguments and, when it will show on
  // an X display, what that display's OpenGL draws with, and sets variablesFor(). Call first in
  // main, before the application object and any thread exist; programs the process starts
  // inherit the variables.
  static void decideAtStart(int argc, char **argv);

  // This process's: as decided at the start, else decided once from its environment and
  // arguments.
  static Mode mode();
};
