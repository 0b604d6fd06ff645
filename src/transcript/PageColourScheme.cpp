#include "transcript/PageColourScheme.h"

namespace PageColourScheme {

QString rule(bool dark) {
  return dark ? QStringLiteral(":where(:root){color-scheme:dark;}")
              : QStringLiteral(":where(:root){color-scheme:light;}");
}

QString styleElement(bool dark) {
  // A style's text that names no colour stays black, as the style's author saw it: the dark
  // scheme would otherwise turn it light, also on the light bubbles of a style that set only
  // their ground.
  return QStringLiteral("<style id=\"quorvex-colour-scheme\">") + rule(dark) +
         QStringLiteral(":where(:root){color:#000;}</style>");
}

} // namespace PageColourScheme
