/*
 * Turns one of two constant colour tables into a QPalette and installs it for the whole
 * application. Both looks go through appPaletteFrom(), so they differ only in their table's
 * numbers. apply() sees to the style first and then replaces the palette, and can be called again
 * to switch looks.
 */
#include "app/AppPalettes.h"

#include "app/AppStyle.h"

#include <QApplication>

namespace {

// Both tables fill this by position and all members share one type, so a member added or moved
// here without the same change in both tables shifts colours with no compile error.
struct AppPaletteColours {
  QRgb window, windowText, base, alternateBase, text, button, buttonText, brightText, highlight,
      highlightedText, link, linkVisited, toolTipBase, toolTipText, placeholderText, light,
      midlight, mid, dark, shadow, disabledText;
};

// Light: the Fusion defaults, written out; dark: the same relations on a dark ground.
constexpr AppPaletteColours appPaletteLight{
    0xffefefef, 0xff000000, 0xffffffff, 0xfff7f7f7, 0xff000000, 0xffefefef, 0xff000000,
    0xffffffff, 0xff308cc6, 0xffffffff, 0xff0000ff, 0xffff00ff, 0xffffffdc, 0xff000000,
    0xff7f7f7f, 0xffffffff, 0xffcacaca, 0xffb8b8b8, 0xff9f9f9f, 0xff767676, 0xffbebebe};
constexpr AppPaletteColours appPaletteDark{
    0xff2b2b2e, 0xffe6e6e6, 0xff1e1e20, 0xff262629, 0xffe6e6e6, 0xff35353a, 0xffe6e6e6,
    0xffffffff, 0xff3d7fd6, 0xffffffff, 0xff6cb4ff, 0xffc58cff, 0xff3a3a3f, 0xffe6e6e6,
    0xff8c8c90, 0xff4a4a50, 0xff404045, 0xff2a2a2e, 0xff1a1a1c, 0xff000000, 0xff6e6e72};

QPalette appPaletteFrom(const AppPaletteColours &c) {
  QPalette palette;
  const struct {
    QPalette::ColorRole role;
    QRgb colour;
  } roles[] = {
      {QPalette::Window, c.window},
      {QPalette::WindowText, c.windowText},
      {QPalette::Base, c.base},
      {QPalette::AlternateBase, c.alternateBase},
      {QPalette::Text, c.text},
      {QPalette::Button, c.button},
      {QPalette::ButtonText, c.buttonText},
      {QPalette::BrightText, c.brightText},
      {QPalette::Highlight, c.highlight},
      {QPalette::HighlightedText, c.highlightedText},
      {QPalette::Link, c.link},
      {QPalette::LinkVisited, c.linkVisited},
      {QPalette::ToolTipBase, c.toolTipBase},
      {QPalette::ToolTipText, c.toolTipText},
      {QPalette::PlaceholderText, c.placeholderText},
      {QPalette::Light, c.light},
      {QPalette::Midlight, c.midlight},
      {QPalette::Mid, c.mid},
      {QPalette::Dark, c.dark},
      {QPalette::Shadow, c.shadow},
  };
  for (const auto &entry : roles)
    palette.setColor(QPalette::All, entry.role, QColor::fromRgba(entry.colour));
  // Has to follow the loop above, since QPalette::All writes the disabled group too. In the dark
  // look, disabled Text is first 0xffe6e6e6 and ends as 0xff6e6e72, while the active and inactive
  // groups keep the first value.
  for (const QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
    palette.setColor(QPalette::Disabled, role, QColor::fromRgba(c.disabledText));
  return palette;
}

} // namespace

namespace AppPalettes {

QPalette light() {
  return appPaletteFrom(appPaletteLight);
}
QPalette dark() {
  return appPaletteFrom(appPaletteDark);
}

void apply(bool dark) {
  // An AppStyle already in place is kept, so switching looks changes only the palette.
  // QApplication takes ownership of the new style.
  if (!qobject_cast<AppStyle *>(QApplication::style()))
    QApplication::setStyle(new AppStyle);
  // The parameter hides the function dark() in here, hence the qualified call.
  QApplication::setPalette(dark ? AppPalettes::dark() : AppPalettes::light());
}

} // namespace AppPalettes
