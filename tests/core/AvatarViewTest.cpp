/*
 * Checks which content an avatar view chooses (picture, symbol or text), how its sizes follow its
 * diameter, and what it paints. The painting tests render the view off screen into an image and
 * then probe single pixels or count near-white ones. Picture files are written to a temporary
 * directory that lives as long as the test.
 */
#include "core/AvatarView.h"

#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The image is wider than tall (30 by 20), so a test can tell filling the circle from fitting
// inside it. Writing to a name already used replaces that file.
QString writeImage(const QTemporaryDir &dir, const QString &name, const QColor &color) {
  QImage image(30, 20, QImage::Format_ARGB32);
  image.fill(color);
  const QString path = dir.filePath(name);
  EXPECT_TRUE(image.save(path, "PNG"));
  return path;
}

// The avatar drawn on a transparent image of its own size (the shadow effect aside).
QImage rendered(AvatarView &view) {
  // With the effect left on, the shadow would tint pixels outside the disc, and the checks for
  // zero alpha there would fail.
  view.graphicsEffect()->setEnabled(false);
  QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // Passing only DrawChildren leaves out the window background, which would otherwise cover the
  // transparent fill.
  view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  view.graphicsEffect()->setEnabled(true);
  return image;
}

// Counts pixels whose alpha and three colour channels all exceed 200. Pure red (255, 0, 0) and the
// blue disc don't count, so the number measures the white text or symbol.
int whitishPixels(const QImage &image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() > 200 && c.red() > 200 && c.green() > 200 && c.blue() > 200)
        ++count;
    }
  return count;
}

} // namespace

TEST(AvatarView, PictureThenSymbolThenText) {
  QTemporaryDir dir;
  const QString picture = writeImage(dir, "face.png", Qt::red);
  // The name ends in .png but the content is text, so the fallback has to come from failed
  // decoding, not from a missing file.
  QFile notAnImage(dir.filePath("notes.png"));
  ASSERT_TRUE(notAnImage.open(QIODevice::WriteOnly));
  notAnImage.write("this is text, not a picture");
  notAnImage.close();
  const QString missing = dir.filePath("gone.png");

  using C = AvatarView::Content;
  // An empty path and no path are separate rows, and both must fall through to the symbol. Text is
  // reached only when there is no symbol either.
  const struct {
    std::optional<QString> path;
    std::optional<QString> symbol;
    C expected;
  } cases[] = {
      {picture, QString("number"), C::picture},
      {picture, std::nullopt, C::picture},
      {missing, QString("number"), C::symbol},
      {notAnImage.fileName(), QString("number"), C::symbol},
      {QString(), QString("number"), C::symbol},
      {std::nullopt, QString("number"), C::symbol},
      {missing, std::nullopt, C::text},
      {std::nullopt, std::nullopt, C::text},
  };
  for (const auto &c : cases) {
    AvatarView view("AB", c.symbol, c.path, 40);
    EXPECT_EQ(view.content(), c.expected) << c.path.value_or("<none>").toStdString();
    EXPECT_EQ(view.picture().has_value(), c.expected == C::picture);
  }
}

TEST(AvatarView, SizesFollowTheDiameter) {
  AvatarView view("AB", std::nullopt, std::nullopt, 40);
  // 40 * 0.31 = 12.4 for the text, and 40 * 0.4 = 16 for the symbol.
  EXPECT_DOUBLE_EQ(view.textPointSize(), 12.4);
  EXPECT_DOUBLE_EQ(view.symbolPointSize(), 16);
  EXPECT_EQ(view.sizeHint(), QSize(40, 40));
  view.setAvatarSize(64);
  EXPECT_EQ(view.size(), QSize(64, 64));
  EXPECT_DOUBLE_EQ(view.textPointSize(), 64 * 0.31);

  auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(view.graphicsEffect());
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->offset(), QPointF(0, 2));
  EXPECT_DOUBLE_EQ(shadow->blurRadius(), 5);
  // rgb() reports full alpha whatever the colour's own, so the opacity needs its own check.
  EXPECT_EQ(shadow->color().rgb(), QColor(0, 122, 255).rgb());
  EXPECT_NEAR(shadow->color().alphaF(), 0.12, 0.01);
}

TEST(AvatarView, DrawsThePictureClippedToTheCircleAndNothingElse) {
  QTemporaryDir dir;
  const QString path = writeImage(dir, "face.png", Qt::red);
  AvatarView view("AB", QString("number"), path, 40);
  const QImage image = rendered(view);
  // Filling a height of 40 scales 30 by 20 to 60 by 40, 10 pixels over on each side. Fitted to the
  // width it would be under 27 high, and the pixel at (20, 2) would not be red.
  EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::red));
  // A wide picture fills the height and overhangs left and right; the corners stay clear.
  EXPECT_EQ(image.pixelColor(20, 2), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
  EXPECT_EQ(whitishPixels(image), 0);
}

TEST(AvatarView, ThePictureIsReadAgainOnEveryRebuild) {
  QTemporaryDir dir;
  const QString path = writeImage(dir, "face.png", Qt::red);
  AvatarView view("AB", std::nullopt, path, 40);
  // The path stays the same and only the file changes, so a view that skipped an equal path would
  // still show red.
  writeImage(dir, "face.png", Qt::green);
  view.setPath(path);
  EXPECT_EQ(rendered(view).pixelColor(20, 20), QColor(Qt::green));
  QFile::remove(path);
  view.setPath(path);
  EXPECT_EQ(view.content(), AvatarView::Content::text);
}

TEST(AvatarView, TextAndSymbolAreWhiteOnTheGradientDisc) {
  AvatarView text("AB", std::nullopt, std::nullopt, 40);
  AvatarView symbol("AB", QString("number"), std::nullopt, 40);
  AvatarView empty("", std::nullopt, std::nullopt, 40);
  const QImage textImage = rendered(text);
  const QImage symbolImage = rendered(symbol);
  const QImage emptyImage = rendered(empty);
  EXPECT_GT(whitishPixels(textImage), 5);
  EXPECT_GT(whitishPixels(symbolImage), 5);
  EXPECT_NE(textImage, symbolImage);
  // With nothing to write only the disc remains: cyan-blue from the top-left to pure blue at
  // the bottom-right, transparent outside the circle.
  EXPECT_EQ(whitishPixels(emptyImage), 0);
  // Both points lie about 14 pixels from the centre, inside the radius of 20; (1, 1) is about 27
  // away, outside it.
  const QColor topLeft = emptyImage.pixelColor(10, 10);
  const QColor bottomRight = emptyImage.pixelColor(30, 30);
  EXPECT_GT(topLeft.green(), bottomRight.green());
  EXPECT_GT(bottomRight.blue(), 200);
  EXPECT_LT(bottomRight.red(), 30);
  EXPECT_EQ(emptyImage.pixelColor(1, 1).alpha(), 0);
}

TEST(AvatarView, TextIsWrittenAsGiven) {
  // Long or lower-case text is neither shortened nor changed: a longer text covers more.
  AvatarView shortText("ab", std::nullopt, std::nullopt, 80);
  AvatarView longText("abcd", std::nullopt, std::nullopt, 80);
  EXPECT_EQ(longText.text(), "abcd");
  // Were the text cut to two letters, both counts would be equal.
  EXPECT_GT(whitishPixels(rendered(longText)), whitishPixels(rendered(shortText)));
}
