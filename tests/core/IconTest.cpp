/*
 * Checks the icon code at three levels: looking up sets, names and pictures by id, the widgets
 * that show them, and the symbols drawn without any picture file. The widget and symbol tests
 * paint into a transparent image and judge the result by its pixels, so no window is shown. Where
 * the outcome depends on which picture files exist, a temporary folder takes the place of the
 * bundled resources and is filled one file at a time. A widget looks for its file again when its
 * state changes, so those tests copy a file first and call the setter afterwards.
 */
#include "core/ContactStatusIcon.h"
#include "core/ProtocolIcon.h"
#include "core/StatusIconStyle.h"
#include "core/SymbolIcon.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// DrawChildren without DrawWindowBackground leaves out the widget's own background, so a pixel the
// widget does not paint stays transparent. With the background drawn, opaquePixels() would count
// the whole area and a blank icon would pass.
QImage rendered(QWidget &widget) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Counts pixels with an alpha above 128 out of 255, so faint antialiased edges are left out and an
// untouched image gives 0.
int opaquePixels(const QImage &image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      count += image.pixelColor(x, y).alpha() > 128 ? 1 : 0;
  return count;
}

// A resources folder holding only the given files, copied from the bundled resources.
void copyResource(const QTemporaryDir &dir, const QString &relative) {
  const QString target = dir.filePath(relative);
  // QFile::copy() creates no folders: for "StatusIcons/droplet/available.png" the folder
  // StatusIcons/droplet has to exist first.
  QDir().mkpath(QFileInfo(target).path());
  // The copy also fails if the target is already there, so each file can be copied into a folder
  // only once. A failed ASSERT leaves just this helper; the calling test runs on and fails at its
  // own checks.
  ASSERT_TRUE(QFile::copy(":/" + relative, target)) << relative.toStdString();
}

} // namespace

// The order counts as well as the content: each style is compared with the row at the same index,
// so a new set needs its row at the matching place.
TEST(StatusIconStyle, TenSetsWithTheirIdsAndNames) {
  const QList<std::pair<QString, QString>> expected = {
      {"aqua-tabs", "Aqua Tabs"}, {"cubert", "Cubert"}, {"droplet", "Droplet"},
      {"marine", "Marine"},       {"nectar", "Nectar"}, {"tablets", "Tablets"},
      {"tablets-4", "Tablets 4"}, {"torn", "Torn"},     {"whirl", "Whirl"},
      {"whisp", "Whisp"}};
  const QList<StatusIconStyle> styles = allStatusIconStyles();
  // Stops the test on a mismatch, because the loop below indexes expected with positions taken
  // from styles.
  ASSERT_EQ(styles.size(), expected.size());
  for (int i = 0; i < styles.size(); ++i) {
    EXPECT_EQ(statusIconStyleId(styles[i]), expected[i].first);
    EXPECT_EQ(statusIconStyleName(styles[i]), expected[i].second);
    EXPECT_EQ(statusIconStyleFromId(expected[i].first), styles[i]);
  }
  EXPECT_EQ(styles.first(), StatusIconStyle::aquaTabs);
  // Near misses of real ids: a hyphen left out, the display name, camel case, capitals, a trailing
  // space. The lookup is exact and neither trims nor folds case.
  for (const char *id : {"tablets4", "Aqua Tabs", "aquaTabs", "AQUA-TABS", "", "whirl "})
    EXPECT_EQ(statusIconStyleFromId(id), std::nullopt) << id;
}

// Goes through a preference that is unset, valid, unknown and of the wrong type.
TEST(StatusIconStyle, StoredPreferenceFallsBackToAquaTabs) {
  testsupport::TempPreferences preferences;
  EXPECT_EQ(preferredStatusIconStyle(*preferences), StatusIconStyle::aquaTabs);
  preferences->setString("contactStatusIconStyle", "tablets-4");
  EXPECT_EQ(preferredStatusIconStyle(*preferences), StatusIconStyle::tablets4);
  // The id has a hyphen, so this value is unknown. The result is the default, not the valid choice
  // stored just before.
  preferences->setString("contactStatusIconStyle", "tablets4");
  EXPECT_EQ(preferredStatusIconStyle(*preferences), StatusIconStyle::aquaTabs);
  preferences->setBool("contactStatusIconStyle", true);
  EXPECT_EQ(preferredStatusIconStyle(*preferences), StatusIconStyle::aquaTabs);
}

