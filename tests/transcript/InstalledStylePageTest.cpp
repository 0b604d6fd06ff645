#include "transcript/InstalledStylePage.h"

#include "MessageStyleFixture.h"

#include "core/HtmlEscaping.h"
#include "support/TestSupport.h"
#include "support/transcript/WebPageHarness.h"
#include "transcript/BuiltInTranscriptPage.h"
#include "transcript/FileDropWebView.h"
#include "transcript/LocalMediaUrls.h"
#include "transcript/WebMessageTranscriptView.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Published styles, copied into a styles folder of the test's own (the view writes its page
// into the style's folder).
// A published style and how many of the test chat's messages show their sender's picture in it.
struct InstalledStyleCase {
  const char *name;
  int pictures;
  // The published style the case copies; the case's name when none.
  const char *fixture = nullptr;
  // Every name in the copy starts with its first letter in the other case ("Contents" becomes
  // "contents", "main.css" becomes "Main.css"), as styles made on file systems that ignore case
  // often ship.
  bool otherCase = false;
  // A rule the copy's main sheet ends with.
  const char *mainRule = nullptr;
};

// The name with its first letter in the other case.
QString installedStyleOtherCase(const QString &name) {
  if (name.isEmpty())
    return name;
  const QChar first = name.front();
  return (first.isUpper() ? first.toLower() : first.toUpper()) + name.mid(1);
}

void PrintTo(const InstalledStyleCase &style, std::ostream *out) {
  *out << style.name;
}

class InstalledStylePageTest : public ::testing::TestWithParam<InstalledStyleCase> {
protected:
  void SetUp() override {
    const InstalledStyleCase &param = GetParam();
    const QString source = QStringLiteral(QUORVEX_SOURCE_DIR "/tests/transcript/fixtures/styles/") +
                           QLatin1String(param.fixture ? param.fixture : param.name) +
                           QStringLiteral(".AdiumMessageStyle");
    const QString bundle = styles.filePath(QLatin1String(param.name) + ".quorvexview");
    QDirIterator files(source, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString file = files.next();
      QStringList names = file.mid(source.size() + 1).split(u'/');
      if (param.otherCase)
        std::transform(names.begin(), names.end(), names.begin(), installedStyleOtherCase);
      const QString target = bundle + u'/' + names.join(u'/');
      ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
      ASSERT_TRUE(QFile::copy(file, target));
    }
    if (param.mainRule) {
      QFile sheet(bundle + "/Contents/Resources/main.css");
      ASSERT_TRUE(sheet.open(QIODevice::Append));
      sheet.write(QByteArray("\n") + param.mainRule);
    }
    const std::optional<AdiumMessageStyle> read = AdiumMessageStyleBundle::read(bundle);
    ASSERT_TRUE(read.has_value());
    style = *read;

    input.page.chat.id = QStringLiteral("tg:9");
    input.page.chat.title = QStringLiteral("Ada & Grace");
    input.page.style = QStringLiteral("adiumMessageStyle");
    input.page.storedSelection = messagestylefixture::selection(style);
    // Senders' pictures reach the page through the media scheme, in styles that show them.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(styles.filePath("sender.png")));
    addMessage("1", "Ada", "Hello <there>");
    addMessage("2", "Ada", "Still me");
    addMessage("3", "Me", "Hi Ada", true);
    addMessage("4", "Grace", "Me too");
  }
  void TearDown() override { view.reset(); }

  void addMessage(const char *id, const char *sender, const char *text, bool outgoing = false) {
    Message message;
    message.id = QLatin1String(id);
    message.sender.name = QLatin1String(sender);
    message.text = QLatin1String(text);
    message.timestamp = QStringLiteral("12:0") + message.id;
    message.isOutgoing = outgoing;
    message.sender.avatarPath = styles.filePath("sender.png");
    input.page.chat.messages << message;
  }

