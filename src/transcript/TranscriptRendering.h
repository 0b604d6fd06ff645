#pragma once

#include <QProcessEnvironment>
#include <QStringList>

// How the transcript's web views draw. Normally through OpenGL: the web engine draws in
// contexts shared with one made before it starts, and the window composes the views through
// OpenGL. Where that OpenGL would run in software anyway, the views draw without it: the web
// engine composes its pages itself and hands the views finished pictures, so that the process
// neither loads a software OpenGL driver nor composes the whole window through it on every
// frame.
class TranscriptRendering {
public:
  enum class Mode { openGL, software };

  // Software when the web engine is told to leave the GPU alone (--disable-gpu among its
  // switches: QTWEBENGINE_CHROMIUM_FLAGS, or the arguments after --webEngineArgs when that is
  // unset), when Mesa is told to draw in software (LIBGL_ALWAYS_SOFTWARE), or when Qt Quick is
  // told to use its software renderer (QT_QUICK_BACKEND).
  static Mode modeFor(const QProcessEnvironment &environment, const QStringList &arguments);

  // This process's, decided once from its environment and arguments.
  static Mode mode();
};
