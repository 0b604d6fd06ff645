#include "AppDesktop.h"

#include "irc/IRCAccountWrites.h"
#include "irc/IRCHistoryStore.h"
#include "platform/Preferences.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <functional>

// Xlib's macros (Bool, Status, None, ...) stay below everything else.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace appdesktop {

namespace {

constexpr auto protocolsAtom = "WM_PROTOCOLS";
constexpr auto deleteWindowAtom = "WM_DELETE_WINDOW";
constexpr auto pingAtom = "_NET_WM_PING";
constexpr int pollMs = 10;

// A client message of the window manager's protocols to the window, as a window manager sends it.
bool sendProtocol(Display *display, Window window, const char *protocol, long stamp) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, protocolsAtom, False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(display, protocol, False));
  event.xclient.data.l[1] = stamp;
  event.xclient.data.l[2] = long(window);
  const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
  XFlush(display);
  return sent;
}

// Reads the display's events until one matches or the time is up.
bool awaitEvent(Display *display, int timeoutMs,
                const std::function<bool(const XEvent &)> &matches) {
  const QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired()) {
    if (XPending(display) == 0) {
      QThread::msleep(pollMs);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (matches(event))
      return true;
  }
  return false;
}

} // namespace

namespace {

// Longer than any one test's run; ctest stops a test after three minutes.
constexpr int longestTurnWaitMs = 170000;

QString desktopTurnFile() {
  return qEnvironmentVariable("QUORVEX_TEST_SANDBOX", QDir::tempPath()) +
         QStringLiteral("/quorvex-real-app-desktop.lock");
}

} // namespace

DesktopTurn::DesktopTurn() : lock_(desktopTurnFile()), sharedDisplay_(qgetenv("DISPLAY")) {
  // Held as long as the test runs, however long; a crashed holder's lock is taken over.
  lock_.setStaleLockTime(0);
  held_ = lock_.tryLock(longestTurnWaitMs) && startDisplay();
}

DesktopTurn::~DesktopTurn() {
  for (QProcess *process : {&windowManager_, &server_})
    if (process->state() != QProcess::NotRunning) {
      process->terminate();
      if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished(5000);
      }
    }
  qputenv("DISPLAY", sharedDisplay_);
}

bool DesktopTurn::startDisplay() {
  if (sharedDisplay_.isEmpty())
    return true; // no display to test on: the tests skip
  // The server picks a free display and writes its number to the file it is given.
  const QString numberFile = desktopTurnFile() + QStringLiteral(".display");
  QFile::remove(numberFile);
  server_.start(QStringLiteral("/bin/sh"),
                {"-c", "exec Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>\"$1\"", "sh",
                 numberFile});
  QByteArray number;
  const bool numbered = testsupport::waitUntil(
      [&] {
        QFile file(numberFile);
        if (file.open(QIODevice::ReadOnly))
          number = file.readAll().trimmed();
        return !number.isEmpty() || server_.state() == QProcess::NotRunning;
      },
      20000);
  if (!numbered || number.isEmpty())
    return false;
  qputenv("DISPLAY", ":" + number);
  windowManager_.start(QStringLiteral("openbox"), {});
  // Ready once it announces itself on the root window, as window managers do.
  Display *display = XOpenDisplay(nullptr);
  if (!display)
    return false;
  const bool managed = testsupport::waitUntil(
      [&] {
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        const bool present =
            check != 0 &&
            XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                               AnyPropertyType, &type, &format, &items, &after, &data) == Success &&
            items > 0;
        if (data)
          XFree(data);
        return present || windowManager_.state() == QProcess::NotRunning;
      },
      20000);
  XCloseDisplay(display);
  return managed && windowManager_.state() == QProcess::Running;
}

IrcUser::~IrcUser() {
  if (accountID_)
    irctest::removed(accounts_, *accountID_);
}

