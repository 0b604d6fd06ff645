/*
 * Looks the icon up in the theme, with built-in PNGs, one per listed size, as the fallback.
 */
#include "app/ApplicationIcon.h"

QIcon ApplicationIcon::make() {
  return QIcon::fromTheme(QLatin1String(name), bundled());
}

QIcon ApplicationIcon::bundled() {
  QIcon icon;
  for (const int size : sizes)
    icon.addFile(QStringLiteral(":/AppIcon/%1x%1/apps/%2.png").arg(size).arg(QLatin1String(name)),
                 QSize(size, size));
  return icon;
}
