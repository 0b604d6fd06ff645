/*
 * Reads a message-style bundle from disk into a plain value and works out which of its variants
 * applies. Reading goes from the property list to the resources folder, then checks both before
 * building the style, so a caller gets either a complete style or none. Optional keys fall back to
 * defaults or to the folder's name. Variants are listed afresh from the style's resources folder
 * on each call, and choosing one relies on that sorted list for its last resort.
 */
#include "transcript/AdiumMessageStyle.h"

#include "platform/Preferences.h"
#include "transcript/MessageStyleFiles.h"
#include "transcript/PropertyListGuard.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <plist/plist.h>

namespace {

constexpr auto adiumStyleVersionKey = "MessageViewVersion";
constexpr auto adiumStyleMinimumCompatibleKey = "MessageViewVersion_MinimumCompatible";
constexpr auto adiumStylePackageTypeKey = "CFBundlePackageType";
constexpr auto adiumStyleIdentifierKey = "CFBundleIdentifier";
constexpr auto adiumStyleNameKey = "CFBundleName";
constexpr auto adiumStyleDefaultVariantKey = "DefaultVariant";
constexpr auto adiumStyleFontFamilyKey = "DefaultFontFamily";
constexpr auto adiumStyleFontSizeKey = "DefaultFontSize";
constexpr auto adiumStyleShowsUserIconsKey = "ShowsUserIcons";

constexpr auto adiumStylePackageType = "AdIM";
constexpr auto adiumStyleDefaultFontFamily = "-apple-system";
constexpr int adiumStyleDefaultFontSize = 13;
// A size outside these bounds takes the nearest one; one of zero or less, the default.
constexpr qint64 adiumStyleSmallestFontSize = 1;
constexpr qint64 adiumStyleLargestFontSize = 96;
constexpr qint64 adiumStyleOldestVersion = 1;
constexpr qint64 adiumStyleNewestVersion = 4;
// A bundle that needs a reader newer than this one is refused.
constexpr qint64 adiumStyleReaderVersion = 5;

// Either name is enough for a bundle to count as having content; the incoming one covers bundles
// that keep it in a subfolder.
const QStringList &adiumStyleContentTemplates() {
  static const QStringList templates = {QStringLiteral("Content.html"),
                                        QStringLiteral("Incoming/Content.html")};
  return templates;
}

// Property-list numbers as integers: booleans are 0 or 1, reals are truncated toward zero
// (clamped, so that a huge or non-finite real cannot overflow). Any other type is absent.
std::optional<qint64> adiumStyleInteger(plist_t dict, const char *key) {
  // The node still belongs to the dictionary, so it is not freed here.
  const plist_t node = plist_dict_get_item(dict, key);
  if (!node)
    return std::nullopt;
  switch (plist_get_node_type(node)) {
  case PLIST_UINT: {
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    // Negative integers are kept as their two's complement.
    return static_cast<qint64>(value);
  }
  case PLIST_REAL: {
    double value = 0;
    plist_get_real_val(node, &value);
    // Clamping leaves a NaN as it is, and converting one to an integer is undefined, so it is
    // answered before the clamp.
    if (std::isnan(value))
      return 0;
    // Just under the largest 64-bit integer, about 9.22e18, so the conversion below fits. A real
    // of 13.9 gives 13, -0.5 gives 0 and 1e300 gives 9000000000000000000.
    constexpr double limit = 9.0e18;
    return static_cast<qint64>(std::trunc(std::clamp(value, -limit, limit)));
  }
  case PLIST_BOOLEAN: {
    uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value ? 1 : 0;
  }
  default:
    return std::nullopt;
  }
}

std::optional<QString> adiumStyleText(plist_t dict, const char *key) {
  const plist_t node = plist_dict_get_item(dict, key);
  if (!node || plist_get_node_type(node) != PLIST_STRING)
    return std::nullopt;
  // The library allocates the string and hands it over; it is released with free once QString has
  // made its own copy.
  char *value = nullptr;
  plist_get_string_val(node, &value);
  const QString text = QString::fromUtf8(value);
  std::free(value);
  return text;
}

// The last extension of a file name; a name whose only dot leads it (".css") has none.
qsizetype adiumStyleExtensionDot(const QString &name) {
  // "Dark.v2.css" answers 7, the dot before "css". ".css" has its dot at 0 and "Dark" has none,
  // and both answer -1.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 ? dot : -1;
}

int adiumStyleFontSize(std::optional<qint64> size) {
  if (!size || *size <= 0)
    return adiumStyleDefaultFontSize;
  // The clamp runs on the 64-bit value, before the narrowing to int: 200 becomes 96, and a number
  // too large for an int cannot wrap round.
  return static_cast<int>(std::clamp(*size, adiumStyleSmallestFontSize, adiumStyleLargestFontSize));
}

// Whether the resources folder holds a content template under any of its names.
bool adiumStyleHasContent(const std::optional<QString> &resources, const QString &bundle) {
  // A resources folder reached by a link out of the bundle would let its files in.
  if (!resources || !MessageStyleFiles::isInside(*resources, bundle))
    return false;
  return std::any_of(adiumStyleContentTemplates().cbegin(), adiumStyleContentTemplates().cend(),
                     [&resources](const QString &name) {
                       // Any item of that name counts, a broken link included.
                       return MessageStyleFiles::find(*resources, name).has_value();
                     });
}

} // namespace