std::optional<QString> IrcUser::start(const QString &nickname, const QString &channels) {
  if (!turn.held())
    return QStringLiteral("another test of the real app kept the desktop");
  if (!ircd.start())
    return ircd.error();
  if (!testsupport::loaded(accounts_))
    return QStringLiteral("the keyring did not answer with the stored IRC accounts");
  const auto saved =
      irctest::saved(accounts_, std::nullopt, "127.0.0.1", QString::number(ircd.port()), nickname,
                     nickname, "Test user", channels, "", false);
  if (saved.error)
    return saved.error->text();
  accountID_ = saved.id;
  {
    // Jabber was chosen on an earlier start and set aside since: no welcome over the window.
    Preferences preferences(user.preferencesFile());
    preferences.setString(PreferenceKeys::initialProtocolChoice, "jabber");
    preferences.sync();
  }
  if (!peer.connectTo(ircd.port(), "peer"))
    return QStringLiteral("the peer could not connect");
  peer.send(QStringLiteral("JOIN ") + QString(channels).remove(u' '));
  if (!peer.waitFor("366"))
    return QStringLiteral("the peer could not join ") + channels;
  return std::nullopt;
}

bool hasDisplay() {
  return !qEnvironmentVariableIsEmpty("DISPLAY");
}

std::optional<QString> transientFor(const QString &window) {
  Display *display = XOpenDisplay(nullptr);
  if (!display)
    return std::nullopt;
  Window owner = 0;
  const bool has = XGetTransientForHint(display, Window(window.toULong()), &owner) != 0;
  XCloseDisplay(display);
  if (!has || owner == 0)
    return std::nullopt;
  return QString::number(owner);
}

QStringList stackingOrder() {
  Display *display = XOpenDisplay(nullptr);
  if (!display)
    return {};
  QStringList order;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  const Atom stacking = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
  if (XGetWindowProperty(display, DefaultRootWindow(display), stacking, 0, 4096, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    const auto *windows = reinterpret_cast<const unsigned long *>(data);
    for (unsigned long i = 0; i < count; ++i)
      order.append(QString::number(windows[i]));
  }
  if (data)
    XFree(data);
  XCloseDisplay(display);
  return order;
}

QString xdotool(const QStringList &arguments) {
  QProcess process;
  process.start(QStringLiteral("xdotool"), arguments);
  process.waitForFinished(10000);
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QStringList visibleWindowsOf(const QProcess &app, const QString &titlePattern) {
  return xdotool({"search", "--all", "--onlyvisible", "--pid", QString::number(app.processId()),
                  "--name", titlePattern})
      .split('\n', Qt::SkipEmptyParts);
}

std::optional<QString> mainWindowOf(const QProcess &app, int timeoutMs) {
  static const QRegularExpression mainSize(QStringLiteral("Geometry: 1280x8[0-9][0-9]"));
  std::optional<QString> found;
  testsupport::waitUntil(
      [&] {
        for (const QString &window : visibleWindowsOf(app, QStringLiteral("^Quorvex 5$")))
          if (xdotool({"getwindowgeometry", window}).contains(mainSize))
            found = window;
        return found.has_value();
      },
      timeoutMs);
  return found;
}

bool askWindowToClose(const QString &window) {
  Display *display = XOpenDisplay(nullptr);
  if (!display)
    return false;
  const bool sent = sendProtocol(display, Window(window.toULong()), deleteWindowAtom, CurrentTime);
  XCloseDisplay(display);
  return sent;
}

bool pingAnswered(const QString &window, int timeoutMs) {
  Display *display = XOpenDisplay(nullptr);
  if (!display)
    return false;
  // The answer goes to the root window, for whoever listens to its structure.
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, StructureNotifyMask);
  const Atom protocols = XInternAtom(display, protocolsAtom, False);
  const Atom ping = XInternAtom(display, pingAtom, False);
  // A number of its own, so that no other ping's answer is taken for this one's.
  static long stamp = 0x5157;
  const long sentStamp = ++stamp;
  if (!sendProtocol(display, Window(window.toULong()), pingAtom, sentStamp)) {
    XCloseDisplay(display);
    return false;
  }
  const bool answered = awaitEvent(display, timeoutMs, [&](const XEvent &event) {
    return event.type == ClientMessage && event.xclient.message_type == protocols &&
           Atom(event.xclient.data.l[0]) == ping && event.xclient.data.l[1] == sentStamp;
  });
  XCloseDisplay(display);
  return answered;
}

QImage windowPicture(const QString &window) {
  Display *display = XOpenDisplay(nullptr);
  if (!display)
    return {};
  QImage picture;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, Window(window.toULong()), &attributes) != 0) {
    XImage *image = XGetImage(display, Window(window.toULong()), 0, 0, uint(attributes.width),
                              uint(attributes.height), AllPlanes, ZPixmap);
    if (image && image->bits_per_pixel == 32)
      picture = QImage(reinterpret_cast<const uchar *>(image->data), image->width, image->height,
                       image->bytes_per_line, QImage::Format_RGB32)
                    .copy();
    if (image)
      XDestroyImage(image);
  }
  XCloseDisplay(display);
  return picture;
}

