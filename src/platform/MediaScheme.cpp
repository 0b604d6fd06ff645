#include "platform/MediaScheme.h"

#include <QWebEngineUrlScheme>

namespace MediaScheme {

void registerScheme() {
  static bool registered = false;
  if (registered)
    return;
  registered = true;
  QWebEngineUrlScheme scheme(name);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // No local access: a page of this scheme reaches local files only through the scheme's
  // handler, which serves what the page was given; with it, any page could read any file:// URL.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

} // namespace MediaScheme
