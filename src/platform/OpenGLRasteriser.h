#pragma once

#include <QByteArray>

// What an X display's clients would draw OpenGL with, told from the X server's extensions alone:
// no OpenGL library is loaded and no context made. Mesa reaches the graphics hardware only
// through the server's DRI3 or DRI2; a server that offers neither (Xvfb, most VNC servers, a
// display forwarded over the network, a virtual machine's without 3D) leaves every client
// Mesa's software rasteriser (llvmpipe, softpipe, swrast). A server with either keeps its
// clients' OpenGL on the driver, which may still be a software one: it is left to it.
namespace OpenGLRasteriser {

enum class Kind { unknown, hardware, software };

// The display as DISPLAY names it (empty: DISPLAY's own); unknown when it cannot be reached.
// One connection of its own, with the two questions asked together. It stays open until the
// application object starts (then it has its own): an X server left without clients resets
// itself, and the application's connection would wait for that (some 40 ms on Xvfb).
Kind ofXDisplay(const QByteArray &display);

} // namespace OpenGLRasteriser