size_t qHash(const AdiumMessageStyle &style, size_t seed) {
  // Whether a default variant exists is hashed beside its text, so a missing one and an empty one,
  // which compare as different, also feed the hash differently.
  return qHashMulti(seed, style.id, style.name, style.url, style.resourcesURL, style.version,
                    style.defaultVariant.has_value(), style.defaultVariant.value_or(QString()),
                    style.defaultFontFamily, style.defaultFontSize, style.showsUserIcons);
}

namespace AdiumMessageStyleBundle {

bool hasBundleExtension(const QString &path) {
  // Cleaning the path drops a trailing slash, without which the file name would come out empty for
  // a folder given as "Waves.quorvexview/".
  const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
  const qsizetype dot = adiumStyleExtensionDot(name);
  return dot > 0 && name.sliced(dot + 1).toLower() == QLatin1String(bundleExtension);
}

std::optional<AdiumMessageStyle> read(const QString &path) {
  // Every listing of the styles folder reads this file, so a hostile one must fail quickly.
  const std::optional<QString> infoPath =
      MessageStyleFiles::find(path, QLatin1String(infoPlistPath));
  const std::optional<QByteArray> bytes =
      infoPath ? MessageStyleFiles::read(*infoPath, path, MessageStyleFiles::infoPlistCap)
               : std::nullopt;
  if (!bytes)
    return std::nullopt;
  const PropertyListGuard::PropertyList plist =
      PropertyListGuard::parse(*bytes, MessageStyleFiles::infoPlistCap, *infoPath);
  // Borrowed from the owner above, which has to stay in scope for as long as keys are read.
  const plist_t parsed = plist.get();
  if (!parsed || plist_get_node_type(parsed) != PLIST_DICT)
    return std::nullopt;

  // A missing or unusable version becomes 0, which is below the oldest accepted one, so the key is
  // in effect required.
  const qint64 version = adiumStyleInteger(parsed, adiumStyleVersionKey).value_or(0);
  const std::optional<qint64> minimumCompatible =
      adiumStyleInteger(parsed, adiumStyleMinimumCompatibleKey);
  const std::optional<QString> packageType = adiumStyleText(parsed, adiumStylePackageTypeKey);

  const std::optional<QString> resources =
      MessageStyleFiles::find(path, QLatin1String(resourcesPath));

  // The two optional keys refuse a bundle only when present: a minimum of 4 passes and 5 does not,
  // and a package type must match exactly. A package type that is not a string reads as absent and
  // passes.
  if (!hasBundleExtension(path) || version < adiumStyleOldestVersion ||
      version > adiumStyleNewestVersion ||
      (minimumCompatible && *minimumCompatible >= adiumStyleReaderVersion) ||
      (packageType && *packageType != QLatin1String(adiumStylePackageType)) ||
      !adiumStyleHasContent(resources, path))
    return std::nullopt;

  // The extension was checked above, so the dot exists and "Waves.quorvexview" yields "Waves".
  // That name stands in for a missing identifier as well as a missing display name, so renaming
  // such a bundle changes its id, and with it the key of its stored variant.
  const QString fileName = QFileInfo(QDir::cleanPath(path)).fileName();
  const QString folderName = fileName.left(adiumStyleExtensionDot(fileName));
  const std::optional<qint64> fontSize = adiumStyleInteger(parsed, adiumStyleFontSizeKey);
  // Icons are shown unless the key reads as zero: false and 0 hide them, while a missing key or
  // one of another type counts as 1.
  const std::optional<qint64> showsUserIcons =
      adiumStyleInteger(parsed, adiumStyleShowsUserIconsKey);
  return AdiumMessageStyle{
      .id = adiumStyleText(parsed, adiumStyleIdentifierKey).value_or(folderName),
      .name = adiumStyleText(parsed, adiumStyleNameKey).value_or(folderName),
      .url = path,
      .resourcesURL = *resources,
      .version = static_cast<int>(version),
      .defaultVariant = adiumStyleText(parsed, adiumStyleDefaultVariantKey),
      .defaultFontFamily = adiumStyleText(parsed, adiumStyleFontFamilyKey)
                               .value_or(QString::fromLatin1(adiumStyleDefaultFontFamily)),
      .defaultFontSize = adiumStyleFontSize(fontSize),
      .showsUserIcons = showsUserIcons.value_or(1) != 0,
  };
}

QStringList variants(const AdiumMessageStyle &style) {
  const std::optional<QString> found =
      MessageStyleFiles::find(style.resourcesURL, QLatin1String(variantsFolder));
  if (!found)
    return {};
  const QDir folder(*found);
  QStringList names;
  const QStringList entries = folder.entryList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QString &entry : entries) {
    const qsizetype dot = adiumStyleExtensionDot(entry);
    if (dot > 0 && entry.sliced(dot + 1).toLower() == QLatin1String(variantExtension))
      names.append(entry.left(dot));
  }
  // The folder is listed unsorted, so the order comes from here alone. Names the collator holds
  // equal, such as two that differ only in case, keep the order of the listing.
  std::stable_sort(names.begin(), names.end(),
                   [](const QString &a, const QString &b) { return compareNames(a, b) < 0; });
  return names;
}

std::optional<QString> selectedVariant(const AdiumMessageStyle &style,
                                       const Preferences &preferences) {
  const QStringList names = variants(style);
  if (names.isEmpty())
    return std::nullopt;
  const QString key = QLatin1String(variantPreferencePrefix) + style.id;
  if (preferences.contains(key)) {
    // A stored name is matched exactly, case included. When its file is gone the preference is
    // left as it is, so the choice applies again if the variant returns.
    if (const QString stored = preferences.stringValue(key); names.contains(stored))
      return stored;
  }
  if (style.defaultVariant && names.contains(*style.defaultVariant))
    return style.defaultVariant;
  return names.first();
}

int compareNames(const QString &left, const QString &right) {
  // Built once, on the first call, and kept: a default locale set later does not change the order.
  static const QCollator collator = [] {
    // Under the C locale Qt compares plain code units and ignores numeric mode; English keeps
    // "Dark 9" before "Dark 10" there too.
    const QLocale locale =
        QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator made(locale);
    made.setNumericMode(true);
    made.setCaseSensitivity(Qt::CaseInsensitive);
    return made;
  }();
  return collator.compare(left, right);
}

} // namespace AdiumMessageStyleBundle