  static void write(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  void open() {
    auto writer = messagestylefixture::installedStyleWriter(style);
    view = std::make_unique<WebMessageTranscriptView>(
        [this, writer](const TranscriptPageRequest &request) {
          TranscriptPage page = writer(request);
          written << page.containerHTML().size();
          return page;
        },
        input, TranscriptCallbacks{});
    view->resize(500, 400);
    view->show();
    ASSERT_TRUE(settle());
  }
  bool settle() {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!view->isSettled()) {
      if (elapsed.elapsed() > 20000)
        return false;
      QTest::qWait(10);
    }
    return true;
  }
  QVariant run(const QString &script) { return runInPage(view->page(), script); }
  // The message elements in document order, each with the message element or container that
  // holds it.
  QString messages() {
    return run("[...document.querySelectorAll('#Chat [id^=\"m-\"]')].map(e => e.id + '<' + "
               "e.parentElement.closest('[id^=\"m-\"],#Chat').id).join(' ')")
        .toString();
  }

  QTemporaryDir styles;
  AdiumMessageStyle style;
  TranscriptViewInput input;
  // The size of each page the view had written.
  QList<qsizetype> written;
  std::unique_ptr<WebMessageTranscriptView> view;
};

TEST_P(InstalledStylePageTest, AChatShowsInThePublishedStyleAndTakesUpdates) {
  open();
  const QString pageFile = view->pageFilePath().value_or(QString());
  EXPECT_EQ(QFileInfo(pageFile).absolutePath(), QDir(style.resourcesURL).absolutePath());
  EXPECT_TRUE(QFileInfo(pageFile).fileName().startsWith(u".quorvex-transcript-"));

  // Every message, in order, in the style's container; no insertion point is left.
  const QString shown = messages();
  EXPECT_TRUE(shown.startsWith("m-1<Chat")) << shown.toStdString();
  for (const char *id : {"m-2<", "m-3<Chat", "m-4<Chat"})
    EXPECT_TRUE(shown.contains(QLatin1String(id))) << shown.toStdString();
  EXPECT_EQ(run("document.querySelectorAll('#insert').length").toInt(), 0);
  EXPECT_TRUE(
      run("document.getElementById('Chat').textContent").toString().contains("Hello <there>"));
  // The style's own sheet reached the page from its folder.
  EXPECT_EQ(run("[...document.styleSheets].some(s => [...s.cssRules].some("
                "r => r.selectorText === '.message_wrapper' || r.selectorText === '.nextmessage'))")
                .toBool(),
            true);

  EXPECT_EQ(run("[...document.querySelectorAll('#Chat img')].filter(i => i.naturalWidth === 8)"
                ".length")
                .toInt(),
            GetParam().pictures);
  // The page names none of the style's sheets: their rules came in the flattened block alone.
  EXPECT_EQ(run("[...document.styleSheets].flatMap(s => [...s.cssRules])"
                ".filter(r => r instanceof CSSImportRule && !r.href.startsWith('data:')).length")
                .toInt(),
            0);

  // A new message arrives as an update of the open page, in the "Chat" container.
  run("window.quorvexTestMark = true");
  addMessage("5", "Grace", "And again");
  addMessage("6", "Ada", "Back");
  view->setInput(input, TranscriptCallbacks{});
  ASSERT_TRUE(settle());
  EXPECT_TRUE(run("window.quorvexTestMark === true").toBool());
  const QString updated = messages();
  EXPECT_TRUE(updated.startsWith(shown)) << updated.toStdString();
  EXPECT_TRUE(updated.contains("m-5<")) << updated.toStdString();
  EXPECT_TRUE(updated.endsWith("m-6<Chat")) << updated.toStdString();

  view.reset();
  EXPECT_FALSE(QFile::exists(pageFile));
}

