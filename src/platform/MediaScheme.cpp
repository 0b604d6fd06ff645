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
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                  QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

} // namespace MediaScheme
