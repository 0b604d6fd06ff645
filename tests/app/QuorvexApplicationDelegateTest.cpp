// Documents opened with the application: real packs and bundles through the real installers.
#include "app/QuorvexApplicationDelegate.h"
#include "EmoticonPackFixture.h"
#include "MessageStyleFixture.h"
#include "platform/Preferences.h"
#include "support/TestSupport.h"
#include "transcript/AdiumMessageStyleManager.h"
#include "transcript/EmoticonPackManager.h"

#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Hands documents to a QuorvexApplicationDelegate whose two managers install into temporary
// folders, and checks what was installed, selected and reported. The helpers write packs and
// bundles under one folder, while the managers store theirs under another. A test calls open(),
// then settle() to turn the event loop until the work ends or an alert appears, and dismiss() to
// get past an alert. Results gather in the handled list, the activation count and the preferences.
// The delegate is declared after the managers, preferences and window it is given, so it is
// destroyed before them.
struct OpenedDocuments : ::testing::Test {
  QTemporaryDir sources;
  QTemporaryDir stores;
  testsupport::TempPreferences preferences;
  EmoticonPackManager packs{*preferences, stores.filePath("Emoticons")};
  AdiumMessageStyleManager styles{*preferences, stores.filePath("Message Styles")};
  QWidget window;
  int activations = 0;
  QuorvexApplicationDelegate opener{packs, styles, *preferences, &window,
                                    [this] { ++activations; }};
  QList<std::pair<QString, bool>> handled;

  void SetUp() override {
    QObject::connect(&opener, &QuorvexApplicationDelegate::handled,
                     [this](const QString &path, bool done) {
                       // Only the file name is kept, as the temporary folder differs from run to
                       // run; the list's order is the order in which documents were finished.
                       handled.append({QFileInfo(path).fileName(), done});
                     });
  }
  QString pack(const QString &name) {
    return emoticonfixture::writePack(sources.filePath(name), {{"smile.png", {":)"}}});
  }
  QString style(const QString &name, const QString &id) {
    // The id, not the file name, ends up in the selection: Two.QUORVEXVIEW with id "two" gives
    // "adium:two". A pack is selected by its file name.
    return messagestylefixture::writeBundle(sources.filePath(name),
                                            {.dictBody = messagestylefixture::identified(id, id)});
  }
  QString broken(const QString &name) {
    return emoticonfixture::makeFolder(sources.filePath(name));
  }
  // A zipped pack of many images, whose unpacking and reading take a while.
  QString largeArchive(const QString &name) {
    constexpr int images = 2000;
    QList<emoticonfixture::Entry> entries;
    for (int index = 0; index < images; ++index)
      entries.append({QStringLiteral("e%1.png").arg(index), {QStringLiteral(":e%1:").arg(index)}});
    const QString folder = emoticonfixture::writePack(sources.filePath("large"), entries);
    const QString archive = sources.filePath(name);
    // Python's make_archive adds ".zip" to the name it is given, so the result is moved back to
    // the wanted name, which must keep the pack's extension. The call blocks until the archive is
    // complete.
    const int zipped = QProcess::execute(
        "/usr/bin/python3", {"-c",
                             "import shutil, sys; shutil.move(shutil.make_archive(sys.argv[1], "
                             "'zip', sys.argv[2]), sys.argv[1])",
                             archive, folder});
    EXPECT_EQ(zipped, 0);
    return archive;
  }
  // Runs the event loop until the documents have been handled or an alert waits for the user.
  void settle() {
    // An install under way keeps the wait going even if the queue is empty, and an alert ends it
    // even if documents are still queued. A timeout here leaves only this helper, so the test goes
    // on to its own expectations.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !opener.isInstalling() && (opener.alert() || opener.queuedCount() == 0); },
        60000));
  }
  QString selection() { return preferences->stringValue(PreferenceKeys::messageViewStyle); }
  static QString informativeText(QMessageBox *alert) { return alert->informativeText(); }
  void dismiss() {
    QMessageBox *alert = opener.alert();
    ASSERT_NE(alert, nullptr);
    QTest::mouseClick(alert->button(QMessageBox::Ok), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return opener.alert() == nullptr; }));
    QCoreApplication::processEvents();
    // The next documents run from here, so one dismissal carries on to the next alert or to the
    // end of the queue.
    settle();
  }
};

} // namespace

TEST_F(OpenedDocuments, PacksGoFirstInAnyCaseThenStylesInListOrder) {
  const QStringList paths = {style("One.QuorvexView", "one"), pack("Lower.quorvexemojis"),
                             style("Two.QUORVEXVIEW", "two"), pack("Upper.QUORVEXEMOJIS"),
                             sources.filePath("notes.txt"),   pack("Mixed.QuorvexEmojis")};
  opener.open(paths);
  settle();
  // Of the six paths, the packs at places 2, 4 and 6 come first, then the styles at 1 and 3; the
  // text file at 5 is not reported at all.
  const QList<std::pair<QString, bool>> expected = {{"Lower.quorvexemojis", true},
                                                    {"Upper.QUORVEXEMOJIS", true},
                                                    {"Mixed.QuorvexEmojis", true},
                                                    {"One.QuorvexView", true},
                                                    {"Two.QUORVEXVIEW", true}};
  EXPECT_EQ(handled, expected);
  // Each install takes over the selection, so the last style and the last pack remain chosen.
  EXPECT_EQ(selection(), "adium:two");
  EXPECT_EQ(packs.selection(), "Mixed.QuorvexEmojis");
  EXPECT_EQ(activations, 5);
  EXPECT_EQ(opener.alert(), nullptr);
}

