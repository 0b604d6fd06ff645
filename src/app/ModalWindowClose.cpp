/*
 * Listens to the application's raw X events for the window manager's delete request to one window,
 * and quits while a modal widget is active. The constructor looks up two atoms and installs the
 * filter only if both exist, so without an X11 connection nothing is filtered. Every event that
 * does not match is passed on to Qt.
 */
#include "app/ModalWindowClose.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <xcb/xcb.h>

namespace {

constexpr auto xcbEventType = "xcb_generic_event_t";
constexpr quint8 xcbSentEventFlag = 0x80;

// The 1 asks for existing atoms only, so an unknown name gives 0, as a failed reply does. The
// caller owns the reply and frees it.
quint32 internedAtom(xcb_connection_t *connection, const char *name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 1, quint16(qstrlen(name)), name);
  xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (!reply)
    return 0;
  const quint32 atom = reply->atom;
  std::free(reply);
  return atom;
}

} // namespace

ModalWindowClose::ModalWindowClose(QWidget &window, QObject *parent)
    : QObject(parent), window_(window) {
  const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection())
    return;
  protocolsAtom_ = internedAtom(x11->connection(), "WM_PROTOCOLS");
  deleteWindowAtom_ = internedAtom(x11->connection(), "WM_DELETE_WINDOW");
  if (protocolsAtom_ && deleteWindowAtom_)
    QCoreApplication::instance()->installNativeEventFilter(this);
}

ModalWindowClose::~ModalWindowClose() {
  QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool ModalWindowClose::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
  if (eventType != xcbEventType)
    return false;
  const auto *event = static_cast<const xcb_generic_event_t *>(message);
  // The top bit marks an event sent by another client: 0x80 + 33 masks back to 33, a client
  // message.
  if ((event->response_type & ~xcbSentEventFlag) != XCB_CLIENT_MESSAGE)
    return false;
  const auto *request = static_cast<const xcb_client_message_event_t *>(message);
  if (request->format != 32 || request->type != protocolsAtom_ ||
      request->data.data32[0] != deleteWindowAtom_ || !window_.internalWinId() ||
      request->window != quint32(window_.internalWinId()) || !QApplication::activeModalWidget())
    return false;
  QCoreApplication::quit();
  return true;
}
