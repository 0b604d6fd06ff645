#include "transcript/WebContentWindow.h"

#include "transcript/TranscriptRendering.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformbackingstore.h>

namespace {

// The platform whose windows can switch in place.
constexpr auto x11Platform = "xcb";

} // namespace

void WebContentWindow::prepare(QWidget *widget) {
  // A view that draws in software is drawn with the rest of the window, as it is.
  if (TranscriptRendering::mode() == TranscriptRendering::Mode::software)
    return;
  QWidget *top = widget->window();
  QWindow *window = top->windowHandle();
  // Not made yet: Qt makes it for OpenGL from the start once the view is in it.
  if (!window || !window->handle() || window->surfaceType() == QSurface::OpenGLSurface)
    return;
  if (QGuiApplication::platformName() != QLatin1String(x11Platform))
    return;
  QBackingStore *store = top->backingStore();
  if (!store || !store->handle())
    return;
  // With the window's surface already OpenGL Qt keeps it when the view joins; the backing store
  // then composes the window through OpenGL, in the context it makes here, shared with the one
  // the web engine draws in.
  window->setSurfaceType(QSurface::OpenGLSurface);
  store->handle()->setRhiConfig(
      QPlatformBackingStoreRhiConfig(QPlatformBackingStoreRhiConfig::OpenGL));
}
