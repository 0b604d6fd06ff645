// The Chat Views pane with 40 installed message styles of 3 variants each: opening the options
// window on it (built, laid out and painted), and switching the inspected style (a click on
// another row, repainted). Goals: opening at most 150 ms, a switch at most 16 ms (one frame).
#include "core/SoundManager.h"
#include "platform/Preferences.h"
#include "preferences/ChatViewsPane.h"
#include "preferences/InstalledStyleRow.h"
#include "preferences/MessageStyleSettingsView.h"
#include "preferences/MessageViewSelection.h"
#include "transcript/AdiumMessageStyleManager.h"
#include "transcript/EmoticonPackManager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

// The home's constructor aborts unless the style manager lists exactly this many styles, and the
// switch benchmark expects as many rows. Its step of 7 reaches each row only while 7 does not
// divide this count.
constexpr int preferencesBenchStyles = 40;
constexpr int preferencesBenchVariants = 3;

// Creates the missing parent folders first. A failed open or a short write ends the program, so
// that no timing is taken over a half-written style.
void preferencesBenchWrite(const QString &path, const QByteArray &bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
    std::abort();
}

// A data home with the installed styles, a preferences store and the managers over them.
struct PreferencesBenchHome {
  // Members are destroyed in reverse order: the managers go before the preferences they were built
  // on, and the folder is removed last.
  QTemporaryDir dir;
  std::unique_ptr<Preferences> preferences;
  std::unique_ptr<AdiumMessageStyleManager> styles;
  std::unique_ptr<EmoticonPackManager> emoticons;
  std::unique_ptr<SoundManager> sounds;

  PreferencesBenchHome() {
    // Set before the managers are made, since the styles are written below this folder and have to
    // be found there.
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    const QString folder = dir.filePath("Quorvex 5/Message Styles");
    for (int i = 0; i < preferencesBenchStyles; ++i) {
      const QString bundle = folder + QStringLiteral("/Style %1.quorvexview").arg(i);
      preferencesBenchWrite(
          bundle + "/Contents/Info.plist",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
          "<key>MessageViewVersion</key><integer>4</integer>"
          "<key>CFBundleIdentifier</key><string>org.example.style" +
              QByteArray::number(i) + "</string><key>CFBundleName</key><string>Style " +
              QByteArray::number(i) +
              "</string><key>DefaultVariant</key><string>Variant 1</string></dict></plist>\n");
      preferencesBenchWrite(bundle + "/Contents/Resources/Content.html", "<div>%message%</div>");
      // Numbered from 0, so 3 variants give "Variant 0" to "Variant 2". The plist's default,
      // "Variant 1", needs a count of at least 2 to exist.
      for (int v = 0; v < preferencesBenchVariants; ++v)
        preferencesBenchWrite(
            bundle + QStringLiteral("/Contents/Resources/Variants/Variant %1.css").arg(v),
            "body {}");
    }
    preferences = std::make_unique<Preferences>(dir.filePath("prefs.conf"));
    styles = std::make_unique<AdiumMessageStyleManager>(*preferences);
    emoticons = std::make_unique<EmoticonPackManager>(*preferences);
    sounds = std::make_unique<SoundManager>(*preferences, [](const QString &) {});
    if (styles->styles().size() != preferencesBenchStyles)
      std::abort();
  }

  PreferencesServices services() {
    return {*preferences, *styles,
            *emoticons,   *sounds,
            {},           dir.filePath("Quorvex 5/Profile"),
            QString(),    NightShift::Clock::system()};
  }
};

// Built on the first call and kept until the program exits, so both benchmarks work on the same
// styles and preferences.
PreferencesBenchHome &preferencesBenchHome() {
  static PreferencesBenchHome home;
  return home;
}

// Built, shown on Chat Views, laid out and painted.
std::unique_ptr<MessageStyleSettingsView> preferencesBenchOpen() {
  auto window =
      std::make_unique<MessageStyleSettingsView>(std::nullopt, preferencesBenchHome().services());
  // Chosen before the window is shown, so that the first layout and paint are already those of
  // this section.
  window->selectSection(SettingsSection::chatViews);
  window->show();
  QApplication::processEvents();
  window->grab(); // the whole window painted once
  return window;
}

void BM_OpenOnChatViews(benchmark::State &state) {
  // Writes the styles and makes the managers ahead of the loop; otherwise the first iteration
  // would be charged for them.
  preferencesBenchHome();
  qint64 longest = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    auto window = preferencesBenchOpen();
    // Read before the teardown. The benchmark's own time is an average over the iterations, while
    // this keeps the slowest one.
    longest = qMax(longest, timer.nsecsElapsed());
    state.PauseTiming();
    window.reset();
    // Objects the window left to deleteLater go now, untimed, instead of piling up over the 20
    // iterations.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.counters["longest_ms"] = double(longest) / 1e6;
}
BENCHMARK(BM_OpenOnChatViews)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SwitchInspectedStyle(benchmark::State &state) {
  auto window = preferencesBenchOpen();
  auto *pane = qobject_cast<ChatViewsPane *>(window->pane());
  const QList<InstalledStyleRow *> rows = pane->rows();
  if (rows.size() != preferencesBenchStyles)
    std::abort();
  qint64 longest = 0;
  int next = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    InstalledStyleRow *row = rows[next];
    // The point is in the row's own coordinates: 8 pixels from its left edge, halfway down.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(8, row->height() / 2));
    window->grab(); // repainted with the new outlines and header
    longest = qMax(longest, timer.nsecsElapsed());
    // Goes 0, 7, 14, 21, 28, 35, 2 and so on: 7 and 40 share no factor, so 40 clicks visit each
    // row once and no click lands on the row just clicked.
    next = (next + 7) % preferencesBenchStyles;
  }
  // next has already moved on, so this steps back to the last row clicked. Adding the count first
  // keeps the index from going negative: after 100 clicks next is 20, and (20 + 33) % 40 gives row
  // 13.
  if (window->messageViewSelection().inspected() !=
      rows[(next + preferencesBenchStyles - 7) % preferencesBenchStyles]->selection())
    state.SkipWithError("the click did not inspect the row");
  state.counters["longest_ms"] = double(longest) / 1e6;
}
BENCHMARK(BM_SwitchInspectedStyle)->Unit(benchmark::kMillisecond)->Iterations(100);

} // namespace

// Widgets need a QApplication: this benchmark has a main of its own.
int main(int argc, char **argv) {
  // Has to come before the QApplication, which picks its platform plugin when constructed. A
  // platform already set, or an X display, is left to decide.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // Takes Qt's own options out of argc and argv, leaving the rest for the benchmark library.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return EXIT_SUCCESS;
}
