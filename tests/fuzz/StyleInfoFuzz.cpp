// A message style's "Contents/Info.plist" (XML or binary) as the bundle reader reads it from a
// style someone downloaded, with its variants listed and one chosen.
#include "FuzzSupport.h"
#include "platform/Preferences.h"
#include "transcript/AdiumMessageStyle.h"

// Writes the part of the bundle that stays the same for the whole run: a message template and two
// variant sheets. The Info.plist is left to each input.
void fuzzsupport::prepareTarget() {
  const QString resources = fuzzsupport::scratchFolder() + QStringLiteral("/Fuzz.quorvexview/") +
                            QLatin1String(AdiumMessageStyleBundle::resourcesPath);
  fuzzsupport::writeFile(resources + QStringLiteral("/Incoming/Content.html"),
                         "<div>%message%</div>");
  fuzzsupport::writeFile(resources + QStringLiteral("/Variants/Dark.css"), "body {}");
  fuzzsupport::writeFile(resources + QStringLiteral("/Variants/Light 10.css"), "body {}");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Made at the first input and kept for the later ones, unlike the plist.
  static Preferences preferences(fuzzsupport::scratchFolder() +
                                 QStringLiteral("/style/prefs.conf"));
  const QString bundle = fuzzsupport::scratchFolder() + QStringLiteral("/Fuzz.quorvexview");
  // Replaces the plist of the input before; the file is truncated first, so a shorter input leaves
  // no old tail behind.
  fuzzsupport::writeFile(bundle + u'/' + QLatin1String(AdiumMessageStyleBundle::infoPlistPath),
                         fuzzsupport::bytes(data, size));
  const std::optional<AdiumMessageStyle> style = AdiumMessageStyleBundle::read(bundle);
  if (!style)
    return 0;
  // Both ranges include their ends: version 4 and font size 96 pass, version 5 or size 97 ends the
  // run. A bundle that is refused is a valid outcome.
  if (style->version < 1 || style->version > 4 || style->defaultFontSize < 0 ||
      style->defaultFontSize > 96)
    fuzzsupport::fail("a style read with values out of their range");
  AdiumMessageStyleBundle::variants(*style);
  AdiumMessageStyleBundle::selectedVariant(*style, preferences);
  return 0;
}
