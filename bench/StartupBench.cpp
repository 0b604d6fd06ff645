// How long the real quorvex5 takes from exec until its main window is drawn and stable, and the
// memory (PSS) of the idle app, with a filled data home: three IRC accounts with 30,000 stored
// messages in 300 channels, a Jabber account with 60,000 stored messages in 200 conversations
// (500 stored chats in all), the accounts in the system keyring. A window with chats selects the
// first one, so the filled home's figures include its transcript and the web engine; the empty
// home's show the app before any transcript. The filled home is measured once more with the
// app before its first transcript: a copy of the binary with its private libraries but without
// the transcript module, so that the selected chat's pane cannot load the web engine.
//
// Runs the binary as a process under the X display of scripts/test-env, with openbox as the
// window manager, as a desktop would start it:
//   scripts/test-env build/bench/StartupBench
// The empty data home runs first, as the baseline. Each repetition starts the app afresh; the
// window is watched through Xlib: drawn is the first time its content can be read, stable the first
// time it showed what it then kept showing for stableForMs. The window is looked for again when
// the one watched is gone, and windows_replaced counts how often: the app keeps its X window when
// the first web view joins it, and a replaced window would show here.
//
// Beside the stable window, each start gives when a chat row was first on screen
// (list_painted_ms) and when a transcript's text was (transcript_painted_ms), read from the
// window's pixels, and the memory of the app with the web engine's processes
// (pss_all_processes_MiB).
//
// Goals: the real app over the filled home paints its chat list within 500 ms and its first
// transcript within 1,000 ms, and takes at most 250 MiB with the first transcript shown, all its
// processes counted; the app without its transcript module is stable within 250 ms, its memory
// without a goal of its own (the copy is a measuring device, not what users run).
#include "support/FilledDataHome.h"
#include "support/MappedLibraries.h"

#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

// Xlib's macros (Bool, Status, None, ...) stay below everything else.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using benchhome::DataHome;

constexpr int pollMs = 4;
// Long enough for the first transcript to arrive after the chat list has been drawn.
constexpr int stableForMs = 1500;
constexpr int giveUpMs = 20000;
constexpr int idleBeforeMemoryMs = 2000;
constexpr int quitWaitMs = 10000;

// The app's top-level window on the display: the viewable window named "Quorvex 5" whose
// _NET_WM_PID is the app's.
std::optional<Window> findAppWindow(Display *display, Window under, qint64 pid) {
  Window root = 0;
  Window parent = 0;
  Window *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, under, &root, &parent, &children, &count))
    return std::nullopt;
  std::optional<Window> found;
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
  for (unsigned int index = 0; index < count && !found; ++index) {
    const Window child = children[index];
    char *name = nullptr;
    if (XFetchName(display, child, &name) && name) {
      const bool named = qstrcmp(name, "Quorvex 5") == 0;
      XFree(name);
      XWindowAttributes attributes;
      if (named && pidAtom != 0 && XGetWindowAttributes(display, child, &attributes) &&
          attributes.map_state == IsViewable) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char *value = nullptr;
        if (XGetWindowProperty(display, child, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &value) == Success &&
            value) {
          if (items == 1 && format == 32 &&
              qint64(*reinterpret_cast<unsigned long *>(value)) == pid)
            found = child;
          XFree(value);
        }
      }
    }
    if (!found)
      found = findAppWindow(display, child, pid);
  }
  if (children)
    XFree(children);
  return found;
}

// Where the window's columns are, in its own pixels (the default layout at 1280 wide): the chat
// list right of the side drawer, the transcript under the conversation's header and above the
// composer.
constexpr int listLeft = 170;
constexpr int listRight = 440;
constexpr int listTop = 125;
constexpr int transcriptLeft = 470;
constexpr int transcriptTop = 150;
constexpr int transcriptBottomMargin = 100;
// Chat rows are drawn once this many pixels of dark text (their titles, right of the avatars)
// are in the list; the transcript once this many are in its place (its placeholder's sentence
// has fewer); and neither when dark covers more than this share of the place (a black area is a
// web view not drawn yet, not text).
constexpr int listTextPixels = 300;
constexpr int transcriptTextPixels = 3000;
constexpr double textMostShare = 0.3;

// What the window shows now: a fingerprint of its picture, and whether chat rows' and a
// transcript's text are drawn in it.
struct Picture {
  size_t fingerprint = 0;
  bool listRows = false;
  bool transcriptText = false;
};

