#include "transcript/EmoticonPreviewText.h"
#include "EmoticonPackFixture.h"
#include "support/TestSupport.h"
#include "transcript/EmoticonPackManager.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

using namespace emoticonfixture;

namespace {

// A store with two packs whose one picture answers ":)": Red is twice as wide as high, Blue
// is square.
struct PreviewTextStore {
  QTemporaryDir dir;
  testsupport::TempPreferences preferences;

  PreviewTextStore() {
    writePicture("Red.QuorvexEmojis", QSize(32, 16), Qt::red);
    writePicture("Blue.QuorvexEmojis", QSize(16, 16), Qt::blue);
  }
  void writePicture(const QString &pack, QSize size, Qt::GlobalColor color) {
    const QString folder = makeFolder(dir.filePath(pack));
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(color);
    ASSERT_TRUE(picture.save(folder + "/smile.png"));
    writeFile(folder + "/Emoticons.plist", propertyList({{"smile.png", {":)"}}}));
  }
  QString picture(const QString &pack) const { return dir.filePath(pack + "/smile.png"); }
};

// The bounding box of the pixels of one colour in the rendered view.
QRect previewTextPixelsOf(EmoticonPreviewText &view, QRgb colour) {
  const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
  QRect box;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      if (shown.pixel(x, y) == colour)
        box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

int previewTextBaseline(const EmoticonPreviewText &view) {
  const QTextLine line = view.document().firstBlock().layout()->lineAt(0);
  return qRound(line.y() + line.ascent());
}

// Text pieces verbatim, each picture one object character; shortcuts whose picture cannot be
// loaded stay as typed; the view is read out as typed whatever it shows.
TEST(EmoticonPreviewText, ShowsTextPiecesVerbatimAndPicturesInline) {
  PreviewTextStore store;
  EmoticonPackManager manager(*store.preferences, store.dir.path());
  const QString object(QChar::ObjectReplacementCharacter);
  struct Case {
    const char *name;
    QString selection;
    QString text;
    QString shown;
  };
  const QList<Case> cases = {
      {"no shortcut", "Red.QuorvexEmojis", "<b>hello</b> &amp;", "<b>hello</b> &amp;"},
      {"plain text", "plain", "hi :) there", "hi :) there"},
      {"system emoji", "unicode", "hi :)", "hi \U0001F642"},
      {"pack picture", "Red.QuorvexEmojis", "hi :) there :)", "hi " + object + " there " + object},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_TRUE(manager.apply(test.selection));
    const EmoticonPreviewText view(test.text, manager.revision(), manager);
    EXPECT_EQ(view.document().toPlainText(), test.shown);
    EXPECT_EQ(view.accessibleName(), test.text);
    EXPECT_EQ(view.revision(), manager.revision());
  }

  ASSERT_TRUE(QFile::remove(store.picture("Red.QuorvexEmojis")));
  const EmoticonPreviewText deleted("hi :)", manager.revision(), manager);
  EXPECT_EQ(deleted.document().toPlainText(), "hi :)");
}

TEST(EmoticonPreviewText, FitsThePictureIntoTheSquare) {
  const QRectF square(0, 0, 16, 16);
  const QList<std::pair<QSizeF, QRectF>> cases = {
      {{32, 16}, {0, 4, 16, 8}},  {{16, 32}, {4, 0, 8, 16}}, {{8, 8}, {0, 0, 16, 16}},
      {{64, 64}, {0, 0, 16, 16}}, {{0.5, 1}, {4, 0, 8, 16}}, {{0, 0}, {8, 8, 0, 0}},
  };
  for (const auto &[picture, drawn] : cases) {
    EXPECT_EQ(EmoticonPreviewText::fittedRect(square, picture), drawn)
        << picture.width() << "x" << picture.height();
  }
  EXPECT_EQ(EmoticonPreviewText::fittedRect(QRectF(10, 20, 16, 16), {32, 16}),
            QRectF(10, 24, 16, 8));
}

// A picture twice as wide as high is drawn 16 wide and 8 high inside the 16×16 square, which
// sits 3 pixels below where the line would put it; choosing another pack redraws the view with
// that pack's picture.
TEST(EmoticonPreviewText, DrawsThePictureLoweredAndRedrawsForAnotherPack) {
  PreviewTextStore store;
  EmoticonPackManager manager(*store.preferences, store.dir.path());
  ASSERT_TRUE(manager.apply("Red.QuorvexEmojis"));
  EmoticonPreviewText view(":)", manager.revision(), manager);
  view.resize(40, view.sizeHint().height() + 8);

  const int squareTop = previewTextBaseline(view) - 16 + 3;
  EXPECT_EQ(previewTextPixelsOf(view, qRgb(255, 0, 0)), QRect(0, squareTop + 4, 16, 8));

  ASSERT_TRUE(manager.apply("Blue.QuorvexEmojis"));
  EXPECT_TRUE(previewTextPixelsOf(view, qRgb(255, 0, 0)).isNull());
  EXPECT_EQ(previewTextPixelsOf(view, qRgb(0, 0, 255)), QRect(0, squareTop, 16, 16));
}

} // namespace
