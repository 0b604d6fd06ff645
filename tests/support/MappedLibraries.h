#pragma once

#include <QStringList>

namespace testsupport {

// What a process (this one when pid is 0) has mapped of the web engine and of an OpenGL
// implementation: the GLX and EGL vendor libraries, Mesa's drivers and what they load, by
// /proc/<pid>/maps, each name once ("libQt6WebEngineCore", "libGLX_mesa", "swrast_dri"). QtGui
// itself links the vendor-neutral dispatchers (libGLX, libEGL, libOpenGL, libGLdispatch): they
// are in every Qt program and hold no implementation until a context is made.
QStringList mappedWebEngineAndOpenGL(qint64 pid = 0);

inline constexpr auto webEngineLibrary = "libQt6WebEngineCore";

// Of what mappedWebEngineAndOpenGL() found, the OpenGL implementation's libraries alone.
QStringList openGLDrivers(const QStringList &mapped);

} // namespace testsupport