// A large frame (a template with a long script, say) is written for a load only: each new message
// costs what the messages cost.
TEST_P(InstalledStylePageTest, AnUpdateCarriesTheMessagesAndNotTheStylesFrame) {
  const QString templatePath = style.resourcesURL + QStringLiteral("/Template.html");
  QFile frame(templatePath);
  if (frame.exists()) {
    ASSERT_TRUE(frame.open(QIODevice::Append));
    ASSERT_GT(frame.write("<!-- " + QByteArray(600000, 'x') + " -->"), 0);
    frame.close();
  } else {
    write(templatePath, "<html><head></head><body><div id=\"Chat\"></div><!-- " +
                            QByteArray(600000, 'x') + " --></body></html>");
  }
  open();
  ASSERT_FALSE(written.isEmpty());
  EXPECT_GT(*std::max_element(written.cbegin(), written.cend()), 600000);

  written.clear();
  addMessage("5", "Grace", "And again");
  view->setInput(input, TranscriptCallbacks{});
  ASSERT_TRUE(settle());
  EXPECT_TRUE(messages().contains("m-5<")) << messages().toStdString();
  ASSERT_FALSE(written.isEmpty());
  for (const qsizetype size : written)
    EXPECT_LT(size, 20000);
}

// The style's scripts run in the page, so the page reaches its own folder and the files it was
// given, and nothing else: neither the network nor other local files.
TEST_P(InstalledStylePageTest, ThePageReachesItsStyleFolderAndNothingElse) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
  int connections = 0;
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    ++connections;
    delete server.nextPendingConnection();
  });
  open();
  // Loaded as a script (its page may fetch nothing by hand): loaded whatever the file holds.
  const auto fetches = [this](const QString &url) {
    run(QStringLiteral("window.quorvexFetch = 'pending'; (() => { const script ="
                       " document.createElement('script'); script.onload = () => {"
                       " window.quorvexFetch = 'ok'; }; script.onerror = () => {"
                       " window.quorvexFetch = 'failed'; }; script.src = %1;"
                       " document.head.append(script); })()")
            .arg(HtmlEscaping::scriptString(url)));
    QElapsedTimer elapsed;
    elapsed.start();
    QString state;
    while ((state = run("window.quorvexFetch").toString()) == u"pending" &&
           elapsed.elapsed() < 5000)
      QTest::qWait(20);
    return state.startsWith(u"ok");
  };
  const QString folder = LocalMediaUrls::folderUrl(style.resourcesURL).toString();
  EXPECT_TRUE(fetches(folder + "main.css"));
  EXPECT_FALSE(fetches(LocalMediaUrls::url("/etc/hostname").toString()));
  EXPECT_FALSE(fetches(QUrl::fromLocalFile("/etc/hostname").toString()));
  EXPECT_FALSE(fetches(QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort())));
  run(QStringLiteral("document.body.insertAdjacentHTML('beforeend', '<img src=\"http://"
                     "127.0.0.1:%1/x.png\"><link rel=\"stylesheet\" href=\"http://127.0.0.1:%1/"
                     "x.css\">')")
          .arg(server.serverPort()));
  QTest::qWait(300);
  EXPECT_EQ(connections, 0);
}