// What the window shows now; none while it cannot be read.
std::optional<Picture> windowPicture(Display *display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
    return std::nullopt;
  XImage *image =
      XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image)
    return std::nullopt;
  Picture picture;
  picture.fingerprint =
      qHash(QByteArrayView(image->data, qsizetype(image->bytes_per_line) * image->height)) ^
      (size_t(attributes.width) << 16 | size_t(attributes.height));
  if (image->bits_per_pixel == 32) {
    const auto pixel = [image](int x, int y) {
      return *reinterpret_cast<const quint32 *>(image->data + qsizetype(y) * image->bytes_per_line +
                                                x * 4);
    };
    // Whether a region of the window holds dark text (and is not dark as a whole).
    const auto text = [&](int left, int top, int right, int bottom, int least) {
      int dark = 0, area = 0;
      for (int y = top; y < std::min(bottom, image->height); ++y)
        for (int x = left; x < std::min(right, image->width); ++x, ++area)
          dark += qGray(QRgb(pixel(x, y))) < 90;
      return dark >= least && dark < int(area * textMostShare);
    };
    picture.listRows = text(listLeft, listTop, listRight, image->height, listTextPixels);
    picture.transcriptText = text(transcriptLeft, transcriptTop, image->width - 20,
                                  image->height - transcriptBottomMargin, transcriptTextPixels);
  }
  XDestroyImage(image);
  return picture;
}

// The process and every process it started, by /proc.
QList<qint64> processTree(qint64 pid) {
  QHash<qint64, QList<qint64>> children;
  for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const qint64 child = entry.toLongLong(&number);
    if (!number)
      continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
    if (!stat.open(QIODevice::ReadOnly))
      continue;
    // "pid (name) state ppid ...": the name may hold spaces, so read after its ")".
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 1)
      children[fields[1].toLongLong()].append(child);
  }
  QList<qint64> tree{pid};
  for (qsizetype next = 0; next < tree.size(); ++next)
    tree += children.value(tree[next]);
  return tree;
}

// A line of the process's memory summary ("Pss", "Pss_Anon", "Pss_File"), in MiB.
double memoryMiB(qint64 pid, const QByteArray &field) {
  QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
  if (!rollup.open(QIODevice::ReadOnly))
    return -1;
  const QByteArray prefix = field + ':';
  for (const QByteArray &line : rollup.readAll().split('\n'))
    if (line.startsWith(prefix))
      return line.mid(prefix.size()).trimmed().split(' ').first().toDouble() / 1024.0;
  return -1;
}

int swallowXErrors(Display *, XErrorEvent *) {
  return 0;
}

// The keyring is shared: the empty home is made (and measured) before the filled one stores its
// accounts.
DataHome &dataHome(bool filled) {
  if (filled) {
    static DataHome home(true);
    return home;
  }
  static DataHome home(false);
  return home;
}

// Copies the home's data and configuration into folder, beside a runtime folder of its own, and
// asks the system to drop what it holds of the copy's files, so that the app reads them as after
// a restart of the machine.
bool copyDataHome(const DataHome &home, const QString &folder) {
  QProcess copy;
  copy.start(QStringLiteral("cp"), {QStringLiteral("-a"), home.data, home.config, folder});
  if (!copy.waitForFinished(120000) || copy.exitCode() != 0)
    return false;
  QDir(folder).mkpath(QStringLiteral("runtime"));
  QFile::setPermissions(folder + QStringLiteral("/runtime"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const int descriptor = ::open(QFile::encodeName(files.next()).constData(), O_RDONLY);
    if (descriptor < 0)
      continue;
    ::fdatasync(descriptor);
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
    ::close(descriptor);
  }
  return true;
}

QProcessEnvironment copiedEnvironment(const DataHome &home, const QString &folder) {
  QProcessEnvironment environment = home.environment();
  environment.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder + QStringLiteral("/runtime"));
  return environment;
}

// The app's binary in a folder of its own, beside its private libraries but not the transcript
// module; made once for the run.
QString appWithoutTranscripts() {
  static QTemporaryDir copy;
  static const QString binary = [] {
    const QFileInfo original(QStringLiteral(QUORVEX_APP_BINARY));
    const QDir privateLibraries(
        original.dir().filePath(QStringLiteral(QUORVEX_PRIVATE_LIB_RELATIVE)));
    const QDir folder(copy.path());
    folder.mkpath(QStringLiteral("bin"));
    const QString copied = folder.filePath(QStringLiteral("bin/quorvex5"));
    QFile::copy(original.filePath(), copied);
    const QString libraries = QDir::cleanPath(
        folder.filePath(QStringLiteral("bin/") + QStringLiteral(QUORVEX_PRIVATE_LIB_RELATIVE)));
    folder.mkpath(libraries);
    for (const QFileInfo &library : privateLibraries.entryInfoList(QDir::Files))
      if (library.fileName() != QLatin1String("quorvex5-transcript-web.so"))
        QFile::link(library.filePath(), QDir(libraries).filePath(library.fileName()));
    return copied;
  }();
  return binary;
}

// The window manager, started once for the run.
QProcess &windowManager() {
  static QProcess openbox;
  if (openbox.state() == QProcess::NotRunning) {
    openbox.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    openbox.setStandardOutputFile(QProcess::nullDevice());
    openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    openbox.waitForStarted();
    QThread::msleep(500);
  }
  return openbox;
}

