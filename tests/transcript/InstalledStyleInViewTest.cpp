#include "EmoticonPackFixture.h"
#include "MessageStyleFixture.h"
#include "support/transcript/MinimalTranscriptPage.h"
#include "transcript/BuiltInTranscriptPage.h"
#include "transcript/InstalledStylePage.h"
#include "transcript/WebMessageTranscriptView.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A template that names no encoding: the page's text is UTF-8 all the same.
constexpr auto styleInViewTemplate =
    "<html><head><style>%@ @import url('%@');</style></head><body>%@<div id=\"Chat\"></div>%@"
    "</body></html>";

// A message style written by the test, installed and shown in a transcript view.
class InstalledStyleInView : public ::testing::Test {
protected:
  InstalledStyleInView() {
    input.page.chat.id = QStringLiteral("tg:9");
    input.page.chat.title = QStringLiteral("Ada");
    input.page.chat.messages = minimalTranscriptMessages(3);
    input.page.style = QStringLiteral("adiumMessageStyle");
  }
  void TearDown() override { view.reset(); }

  // Writes the style with these files in its resources folder (a template without a charset
  // unless given), reads it as the application does, and shows the chat in it.
  void open(QList<std::pair<QString, QString>> files = {}) {
    const QString bundle = messagestylefixture::writeBundle(
        folder.filePath(QStringLiteral("Written.quorvexview")),
        {messagestylefixture::identified(QStringLiteral("org.example.written"),
                                         QStringLiteral("Written"))});
    files.prepend({QStringLiteral("Template.html"), QLatin1String(styleInViewTemplate)});
    for (const auto &[name, text] : files)
      emoticonfixture::writeFile(bundle + "/Contents/Resources/" + name, text.toUtf8());
    const std::optional<AdiumMessageStyle> read = AdiumMessageStyleBundle::read(bundle);
    ASSERT_TRUE(read.has_value());
    style = *read;
    input.page.storedSelection = QStringLiteral("adium:") + style.id;
    const auto lookup = [this](const QString &selection) -> std::optional<AdiumMessageStyle> {
      if (selection == QStringLiteral("adium:") + style.id)
        return style;
      return std::nullopt;
    };
    view = std::make_unique<WebMessageTranscriptView>(
        InstalledStylePage::writer(lookup, BuiltInTranscriptPageWriter::writer()), input,
        callbacks);
    view->resize(500, 400);
    view->show();
    ASSERT_TRUE(waitUntil([this] { return view->isSettled(); }));
  }

  static bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 20000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
      if (elapsed.elapsed() > timeoutMs)
        return false;
      QTest::qWait(10);
    }
    return true;
  }
  // Runs script where the style's own scripts run.
  QVariant run(const QString &script) {
    std::optional<QVariant> result;
    view->page().runJavaScript(script, [&](const QVariant &value) { result = value; });
    waitUntil([&] { return result.has_value(); }, 5000);
    return result.value_or(QVariant());
  }

  QTemporaryDir folder;
  AdiumMessageStyle style;
  TranscriptViewInput input;
  TranscriptCallbacks callbacks;
  std::unique_ptr<WebMessageTranscriptView> view;
};

TEST_F(InstalledStyleInView, TextIsReadAsUtf8WhereTheTemplateNamesNoEncoding) {
  const QString text = QStringLiteral("Zo\u00EB \u2713 \U0001F600");
  input.page.chat.title = text;
  input.page.chat.messages[1].text = text;
  open({{QStringLiteral("Header.html"), QStringLiteral("<h1 id='title'>%chatName%</h1>")}});

  EXPECT_EQ(run(QStringLiteral("document.characterSet")).toString(), "UTF-8");
  EXPECT_EQ(run(QStringLiteral("document.getElementById('title').textContent")).toString(), text);
  EXPECT_TRUE(
      run(QStringLiteral("document.getElementById('m-2').textContent")).toString().contains(text));
}

} // namespace
