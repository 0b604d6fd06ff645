#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <optional>

class Preferences;

// The ten installed sets of online and offline status pictures.
enum class StatusIconStyle {
  aquaTabs,
  cubert,
  droplet,
  marine,
  nectar,
  tablets,
  tablets4,
  torn,
  whirl,
  whisp
};

QList<StatusIconStyle> allStatusIconStyles();
// The set's id ("aqua-tabs", "tablets-4", ...): its stored text and its identity.
QString statusIconStyleId(StatusIconStyle style);
// The set's display name ("Aqua Tabs", "Tablets 4", ...).
QString statusIconStyleName(StatusIconStyle style);
// Exact comparison with the ten ids; anything else, member names included, gives no set.
std::optional<StatusIconStyle> statusIconStyleFromId(const QString &id);

// The set stored under "contactStatusIconStyle"; Aqua Tabs when nothing, or no set's id, is
// stored.
StatusIconStyle preferredStatusIconStyle(const Preferences &preferences);

// The application's resources folder: the compiled-in Qt resources.
inline const QString defaultResourcesRoot = QStringLiteral(":");

// The set's picture "available" or "offline", read from
// "<resources>/StatusIcons/<id>/<name>.png" at every call; nothing when resourcesRoot is empty
// or the file cannot be read.
std::optional<QImage> statusIconImage(StatusIconStyle style, const QString &imageName,
                                      const QString &resourcesRoot = defaultResourcesRoot);
