#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <optional>

class Preferences;

// One installed message-style bundle, as read from its "Contents/Info.plist". The renderer
// writes pages from the templates under `resourcesURL`.
struct AdiumMessageStyle {
  QString id;
  QString name;
  QString url;          // absolute path of the bundle folder, as listed in the styles folder
  QString resourcesURL; // `url` + "/Contents/Resources", in the case the bundle writes it
  int version = 0;      // "MessageViewVersion", 1 to 4
  std::optional<QString> defaultVariant;
  QString defaultFontFamily;
  int defaultFontSize = 0; // pixels, 1 to 96
  bool showsUserIcons = true;

  bool operator==(const AdiumMessageStyle &) const = default;
};

size_t qHash(const AdiumMessageStyle &style, size_t seed = 0);

// Reading and validating bundles, and their variants. Nothing here is cached: every call reads
// the disk, so a bundle changed behind the application's back shows up at once.
namespace AdiumMessageStyleBundle {

inline constexpr auto bundleExtension = "quorvexview";
inline constexpr auto infoPlistPath = "Contents/Info.plist";
inline constexpr auto resourcesPath = "Contents/Resources";
inline constexpr auto variantsFolder = "Variants";
inline constexpr auto variantExtension = "css";
// Preference key prefix of the chosen variant; the style's id follows.
inline constexpr auto variantPreferencePrefix = "messageViewVariant.";

// The bundle folder at path as a style, or none when it is not a valid bundle. The files the
// format names are found in any case when the exact name is missing ("Contents/info.plist").
std::optional<AdiumMessageStyle> read(const QString &path);

// Whether the folder name carries the bundle extension (in any mix of cases).
bool hasBundleExtension(const QString &path);

// The names of the ".css" files in the resources folder's "Variants" (the extension and the
// folder's name in any case), in file-manager order ("Dark 9" before "Dark 10"); empty when the
// folder is missing or unreadable.
QStringList variants(const AdiumMessageStyle &style);

// The stored choice when it is still a variant, else the default variant when it is one, else
// the first variant; none for a style without variants.
std::optional<QString> selectedVariant(const AdiumMessageStyle &style,
                                       const Preferences &preferences);

// The order a file manager lists names in: negative, zero or positive.
int compareNames(const QString &left, const QString &right);

} // namespace AdiumMessageStyleBundle
