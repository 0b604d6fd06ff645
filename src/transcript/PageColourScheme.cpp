#include "transcript/PageColourScheme.h"

namespace PageColourScheme {

QString rule(bool dark) {
  return dark ? QStringLiteral(":where(:root){color-scheme:dark;}")
              : QStringLiteral(":where(:root){color-scheme:light;}");
}

QString styleElement(bool dark) {
  return QStringLiteral("<style id=\"quorvex-colour-scheme\">") + rule(dark) +
         QStringLiteral("</style>");
}

} // namespace PageColourScheme
