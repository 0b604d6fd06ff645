/*
 * Checks which URLs a transcript page may request and which it may load as style sheets. The first
 * test asks permits() about real files in a temporary folder, for a page with a style folder and
 * for one without; the second asks permitsSheet(), which takes the URL alone. Both run tables of
 * named cases.
 */
#include "transcript/TranscriptRequestFilter.h"
#include "transcript/LocalMediaUrls.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(TranscriptRequestFilter, PagesReachDataTheMediaSchemeAndTheirStyleFolderOnly) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QDir dir(root.path());
  ASSERT_TRUE(dir.mkpath("Style/Variants") && dir.mkpath("Style2") && dir.mkpath("Other"));
  for (const char *name :
       {"Style/main.css", "Style/Variants/Blue.css", "Style2/main.css", "Other/secret.txt"}) {
    // The files really exist, so a refusal below cannot come from a missing file.
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // The link's path lies in the style folder but its target does not, so comparing paths as
  // written would let it through.
  ASSERT_TRUE(QFile::link(dir.filePath("Other/secret.txt"), dir.filePath("Style/link.txt")));
  const QString style = dir.filePath("Style");
  // The path is not cleaned here, so the .. in a case below reaches the filter as written.
  const auto file = [&](const char *name) {
    return QUrl::fromLocalFile(dir.filePath(name)).toString();
  };

  // The two flags are the answers for a page with the style folder and for a built-in page, which
  // has none. A data or media URL passes for both, a file only with the folder around it. Style2
  // shows that a shared beginning of the name is not enough.
  const struct {
    const char *name;
    QString url;
    bool fromStylePage;
    bool fromBuiltInPage;
  } cases[] = {
      {"data URL", "data:text/css,body{}", true, true},
      {"media scheme", "quorvex-media://local/L2V0Yy9ob3N0cw", true, true},
      {"media scheme in capitals", "QUORVEX-MEDIA://local/L2V0Yy9ob3N0cw", true, true},
      {"file in the style folder", file("Style/main.css"), true, false},
      {"file deeper in the style folder", file("Style/Variants/Blue.css"), true, false},
      {"file led out by ..", file("Style/../Other/secret.txt"), false, false},
      {"link in the style folder to a file outside", file("Style/link.txt"), false, false},
      {"folder whose name begins with the style's", file("Style2/main.css"), false, false},
      {"file elsewhere", "file:///etc/hostname", false, false},
      {"file on a host", "file://server/share/main.css", false, false},
      {"http", "http://127.0.0.1:9/x.css", false, false},
      {"https", "https://example.org/x.js", false, false},
      {"websocket", "ws://127.0.0.1:9/", false, false},
      {"blob", "blob:quorvex-media://local/00000000-0000-0000-0000-000000000000", false, false},
      {"resource", "qrc:/transcript/scripts/reactions.js", false, false},
  };
  for (const auto &each : cases) {
    SCOPED_TRACE(each.name);
    const QUrl url(each.url);
    EXPECT_EQ(TranscriptRequestFilter::permits(url, style), each.fromStylePage);
    EXPECT_EQ(TranscriptRequestFilter::permits(url, std::nullopt), each.fromBuiltInPage);
  }
  // A style folder that is the root or missing holds nothing.
  EXPECT_FALSE(TranscriptRequestFilter::permits(QUrl("file:///etc/hostname"), QString("/")));
  // The file exists, but the folder named as the style's does not.
  EXPECT_FALSE(
      TranscriptRequestFilter::permits(QUrl(file("Style/main.css")), dir.filePath("Gone")));
}

// What a page may load as a sheet: what carries its text with it, or a sheet the media scheme
// serves flattened. Any other file would be read as a sheet in quirks mode, with imports the
// engine resolves itself.
TEST(TranscriptRequestFilter, PagesLoadAsSheetsDataAndTheMediaSchemesSheetsOnly) {
  // No file is created at these paths, so the answers rest on the URL alone.
  const auto media = [](const char *path) {
    return LocalMediaUrls::url(QString::fromLatin1(path)).toString(QUrl::FullyEncoded);
  };
  const struct {
    const char *name;
    QString url;
    bool permitted;
  } cases[] = {
      {"data URL", "data:text/css,", true},
      {"a sheet of the media scheme", media("/styles/Style/main.css"), true},
      {"a sheet of the media scheme in capitals", media("/styles/Style/MAIN.CSS"), true},
      {"a text file of the media scheme", media("/styles/Style/sheet.txt"), false},
      {"a picture of the media scheme", media("/styles/Style/p.png"), false},
      {"a file without extension", media("/styles/Style/sheet"), false},
      {"a sheet as a file URL", "file:///styles/Style/main.css", false},
      {"https", "https://example.org/x.css", false},
  };
  // The extension decides within the media scheme, in either case of letters: MAIN.CSS passes,
  // sheet.txt does not. Elsewhere .css does not help, as the file and https cases show.
  for (const auto &each : cases) {
    SCOPED_TRACE(each.name);
    EXPECT_EQ(TranscriptRequestFilter::permitsSheet(QUrl(each.url)), each.permitted);
  }
}
