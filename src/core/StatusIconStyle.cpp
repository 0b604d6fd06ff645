#include "core/StatusIconStyle.h"

#include "platform/Preferences.h"

#include <QImageReader>

namespace {

struct StyleEntry {
  StatusIconStyle style;
  const char *id;
  const char *name;
};

constexpr StyleEntry styleTable[] = {
    {StatusIconStyle::aquaTabs, "aqua-tabs", "Aqua Tabs"},
    {StatusIconStyle::cubert, "cubert", "Cubert"},
    {StatusIconStyle::droplet, "droplet", "Droplet"},
    {StatusIconStyle::marine, "marine", "Marine"},
    {StatusIconStyle::nectar, "nectar", "Nectar"},
    {StatusIconStyle::tablets, "tablets", "Tablets"},
    {StatusIconStyle::tablets4, "tablets-4", "Tablets 4"},
    {StatusIconStyle::torn, "torn", "Torn"},
    {StatusIconStyle::whirl, "whirl", "Whirl"},
    {StatusIconStyle::whisp, "whisp", "Whisp"},
};

const StyleEntry &entry(StatusIconStyle style) {
  for (const StyleEntry &e : styleTable) {
    if (e.style == style)
      return e;
  }
  return styleTable[0];
}

} // namespace

QList<StatusIconStyle> allStatusIconStyles() {
  QList<StatusIconStyle> styles;
  for (const StyleEntry &e : styleTable)
    styles << e.style;
  return styles;
}

QString statusIconStyleId(StatusIconStyle style) {
  return QString::fromLatin1(entry(style).id);
}

QString statusIconStyleName(StatusIconStyle style) {
  return QString::fromLatin1(entry(style).name);
}

std::optional<StatusIconStyle> statusIconStyleFromId(const QString &id) {
  for (const StyleEntry &e : styleTable) {
    if (id == QLatin1String(e.id))
      return e.style;
  }
  return std::nullopt;
}

StatusIconStyle preferredStatusIconStyle(const Preferences &preferences) {
  const QString stored =
      preferences.stringValue(PreferenceKeys::contactStatusIconStyle, QStringLiteral("aqua-tabs"));
  return statusIconStyleFromId(stored).value_or(StatusIconStyle::aquaTabs);
}

std::optional<QImage> statusIconImage(StatusIconStyle style, const QString &imageName,
                                      const QString &resourcesRoot) {
  if (resourcesRoot.isEmpty())
    return std::nullopt;
  QImageReader reader(resourcesRoot + QStringLiteral("/StatusIcons/") + statusIconStyleId(style) +
                      u'/' + imageName + QStringLiteral(".png"));
  const QImage image = reader.read();
  if (image.isNull())
    return std::nullopt;
  return image;
}