// Emoji in a message are drawn in colour, in the style's default font with its fallbacks
// (BreezeLike), in a font the style's own sheet names (Judgment), and in one whose glyphs hold
// black-and-white emoji, named by the sheet for the page and for every element of the messages
// (DejaVu Sans): pictographs, keycaps and signs followed by the emoji selector. The signs alone
// stay text.
TEST_P(InstalledStylePageTest, EmojiAreDrawnInColour) {
  input.page.chat.messages[1].text = QString::fromUtf8(
      "Still me \U0001F60E\U0001F609, 1\uFE0F\u20E3 and \u203C\uFE0F, \u203C alone");
  open();
  // The pixels of the characters of a text node from `at` on, in the view.
  const auto glyphs = [this](const QString &needle, int at, int length) {
    const QVariantList box =
        run(QStringLiteral(
                "((needle, skip, length) => { const walk = document.createTreeWalker("
                "document.getElementById('Chat'), NodeFilter.SHOW_TEXT); while (walk.nextNode())"
                " { const at = walk.currentNode.data.indexOf(needle); if (at < 0) continue;"
                " const range = document.createRange(); range.setStart(walk.currentNode, at +"
                " skip); range.setEnd(walk.currentNode, at + skip + length); const r ="
                " range.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; }"
                " return []; })(%1, %2, %3)")
                .arg(HtmlEscaping::scriptString(needle))
                .arg(at)
                .arg(length))
            .toList();
    if (box.size() != 4)
      return QImage();
    return view->webView()
        .grab(QRectF(box[0].toDouble(), box[1].toDouble(), box[2].toDouble(), box[3].toDouble())
                  .toAlignedRect())
        .toImage();
  };
  // How many colourful pixels each draws at least: the keycap is a pale blue box, the double
  // exclamation mark red (the colour emoji font's copyright sign, which takes the same path, is
  // grey); text draws none.
  struct Shown {
    const char *name;
    QString needle;
    int colourful;
  };
  const Shown emoji[] = {
      {"pictographs", QString::fromUtf8("\U0001F60E\U0001F609"), 50},
      {"keycap", QString::fromUtf8("1\uFE0F\u20E3"), 10},
      {"sign followed by the selector", QString::fromUtf8("\u203C\uFE0F"), 20},
  };
  for (const Shown &shown : emoji) {
    SCOPED_TRACE(shown.name);
    const auto drawn = [&] { return glyphs(shown.needle, 0, int(shown.needle.size())); };
    ASSERT_FALSE(drawn().isNull());
    EXPECT_TRUE(testsupport::waitUntil([&] {
      return testsupport::colourfulPixels(drawn()) > shown.colourful;
    })) << testsupport::colourfulPixels(drawn());
  }
  const QImage alone = glyphs(QString::fromUtf8("\u203C alone"), 0, 1);
  ASSERT_FALSE(alone.isNull());
  EXPECT_EQ(testsupport::colourfulPixels(alone), 0);
}

INSTANTIATE_TEST_SUITE_P(
    PublishedStyles, InstalledStylePageTest,
    ::testing::Values(InstalledStyleCase{"BreezeLike", 2}, InstalledStyleCase{"Judgment", 0},
                      InstalledStyleCase{"BreezeLikeInAnotherCase", 2, "BreezeLike", true},
                      InstalledStyleCase{"JudgmentInAnotherCase", 0, "Judgment", true},
                      InstalledStyleCase{"NamingDejaVuSans", 2, "BreezeLike", false,
                                         "body, #Chat, #Chat * {font-family: \"DejaVu Sans\","
                                         " sans-serif}"}),
    [](const ::testing::TestParamInfo<InstalledStyleCase> &param) {
      return std::string(param.param.name);
    });

// A selection of a style that is not installed, or another window style, is the built-in page.
TEST(InstalledStylePage, OtherSelectionsGoToTheBuiltInPage) {
  int builtIn = 0;
  const auto writer = InstalledStylePage::writer(
      [](const QString &selection) -> std::optional<AdiumMessageStyle> {
        if (selection == u"adium:org.example.here")
          return AdiumMessageStyle{};
        return std::nullopt;
      },
      [&](const TranscriptPageRequest &) {
        ++builtIn;
        return TranscriptPage{QStringLiteral("built-in"), {}, std::nullopt, {}};
      });
  TranscriptPageRequest request;
  request.style = QStringLiteral("adiumMessageStyle");
  request.storedSelection = QStringLiteral("adium:org.example.gone");
  EXPECT_EQ(writer(request).html, "built-in");
  request.style = QStringLiteral("nightShiftEmber");
  request.storedSelection = QStringLiteral("adium:org.example.here");
  EXPECT_EQ(writer(request).html, "built-in");
  EXPECT_EQ(builtIn, 2);
}

} // namespace