TEST_F(OpenedDocuments, AFailedInstallIsToldAndWhatArrivesMeanwhileWaitsItsTurn) {
  const QString empty = broken("Empty.QuorvexEmojis");
  // The reason the installer itself gives for this pack.
  EmoticonPackManager elsewhere(*preferences, stores.filePath("Elsewhere"));
  // Installing into a separate store yields the message without touching the manager under test.
  // Should the install succeed, value_or gives an empty error, which the next line catches.
  const QString reason = elsewhere.install(empty).value_or(EmoticonPackError{}).message;
  ASSERT_FALSE(reason.isEmpty());
  opener.open({empty, style("Later.quorvexview", "later")});
  settle();
  QMessageBox *alert = opener.alert();
  ASSERT_NE(alert, nullptr);
  EXPECT_TRUE(alert->isVisible());
  EXPECT_EQ(alert->icon(), QMessageBox::Warning);
  EXPECT_EQ(alert->text(), QString::fromUtf8("The emoticon pack couldn\u2019t be installed"));
  EXPECT_EQ(alert->informativeText(), reason);
  EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
  EXPECT_EQ(alert->textFormat(), Qt::PlainText);

  // The style of the same call and a later call's documents wait behind the alert.
  opener.open({pack("Waiting.QuorvexEmojis")});
  // The failure is reported while its alert is still up, leaving the later style and the waiting
  // pack as the 2 queued.
  EXPECT_EQ(handled.size(), 1);
  EXPECT_EQ(opener.queuedCount(), 2);
  EXPECT_TRUE(selection().isEmpty());

  dismiss();
  // Packs go first only within one open() call: the waiting pack came in a later call, so it does
  // not overtake the style.
  const QList<std::pair<QString, bool>> expected = {
      {"Empty.QuorvexEmojis", false}, {"Later.quorvexview", true}, {"Waiting.QuorvexEmojis", true}};
  EXPECT_EQ(handled, expected);
  EXPECT_EQ(selection(), "adium:later");
}

TEST_F(OpenedDocuments, AStyleThatCannotBeInstalledKeepsTheSelection) {
  preferences->setString(PreferenceKeys::messageViewStyle, "nightShiftEmber");
  const QString notABundle =
      emoticonfixture::makeFolder(sources.filePath("<b>Bold</b>.quorvexview"));
  // The same path is listed twice on purpose: a repeated document is tried again, not dropped.
  opener.open({notABundle, style("Fine.quorvexview", "fine"), notABundle});
  settle();

  ASSERT_NE(opener.alert(), nullptr);
  EXPECT_EQ(opener.alert()->text(),
            QString::fromUtf8("The message view couldn\u2019t be installed"));
  // Read before the alert is dismissed, while the failed bundle is still the latest install. The
  // fixed text stands in when the manager gives no error of its own.
  const QString reason = styles.lastInstallError().value_or(
      QString::fromLatin1(QuorvexApplicationDelegate::incompatibleStyleText));
  EXPECT_EQ(opener.alert()->informativeText(), reason);
  // QMessageBox::textFormat() tells only about the main text, so the informative label is found by
  // Qt's internal name and checked itself.
  auto *label = opener.alert()->findChild<QLabel *>("qt_msgbox_informativelabel");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_EQ(selection(), "nightShiftEmber");

  dismiss();
  EXPECT_EQ(selection(), "adium:fine");
  // The same broken bundle again: a second alert, and the selection names the last success.
  ASSERT_NE(opener.alert(), nullptr);
  dismiss();
  EXPECT_EQ(selection(), "adium:fine");
  EXPECT_EQ(handled.size(), 3);
}

TEST_F(OpenedDocuments, OtherFilesAndEmptyListsAreNotMentioned) {
  opener.open({});
  opener.open({sources.filePath("picture.png"), sources.filePath("archive.zip")});
  EXPECT_TRUE(handled.isEmpty());
  EXPECT_EQ(opener.alert(), nullptr);
  EXPECT_EQ(activations, 0);
}

// Unpacking and copying run off the event loop: open() returns at once, a timer keeps ticking
// while a large archive is unpacked and read and while a large bundle is copied, and both are
// installed and selected all the same, one after the other.
TEST_F(OpenedDocuments, LargeDocumentsInstallWhileTheEventLoopTurns) {
  const QString archive = largeArchive("Large.QuorvexEmojis");
  const QString bundle = style("Large.QuorvexView", "large");
  // The 48 MiB file lies inside the bundle, so it has to be copied along with it.
  emoticonfixture::writeFile(bundle + "/Contents/Resources/large.bin",
                             QByteArray(48 * 1024 * 1024, 'x'));
  int ticks = 0;
  QList<int> ticksWhenHandled;
  QTimer ticker;
  // With an interval of 0 the timer fires whenever the event loop turns, so the ticks show whether
  // the loop was held up.
  ticker.setInterval(0);
  QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
  QObject::connect(&opener, &QuorvexApplicationDelegate::handled,
                   [&] { ticksWhenHandled.append(ticks); });
  ticker.start();

  opener.open({bundle, archive});
  EXPECT_TRUE(opener.isInstalling());
  EXPECT_TRUE(handled.isEmpty());
  settle();
  const QList<std::pair<QString, bool>> expected = {{"Large.QuorvexEmojis", true},
                                                    {"Large.QuorvexView", true}};
  EXPECT_EQ(handled, expected);
  ASSERT_EQ(ticksWhenHandled.size(), 2);
  // An install that blocked the loop would leave the first count at 0, and a copy done in the same
  // turn would make the two counts equal.
  EXPECT_GT(ticksWhenHandled[0], 0);
  EXPECT_GT(ticksWhenHandled[1], ticksWhenHandled[0]);
  EXPECT_EQ(packs.selection(), "Large.QuorvexEmojis");
  EXPECT_EQ(selection(), "adium:large");
  EXPECT_EQ(activations, 2);
}
