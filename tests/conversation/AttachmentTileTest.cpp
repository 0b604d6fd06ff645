/*
 * Runs real files from a temporary folder through the thumbnail maker and through the composer's
 * tile that shows the result. A table of file kinds drives the main test, which first asks for the
 * picture directly and then watches a tile built for the same path. Where a thumbnail is due, the
 * test waits for the tile's signal; where none is, it drains the global thread pool and then the
 * event queue before looking. The other tests cover the tile's name and remove button, stickers,
 * tiles deleted early and the sticker texts.
 */
#include "conversation/AttachmentThumbnails.h"
#include "conversation/ComposerAttachmentThumbnail.h"
#include "conversation/PictureLoader.h"
#include "conversation/StickerPreview.h"
#include "support/TestSupport.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Real files of every kind a tile meets.
struct TileFiles {
  // Must stay the first member: the paths below are built from it in declaration order. Its
  // destructor deletes the folder and what was written there.
  QTemporaryDir dir;
  QString png = dir.filePath("picture.png");
  QString jpeg = dir.filePath("photo.jpg");
  QString pdf = dir.filePath("paper.pdf");
  QString text = dir.filePath("notes.unknownkind");
  QString folder = dir.filePath("folder");
  // The constructor leaves this path alone, so it names a file that does not exist.
  QString missing = dir.filePath("gone.png");

