/*
 * Runs a table of addresses through TranscriptFrameDocuments::shows and compares each answer with
 * the one its row expects. The rows go scheme by scheme, mostly setting an accepted address beside
 * a refused one that differs in little. A data address is judged by its declared type, a file or
 * served one by its name's ending, and a sticker by its query. Rows share no state, so their order
 * is free.
 */
#include "transcript/TranscriptFrameDocuments.h"
#include "transcript/LocalMediaUrls.h"

#include <gtest/gtest.h>

// A frame goes to documents and pictures only, by the type its address gives them; whatever
// else the engine would take for a download.
TEST(TranscriptFrameDocuments, AFrameGoesOnlyToWhatItShows) {
  // Served addresses come from LocalMediaUrls itself, so these rows keep matching whatever form it
  // gives them.
  const auto media = [](const char *path) { return LocalMediaUrls::url(QLatin1String(path)); };
  const auto sticker = [&](const char *format) {
    QUrl url = media("/chat/s.webm");
    // Both sticker rows share the path /chat/s.webm and differ only here: sticker=video is shown
    // and sticker=webm is not, so the file's ending alone can't earn a yes.
    url.setQuery(QLatin1String("sticker=") + QLatin1String(format));
    return url;
  };
  // Rows are filled by position, so a new field belongs at the end or every row must change.
  const struct {
    const char *name;
    QUrl url;
    bool shown;
  } cases[] = {
      {"an empty frame", QUrl("about:blank"), true},
      {"a frame's own markup", QUrl("about:srcdoc"), true},
      {"a data page", QUrl("data:text/html,<p>x"), true},
      {"a data page with parameters", QUrl("data:Text/HTML;charset=utf-8;base64,PHA+"), true},
      {"a data picture", QUrl("data:image/png;base64,iVBORw0KGgo="), true},
      {"a data SVG", QUrl("data:image/svg+xml,<svg/>"), true},
      {"data of no shown type", QUrl("data:application/octet-stream,x"), false},
      {"data of a type the engine may play", QUrl("data:audio/wav;base64,UklGRg=="), false},
      {"data of no type (plain text)", QUrl("data:,x"), false},
      {"plain text data", QUrl("data:text/plain,x"), false},
      {"data without its comma", QUrl("data:text/html"), false},
      {"a type that only begins as a shown one", QUrl("data:text/htmlx,x"), false},
      {"a Blob", QUrl("blob:file:///00000000-0000-0000-0000-000000000000"), false},
      {"a file system's file", QUrl("filesystem:file:///temporary/x.html"), false},
      {"a style's page", QUrl("file:///styles/Style/Contents/Resources/inner.html"), true},
      {"a style's picture", QUrl("file:///styles/Style/Contents/Resources/p.png"), true},
      {"a style's archive", QUrl("file:///styles/Style/Contents/Resources/kept.zip"), false},
      {"a style's file of no known type", QUrl("file:///styles/Style/kept.bin"), false},
      {"a style's text file", QUrl("file:///styles/Style/read.txt"), false},
      {"a served page", media("/styles/Style/inner.html"), true},
      {"a served picture", media("/styles/Style/p.JPG"), true},
      {"a served font", media("/styles/Style/f.ttf"), false},
      {"a served file of no known type", media("/styles/Style/kept"), false},
      {"a media address that serves nothing", QUrl("quorvex-media://local/x"), false},
      {"a sticker's frame", sticker("video"), true},
      {"a sticker's frame of no format it plays", sticker("webm"), false},
      {"the web", QUrl("https://example.org/index.html"), false},
      {"a resource", QUrl("qrc:/transcript/scripts/reactions.js"), false},
  };
  for (const auto &each : cases) {
    // Names the row in a failure message; without it, each failure would point at the same line.
    // EXPECT_EQ doesn't stop the loop, so one run reports every wrong row.
    SCOPED_TRACE(each.name);
    EXPECT_EQ(TranscriptFrameDocuments::shows(each.url), each.shown);
  }
}
