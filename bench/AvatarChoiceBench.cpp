// Choosing a 12-megapixel photo (4000 x 3000) in the Avatar pane while the window shows the side
// drawer, and resizing the window on every turn meanwhile: the longest event-loop turn from the
// click until both the pane and the drawer show the new picture. Each run starts without a
// picture. Goal: no turn over 50 ms. Beside it, for reference, the same number of turns of
// resizing alone, the picture already shown.
//
// Run it through scripts/test-env (it shows the window on the display).
#include "app/IconSidebarView.h"
#include "platform/Preferences.h"
#include "preferences/ProfileAvatarSettingsView.h"
#include "support/LoopTurns.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

constexpr QSize avatarBenchPhoto(4000, 3000);
constexpr int avatarBenchWidth = 900;
constexpr int avatarBenchHeight = 700;
constexpr int avatarBenchResizeStep = 24;
// About as many turns as a choice takes while the window is resized.
constexpr int resizeTurns = 30;

// A photo-like picture: soft gradients under fine noise, so that it neither compresses nor
// decodes as an even fill would.
QString avatarBenchWritePhoto(const QString &path) {
  QImage photo(avatarBenchPhoto, QImage::Format_RGB32);
  QRandomGenerator random(45);
  for (int y = 0; y < photo.height(); ++y) {
    auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
    for (int x = 0; x < photo.width(); ++x) {
      const int noise = int(random.bounded(32));
      line[x] = qRgb((x * 255 / photo.width() + noise) & 0xff,
                     (y * 255 / photo.height() + noise) & 0xff, (x + y + noise) & 0xff);
    }
  }
  if (!photo.save(path, "jpg", 92))
    std::abort();
  return path;
}

struct AvatarBenchWindow {
  QTemporaryDir dir;
  Preferences preferences{dir.filePath("prefs.conf")};
  QString photo = avatarBenchWritePhoto(dir.filePath("photo.jpg"));
  QWidget window;
  IconSidebarView *drawer;
  ProfileAvatarSettingsView *pane;

  AvatarBenchWindow() {
    auto *row = new QHBoxLayout(&window);
    drawer = new IconSidebarView({}, {}, {}, preferences);
    drawer->setFixedWidth(76);
    pane = new ProfileAvatarSettingsView(
        preferences, dir.filePath("Profile"),
        [this](QWidget *, std::function<void(const std::optional<QString> &)> done) {
          done(photo);
        });
    row->addWidget(drawer);
    row->addWidget(pane, 1);
    window.resize(avatarBenchWidth, avatarBenchHeight);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
      std::abort();
  }
  bool showsPicture() const {
    return !pane->isBusy() && pane->picture() && drawer->profilePicture();
  }
};

// Turns the event loop, the window a little larger or smaller on each turn, until done; the
// longest turn in nanoseconds.
qint64 avatarBenchResizeUntil(AvatarBenchWindow &bench, const std::function<bool()> &done) {
  int step = 0;
  const double longestMs = benchloop::runUntil([&] {
    if (done())
      return true;
    const int grow = (++step % 2 == 0 ? 1 : -1) * avatarBenchResizeStep;
    bench.window.resize(bench.window.width() + grow, bench.window.height() + grow);
    return false;
  });
  return qint64(longestMs * 1e6);
}

void BM_ChooseLargePhotoWhileResizing(benchmark::State &state) {
  AvatarBenchWindow bench;
  auto *choose = bench.pane->findChild<QPushButton *>("chooseImageButton");
  qint64 longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench.pane->removeImage();
    QApplication::processEvents();
    state.ResumeTiming();
    QTimer::singleShot(0, choose, [choose] { choose->click(); });
    longest =
        std::max(longest, avatarBenchResizeUntil(bench, [&] {
                   return bench.preferences.contains(ProfileAvatar::preferenceKey) &&
                          !bench.preferences.stringValue(ProfileAvatar::preferenceKey).isEmpty() &&
                          bench.showsPicture();
                 }));
    if (!bench.showsPicture())
      state.SkipWithError("the picture was not shown");
  }
  state.counters["longest_turn_ms"] = double(longest) / 1e6;
}
void BM_ResizeWithThePictureShown(benchmark::State &state) {
  AvatarBenchWindow bench;
  bench.pane->findChild<QPushButton *>("chooseImageButton")->click();
  avatarBenchResizeUntil(bench, [&] { return bench.showsPicture(); });
  qint64 longest = 0;
  for (auto _ : state) {
    int turns = 0;
    longest =
        std::max(longest, avatarBenchResizeUntil(bench, [&] { return ++turns > resizeTurns; }));
  }
  state.counters["longest_turn_ms"] = double(longest) / 1e6;
}
BENCHMARK(BM_ResizeWithThePictureShown)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseRealTime();

BENCHMARK(BM_ChooseLargePhotoWhileResizing)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseRealTime();

} // namespace
