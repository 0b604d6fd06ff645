#include "EmoticonPackFixture.h"
#include "MessageStyleFixture.h"
#include "transcript/AdiumMessageStyleRenderer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace messagestylefixture;

namespace {

// How the renderer reads a style's files: a style folder of the test's own, written as the test
// asks.
class AdiumMessageStyleRendererFiles : public ::testing::Test {
protected:
  AdiumMessageStyleRendererFiles() {
    style.id = QStringLiteral("org.example.renderer-files-test");
    style.url = folder.path();
    style.resourcesURL = folder.path();
    style.version = 4;
    style.defaultFontFamily = QStringLiteral("Noto Sans");
    style.defaultFontSize = 14;
    chat.id = QStringLiteral("tg:1");
    chat.title = QStringLiteral("Ada");
    Message message;
    message.id = QStringLiteral("1");
    message.sender.name = QStringLiteral("Ada");
    message.text = QStringLiteral("hi");
    chat.messages << message;
  }

  void write(const QString &name, const QByteArray &content) {
    const QString path = folder.filePath(name);
    emoticonfixture::makeFolder(QFileInfo(path).path());
    emoticonfixture::writeFile(path, content);
  }
  QString render() { return AdiumMessageStyleRenderer::html(style, chat, QString(), true); }

  QTemporaryDir folder;
  AdiumMessageStyle style;
  Chat chat;
};

// A Template.html, Header.html and Footer.html that are no usable files are left out, each with a
// warning that names it, and quickly: the page is the built-in skeleton without header or footer.
TEST_F(AdiumMessageStyleRendererFiles, RefusedPageFilesFallBackToTheSkeleton) {
  write("Content.html", "<p>%message%</p>");
  const QStringList pageFiles = {"Template.html", "Header.html", "Footer.html"};
  for (const auto &[kind, name] : hostileKinds()) {
    SCOPED_TRACE(name);
    for (const QString &file : pageFiles)
      placeHostile(folder.filePath(file), kind);
    WarningLog warnings;
    QElapsedTimer clock;
    clock.start();

    const QString html = render();

    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(html.startsWith("<!doctype html><html><head><meta charset=\"utf-8\">"))
        << html.left(200).toStdString();
    EXPECT_TRUE(html.contains("<body><div id=\"Chat\"><p id=\"m-1\">hi</p></div>"))
        << html.toStdString();
    EXPECT_FALSE(html.contains("root:"));
    for (const QString &file : pageFiles)
      EXPECT_TRUE(warnings.has({folder.filePath(file), "is not used"})) << file.toStdString();
  }
}

// A style written where names ignore case: every file the format names is found in any case.
TEST_F(AdiumMessageStyleRendererFiles, FindsTheStylesFilesInAnyCase) {
  write("template.HTML",
        "<html><head></head><body>[%@][%@][%@][%@]<div id=\"Chat\"></div>[%@]</body></html>");
  write("HEADER.html", "HEAD");
  write("footer.Html", "FOOT");
  write("Main.css", "main{}");
  write("variants/Blue.CSS", "blue{}");
  write("incoming/content.html", "<p>%message% %userIconPath%</p>");
  write("incoming/Buddy_Icon.PNG", "");
  style.defaultVariant = QStringLiteral("Blue");

  const QString html = render();

  EXPECT_TRUE(html.contains("[Variants/Blue.css][HEAD]<div id=\"Chat\"><p id=\"m-1\">hi "
                            "incoming/Buddy_Icon.PNG</p></div>[FOOT]"))
      << html.toStdString();
  EXPECT_TRUE(html.contains("main{}\nblue{}\n")) << html.toStdString();
}

} // namespace
