/*
 * Opens a connection to an X server, asks it for the extensions of direct rendering and turns the
 * replies into a Kind. The questions go out together before a reply is read, so they share one
 * round trip. The connection then passes to heldConnection, which a Qt pre-routine closes when the
 * application object is constructed; when that object already exists, it is closed at once.
 */
#include "platform/OpenGLRasteriser.h"

#include <QCoreApplication>
#include <array>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

// The X extensions through which Mesa's clients draw on the graphics hardware.
constexpr std::array directRenderingExtensions{"DRI3", "DRI2"};

xcb_connection_t *heldConnection = nullptr;

void closeHeldConnection() {
  if (heldConnection)
    xcb_disconnect(heldConnection);
  heldConnection = nullptr;
}

// Keeps the connection until the application object starts.
void holdUntilTheApplicationStarts(xcb_connection_t *connection) {
  closeHeldConnection();
  heldConnection = connection;
  if (QCoreApplication::instance())
    closeHeldConnection();
  else
    qAddPreRoutine(closeHeldConnection);
}

} // namespace

namespace OpenGLRasteriser {

Kind ofXDisplay(const QByteArray &display) {
  xcb_connection_t *connection =
      xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
  // xcb_connect returns an object even when it fails, and that object still has to be
  // disconnected.
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return Kind::unknown;
  }
  std::array<xcb_query_extension_cookie_t, directRenderingExtensions.size()> asked{};
  for (std::size_t i = 0; i < asked.size(); ++i)
    asked[i] = xcb_query_extension(connection, std::strlen(directRenderingExtensions[i]),
                                   directRenderingExtensions[i]);
  bool answered = true;
  bool direct = false;
  for (const xcb_query_extension_cookie_t &cookie : asked) {
    xcb_query_extension_reply_t *reply = xcb_query_extension_reply(connection, cookie, nullptr);
    // One missing reply makes the result unknown, even when the other extension is present.
    if (!reply) {
      answered = false;
      continue;
    }
    direct = direct || reply->present;
    std::free(reply);
  }
  holdUntilTheApplicationStarts(connection);
  if (!answered)
    return Kind::unknown;
  return direct ? Kind::hardware : Kind::software;
}

} // namespace OpenGLRasteriser