void startupToStableWindow(benchmark::State &state) {
  Display *display = XOpenDisplay(nullptr);
  if (!display) {
    state.SkipWithError("no X display: run under scripts/test-env");
    return;
  }
  XSetErrorHandler(swallowXErrors);
  const bool filled = state.range(0) != 0;
  const QString binary =
      state.range(0) == 2 ? appWithoutTranscripts() : QStringLiteral(QUORVEX_APP_BINARY);
  const DataHome &home = dataHome(filled);
  if (windowManager().state() != QProcess::Running) {
    state.SkipWithError("openbox did not start");
    XCloseDisplay(display);
    return;
  }
  const bool freshCopy = state.range(0) == 3;
  for (auto _ : state) {
    // A user's first start of the day: the filled home in files the system has not read since.
    std::optional<QTemporaryDir> copy;
    if (freshCopy) {
      copy.emplace();
      if (!copyDataHome(home, copy->path())) {
        state.SkipWithError("the data home could not be copied");
        break;
      }
    }
    QProcess app;
    app.setProcessEnvironment(copy ? copiedEnvironment(home, copy->path()) : home.environment());
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    app.start(binary, {});
    if (!app.waitForStarted(10000)) {
      state.SkipWithError("the app did not start");
      break;
    }
    // None (0) until the app's window is found.
    Window window = 0;
    qint64 drawn = -1;
    qint64 stable = -1;
    qint64 listPainted = -1;
    qint64 transcriptPainted = -1;
    std::optional<size_t> shown;
    int replaced = 0;
    while (!clock.hasExpired(giveUpMs)) {
      if (!window)
        window = findAppWindow(display, DefaultRootWindow(display), app.processId()).value_or(0);
      if (window) {
        const std::optional<Picture> picture = windowPicture(display, window);
        const qint64 now = clock.nsecsElapsed();
        XWindowAttributes attributes;
        if (!picture && !XGetWindowAttributes(display, window, &attributes)) {
          window = 0;
          ++replaced;
        }
        if (picture && drawn < 0)
          drawn = now;
        if (picture && picture->listRows && listPainted < 0)
          listPainted = now;
        if (picture && picture->transcriptText && transcriptPainted < 0)
          transcriptPainted = now;
        const std::optional<size_t> fingerprint =
            picture ? std::optional<size_t>(picture->fingerprint) : std::nullopt;
        if (fingerprint != shown) {
          shown = fingerprint;
          stable = now;
        } else if (picture && now - stable > qint64(stableForMs) * 1000000) {
          break;
        }
      }
      QThread::msleep(pollMs);
    }
    if (!window || drawn < 0) {
      state.SkipWithError("no window named \"Quorvex 5\" appeared");
      app.kill();
      app.waitForFinished();
      break;
    }
    state.SetIterationTime(double(stable) / 1e9);
    state.counters["drawn_ms"] = double(drawn) / 1e6;
    state.counters["stable_ms"] = double(stable) / 1e6;
    state.counters["windows_replaced"] = replaced;
    // From exec until a chat row, and a transcript's text, were first on screen (-1: never).
    state.counters["list_painted_ms"] = listPainted < 0 ? -1 : double(listPainted) / 1e6;
    state.counters["transcript_painted_ms"] =
        transcriptPainted < 0 ? -1 : double(transcriptPainted) / 1e6;
    QThread::msleep(idleBeforeMemoryMs);
    state.counters["pss_MiB"] = memoryMiB(app.processId(), "Pss");
    // The app's and the web engine's processes together.
    double allProcesses = 0;
    for (const qint64 process : processTree(app.processId()))
      allProcesses += std::max(0.0, memoryMiB(process, "Pss"));
    state.counters["pss_all_processes_MiB"] = allProcesses;
    // Of it: the heap and other private memory, and the mapped libraries and files.
    state.counters["pss_anon_MiB"] = memoryMiB(app.processId(), "Pss_Anon");
    state.counters["pss_file_MiB"] = memoryMiB(app.processId(), "Pss_File");
    state.counters["stored_MiB"] = home.storedMiB();
    // Whether the web engine and an OpenGL driver are mapped: neither is until the first
    // transcript.
    const QStringList mapped = testsupport::mappedWebEngineAndOpenGL(app.processId());
    state.counters["web_engine_mapped"] =
        mapped.contains(QLatin1String(testsupport::webEngineLibrary)) ? 1 : 0;
    state.counters["gl_driver_mapped"] = testsupport::openGLDrivers(mapped).isEmpty() ? 0 : 1;
    // Quit as a desktop session ends it, so that the app removes its private files.
    app.terminate();
    if (!app.waitForFinished(quitWaitMs)) {
      app.kill();
      app.waitForFinished();
    }
  }
  XCloseDisplay(display);
}

// 0: an empty data home (no accounts, nothing stored), for comparison; 1: the filled one; 2: the
// filled one, before the first transcript (the app without its transcript module); 3: the filled
// one, a fresh copy for each start, its files out of the system's cache (a user's first start of
// the day, where 1 is a start again soon after).
BENCHMARK(startupToStableWindow)
    ->ArgName("filled")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(false);

} // namespace