// Within a set the two pictures must differ, and across the sets no two "available" pictures may
// be the same. The offline pictures are not compared between sets.
TEST(StatusIconStyle, EverySetShipsTwoDistinctPictures) {
  QSet<QByteArray> seen;
  for (const StatusIconStyle style : allStatusIconStyles()) {
    const auto available = statusIconImage(style, "available");
    const auto offline = statusIconImage(style, "offline");
    // Both optionals are dereferenced below, so a missing picture has to end the test here.
    ASSERT_TRUE(available && offline) << statusIconStyleId(style).toStdString();
    EXPECT_EQ(available->size(), QSize(16, 16));
    EXPECT_EQ(offline->size(), QSize(16, 16));
    EXPECT_NE(*available, *offline);
    // The key is a deep copy of the pixel bytes, so it stays valid in the set after the image is
    // gone at the end of this round.
    const QByteArray key(reinterpret_cast<const char *>(available->constBits()),
                         available->sizeInBytes());
    EXPECT_FALSE(seen.contains(key)) << "two sets look the same";
    seen.insert(key);
  }
  // A state the set has no picture for gives nothing, not the picture of another state.
  EXPECT_EQ(statusIconImage(StatusIconStyle::whirl, "away"), std::nullopt);
  EXPECT_EQ(statusIconImage(StatusIconStyle::whirl, "available", QString()), std::nullopt);
}

TEST(ContactStatusIcon, UsesTheSetsPictureAndADotWhereItHasNone) {
  QTemporaryDir resources;
  // Only the online picture is put in place, so one and the same set gives a picture for online
  // and a dot for offline.
  copyResource(resources, "StatusIcons/droplet/available.png");

  ContactStatusIcon online(true, StatusIconStyle::droplet, nullptr, resources.path());
  EXPECT_EQ(online.pictureName(), "available");
  EXPECT_TRUE(online.picture().has_value());
  EXPECT_EQ(online.size(), QSize(16, 16));
  EXPECT_EQ(online.accessibleName(), "Online");
  // QImage's comparison takes the pixel format into account, so the picture is first converted to
  // the format that rendered() uses. Equality then means it was drawn unscaled and with nothing
  // added.
  EXPECT_EQ(rendered(online),
            online.picture()->convertToFormat(QImage::Format_ARGB32_Premultiplied));

  ContactStatusIcon offline(false, StatusIconStyle::droplet, nullptr, resources.path());
  EXPECT_EQ(offline.pictureName(), "offline");
  EXPECT_FALSE(offline.picture().has_value());
  EXPECT_EQ(offline.size(), QSize(10, 10));
  EXPECT_EQ(offline.accessibleName(), "Offline");
  // Pixel (5, 5) lies in the middle of the 10 by 10 dot, away from its antialiased edge. Grey is
  // taken as red within 10 of both blue and green.
  const QColor grey = rendered(offline).pixelColor(5, 5);
  EXPECT_LT(std::abs(grey.red() - grey.blue()), 10);
  EXPECT_LT(std::abs(grey.red() - grey.green()), 10);
  EXPECT_GT(grey.alpha(), 200);

  // The same icon switched to a set without pictures draws a green dot.
  online.setStyle(StatusIconStyle::whirl);
  // The temporary folder has no whirl pictures, so the widget drops the droplet picture and
  // shrinks from 16 to 10 pixels a side.
  EXPECT_FALSE(online.picture().has_value());
  EXPECT_EQ(online.size(), QSize(10, 10));
  const QColor green = rendered(online).pixelColor(5, 5);
  // A margin of more than 80 over red tells green from the grey dot, whose channels lie within 10
  // of each other.
  EXPECT_GT(green.green(), green.red() + 80);

  // A picture put in place later is found at the next rebuild.
  copyResource(resources, "StatusIcons/droplet/offline.png");
  // The icon is offline already; setting the same state again must still look for the file, or the
  // new picture would go unnoticed.
  offline.setOnline(false);
  EXPECT_TRUE(offline.picture().has_value());
  EXPECT_EQ(offline.size(), QSize(16, 16));
}

// When both flags are set, irc decides the name and the symbol, while the logo side still follows
// jabber: the last row is "IRC" with a side of 46.
TEST(ProtocolIcon, NamesSymbolsAndLogoSizes) {
  const struct {
    bool jabber, irc;
    const char *name, *symbol;
    int side;
  } cases[] = {
      {false, false, "Telegram", "paperplane", 32},
      {true, false, "Jabber", "lightbulb", 46},
      {false, true, "IRC", "number", 32},
      {true, true, "IRC", "number", 46},
  };
  for (const auto &c : cases) {
    ProtocolIcon icon(c.jabber, c.irc);
    EXPECT_EQ(icon.protocolName(), c.name);
    EXPECT_EQ(ProtocolIcon::fallbackSymbol(c.jabber, c.irc), c.symbol);
    EXPECT_EQ(icon.logoSide(), c.side);
    EXPECT_EQ(icon.toolTip(), c.name);
    EXPECT_EQ(icon.accessibleName(), c.name);
    // The widget stays at 32 by 32 even where the logo side is 46.
    EXPECT_EQ(icon.size(), QSize(32, 32));
    ASSERT_TRUE(icon.logo().has_value()) << c.name;
    // 32 * 32 / 3 is 341, so more than 341 of the 1024 pixels must be opaque; a few stray marks
    // are not enough.
    EXPECT_GT(opaquePixels(rendered(icon)), 32 * 32 / 3) << c.name;
  }
}