  TileFiles() {
    // Larger on both sides than the 256 by 208 the test allows, so a picture handed back unscaled
    // would fail.
    QImage wide(600, 300, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    EXPECT_TRUE(wide.save(png));
    EXPECT_TRUE(wide.save(jpeg, "JPEG"));
    QPdfWriter writer(pdf);
    QPainter painter(&writer);
    painter.drawText(100, 100, "first page");
    // Ending the painter finishes the document, so the PDF is complete on disk before a test reads
    // it.
    painter.end();
    QFile notes(text);
    EXPECT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("plain words");
    notes.close();
    EXPECT_TRUE(QDir().mkpath(folder));
  }
};

ComposerAttachment attachmentAt(const QString &path,
                                ComposerAttachment::Kind kind = ComposerAttachment::Document{}) {
  // Each attachment gets a fresh id, so two made from the same path still differ.
  return {QUuid::createUuid(), path, std::move(kind)};
}

struct ThumbnailCase {
  const char *name;
  // A pointer to member, because the table is built before any fixture exists; each test applies
  // it to its own files.
  QString TileFiles::*file;
  bool hasThumbnail;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ThumbnailCase. Failures then print the row's name and not its bytes.
void PrintTo(const ThumbnailCase &c, std::ostream *out) {
  *out << c.name;
}

class AttachmentThumbnailCases : public testing::TestWithParam<ThumbnailCase> {
protected:
  TileFiles files;
  PictureLoader stickers{QSize(96, 96)};
};

} // namespace

// Pictures and a PDF's first page get a thumbnail within the requested size; folders, missing
// files and unknown types keep the file icon.
TEST_P(AttachmentThumbnailCases, ThumbnailOrIcon) {
  const ThumbnailCase &c = GetParam();
  // The member access binds tighter than the pointer to member, so the "pdf" row reads files.pdf.
  const QString path = files.*c.file;
  const QImage image = AttachmentThumbnails::make(path);
  EXPECT_EQ(!image.isNull(), c.hasThumbnail);
  if (!image.isNull()) {
    EXPECT_LE(image.width(), 256);
    EXPECT_LE(image.height(), 208);
  }
  EXPECT_FALSE(AttachmentThumbnails::fileIcon(path).isNull());

  ComposerAttachmentThumbnail tile(attachmentAt(path), {}, stickers);
  // The wait below counts only signals that come during it, so the tile has to show its thumbnail
  // from the event loop, not within its constructor.
  QSignalSpy shown(&tile, &ComposerAttachmentThumbnail::thumbnailShown);
  if (c.hasThumbnail) {
    EXPECT_TRUE(shown.wait(5000));
    EXPECT_TRUE(tile.hasThumbnail());
  } else {
    // No signal marks the absence of a thumbnail. Work in the pool is finished first and its
    // posted results are delivered next; the other way round, a result could still be queued when
    // the check passes.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(tile.hasThumbnail());
  }
}

INSTANTIATE_TEST_SUITE_P(Files, AttachmentThumbnailCases,
                         testing::Values(ThumbnailCase{"png", &TileFiles::png, true},
                                         ThumbnailCase{"jpeg", &TileFiles::jpeg, true},
                                         ThumbnailCase{"pdf", &TileFiles::pdf, true},
                                         ThumbnailCase{"unknownType", &TileFiles::text, false},
                                         ThumbnailCase{"folder", &TileFiles::folder, false},
                                         ThumbnailCase{"missing", &TileFiles::missing, false}),
                         [](const testing::TestParamInfo<ThumbnailCase> &row) {
                           // GoogleTest accepts only letters, digits and underscores here, and
                           // each row needs a name of its own.
                           return std::string(row.param.name);
                         });

TEST(AttachmentTile, NameTooltipAndRemoveButton) {
  PictureLoader stickers{QSize(96, 96)};
  // Markup and an ampersand show whether the name is taken literally. Both tags are opening ones,
  // since the slash of a closing tag would split the name as a path separator.
  const QString name =
      QStringLiteral("<b>a very long name & one that goes on and on and on<b>.txt");
  int removals = 0;
  ComposerAttachmentThumbnail tile(
      attachmentAt("/nowhere/" + name), [&] { ++removals; }, stickers);
  tile.resize(96, 80);
  tile.show();
  auto *label = tile.findChild<QLabel *>("attachmentName");
  EXPECT_EQ(label->text(), name);
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_FALSE(label->wordWrap());
  // One line of text with two pixels to spare: a name that wrapped would be taller.
  EXPECT_LE(label->height(), label->fontMetrics().lineSpacing() + 2);
  // The tooltip shows the name itself, not its markup rendered.
  EXPECT_TRUE(tile.toolTip().contains(name.toHtmlEscaped()));
  auto *remove = tile.findChild<QToolButton *>("removeAttachmentButton");
  EXPECT_EQ(remove->accessibleName(), "Remove " + name);
  // Each click reaches the handler, and the tile stays usable after the first: taking it away is
  // left to whoever made it.
  remove->click();
  remove->click();
  EXPECT_EQ(removals, 2);
}

// A sticker shows its own still picture (or its emoji) and never asks for a thumbnail.
TEST(AttachmentTile, StickerShowsItsPreviewNotAThumbnail) {
  TileFiles files;
  PictureLoader stickers{QSize(96, 96)};
  StickerChoice sticker;
  sticker.id = 7;
  sticker.path = files.png;
  sticker.emoji = QString::fromUtf8("😺");
  sticker.format = StickerFormat::animated;
  // The same picture gets a thumbnail in the table above, so its absence here comes from the
  // sticker kind and not from the file.
  ComposerAttachmentThumbnail tile(attachmentAt(files.png, sticker), {}, stickers);
  auto *preview = tile.findChild<QWidget *>("stickerPreview");
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->toolTip(), QString::fromUtf8("Animated sticker · still preview"));
  EXPECT_EQ(preview->accessibleName(), QString::fromUtf8("😺 Animated sticker · still preview"));
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  EXPECT_FALSE(tile.hasThumbnail());
}

// A tile removed while its thumbnail is being made: the late result goes nowhere.
TEST(AttachmentTile, LateThumbnailForAGoneTileIsHarmless) {
  TileFiles files;
  PictureLoader stickers{QSize(96, 96)};
  // No events run between making and deleting a tile, so nothing posted to this thread can reach
  // it in time. Twenty rounds vary how far the work has got when its tile goes.
  for (int i = 0; i < 20; ++i)
    delete new ComposerAttachmentThumbnail(attachmentAt(files.pdf), {}, stickers);
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  // There is no value to check: the test passes by getting here without a crash.
  SUCCEED();
}

TEST(StickerPreview, KindTextsAndFallback) {
  EXPECT_EQ(StickerPreview::kindText(StickerFormat::webp), "Sticker");
  EXPECT_EQ(StickerPreview::kindText(StickerFormat::video),
            QString::fromUtf8("Video sticker · still preview"));
  // Without an emoji the preview falls back to a diamond; any text given is used as it is.
  EXPECT_EQ(StickerPreview::fallbackText({}), QString::fromUtf8("◇"));
  EXPECT_EQ(StickerPreview::fallbackText("x"), "x");
}