std::optional<QString> clipboardText(int timeoutMs) {
  Display *display = XOpenDisplay(nullptr);
  if (!display)
    return std::nullopt;
  const Window requestor =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom into = XInternAtom(display, "QUORVEX_TEST_PASTE", False);
  XConvertSelection(display, clipboard, utf8, into, requestor, CurrentTime);
  XFlush(display);
  std::optional<QString> text;
  XEvent answer{};
  const bool answered = awaitEvent(display, timeoutMs, [&](const XEvent &event) {
    answer = event;
    return event.type == SelectionNotify && event.xselection.requestor == requestor;
  });
  // Without a property the owner had nothing to give as text (or there was no owner).
  if (answered && answer.xselection.property != 0) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *bytes = nullptr;
    if (XGetWindowProperty(display, requestor, into, 0, 1 << 20, True, AnyPropertyType, &type,
                           &format, &count, &remaining, &bytes) == Success &&
        bytes) {
      text = QString::fromUtf8(reinterpret_cast<const char *>(bytes), qsizetype(count));
      XFree(bytes);
    }
  }
  XDestroyWindow(display, requestor);
  XCloseDisplay(display);
  return text;
}

namespace {

// The history keys of the accounts: "irc.conversations.v1." + the account key, without the
// suffixed keys beside them (".backup", ".left", ...).
QStringList ircHistoryKeys(const Preferences &stored) {
  static const QStringList besides{QStringLiteral(".backup"), QStringLiteral(".unreadable"),
                                   QLatin1String(IRCHistoryStore::leftSuffix),
                                   QLatin1String(IRCHistoryStore::redirectsSuffix)};
  QStringList keys = stored.keys(IRCHistoryStore::keyPrefix);
  keys.removeIf([](const QString &key) {
    return std::any_of(besides.begin(), besides.end(),
                       [&](const QString &suffix) { return key.endsWith(suffix); });
  });
  return keys;
}

} // namespace

bool ircHistoryHolds(const appprocess::UserSession &user, const QByteArray &bytes) {
  Preferences stored(user.preferencesFile());
  const QStringList keys = ircHistoryKeys(stored);
  return std::any_of(keys.begin(), keys.end(),
                     [&](const QString &key) { return stored.bytesValue(key).contains(bytes); });
}

IRCConversations storedIrcConversations(const appprocess::UserSession &user) {
  Preferences stored(user.preferencesFile());
  const QStringList keys = ircHistoryKeys(stored);
  if (keys.size() != 1)
    return {};
  const QString account = keys.first().mid(qsizetype(qstrlen(IRCHistoryStore::keyPrefix)));
  return IRCHistoryStore(stored, account).load().conversations;
}

} // namespace appdesktop