TEST(ProtocolIcon, MissingLogoFallsBackToTheSourceTreeThenToTheSymbol) {
  QTemporaryDir emptyResources;
  // The first folder has no logos, so one can come only from the second, the source tree.
  ProtocolIcon::Locations sourceOnly{emptyResources.path(), QUORVEX_SOURCE_DIR};
  EXPECT_TRUE(ProtocolIcon::loadLogo("IRC", sourceOnly).has_value());

  ProtocolIcon::Locations neither{emptyResources.path(), emptyResources.path()};
  // Neither folder has a logo, yet the name still has to reach the tooltip and the accessible
  // name.
  ProtocolIcon icon(false, true, nullptr, neither);
  EXPECT_FALSE(icon.logo().has_value());
  EXPECT_EQ(icon.toolTip(), "IRC");
  EXPECT_EQ(icon.accessibleName(), "IRC");
  // The "number" symbol stands in, drawn in the text colour.
  EXPECT_GT(opaquePixels(rendered(icon)), 0);

  ProtocolIcon nothingAtAll(false, false, nullptr, ProtocolIcon::Locations{});
  EXPECT_FALSE(nothingAtAll.logo().has_value());
  EXPECT_GT(opaquePixels(rendered(nothingAtAll)), 0);

  // Turning the icon into a Telegram icon reads that logo afresh.
  copyResource(emptyResources, "ProtocolIcons/Telegram.png");
  // The jabber flag is false already, so clearing irc selects Telegram. Its logo has just been
  // copied into the folder this icon was given, which is why the copy comes first.
  icon.setIrc(false);
  EXPECT_TRUE(icon.logo().has_value());
  EXPECT_EQ(icon.toolTip(), "Telegram");
}

TEST(SymbolIcon, KnownSymbolsDrawAndUnknownOnesDrawNothing) {
  // The fallback symbols of the protocol logos, the avatar of an IRC server conversation, and
  // the role marks and controls of the IRC rooms list and channel editor, the symbols of the
  // Telegram sign-in card, the credential setup sheet's shield and key, the controls and notices
  // of the conversation pane, and the sections, marks and tiles of the options window.
  for (const char *symbol : {"number",
                             "lightbulb",
                             "paperplane",
                             "antenna.radiowaves.left.and.right",
                             "crown.fill",
                             "shield.fill",
                             "star.fill",
                             "speaker.wave.2.fill",
                             "person.fill",
                             "person.3",
                             "magnifyingglass",
                             "bubble.left",
                             "minus.circle",
                             "plus.circle",
                             "paperplane.fill",
                             "number.square.fill",
                             "lock.fill",
                             "exclamationmark.triangle.fill",
                             "lock.shield.fill",
                             "key.fill",
                             "phone",
                             "video",
                             "ellipsis",
                             "photo",
                             "doc",
                             "chevron.up",
                             "chevron.down",
                             "xmark",
                             "tray.and.arrow.down.fill",
                             "bubble.left.and.bubble.right",
                             "person.crop.circle",
                             "text.bubble",
                             "face.smiling",
                             "moon.stars.fill",
                             "moon.fill",
                             "sun.max.fill",
                             "speaker.wave.2",
                             "circle.grid.2x2",
                             "circle.lefthalf.filled",
                             "checkmark.circle.fill",
                             "checkmark",
                             "ellipsis.circle",
                             "trash",
                             "shippingbox.fill",
                             "sparkles",
                             "leaf.fill",
                             "party.popper.fill"}) {
    EXPECT_TRUE(SymbolIcon::hasOwnDrawing(symbol)) << symbol;
    // A fresh image for each symbol, so that pixels of the one before cannot make an empty drawing
    // pass.
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    EXPECT_TRUE(SymbolIcon::paint(painter, image.rect(), symbol, 16, QFont::Medium, Qt::white));
    // The painter would otherwise stay active until the end of the block, so it is ended before
    // the image is read.
    painter.end();
    EXPECT_GT(opaquePixels(image), 0) << symbol;
  }
  QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // An unknown name is reported by the return value and must leave the image untouched.
  EXPECT_FALSE(
      SymbolIcon::paint(painter, image.rect(), "no.such.symbol", 16, QFont::Medium, Qt::white));
  painter.end();
  EXPECT_EQ(opaquePixels(image), 0);
}
