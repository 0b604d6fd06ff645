#pragma once

#include "platform/Preferences.h"

#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>

namespace testsupport {

// A preferences store over a fresh INI file in a temporary folder of its own.
struct TempPreferences {
  QTemporaryDir dir;
  std::unique_ptr<Preferences> preferences;
  TempPreferences();
  Preferences &operator*() { return *preferences; }
  Preferences *operator->() { return preferences.get(); }
  QString path() const { return dir.filePath(QStringLiteral("prefs.conf")); }
  // A second store over the same file, as after a restart.
  std::unique_ptr<Preferences> reopen() const;
};

// Points the XDG data home (the Application Support folder, the Trash) at a folder of the test's
// own, or at the given path, until it goes away.
struct TempDataHome {
  QTemporaryDir dir;
  QByteArray saved = qgetenv("XDG_DATA_HOME");
  explicit TempDataHome(const QString &path = {}) {
    qputenv("XDG_DATA_HOME", (path.isEmpty() ? dir.path() : path).toUtf8());
  }
  ~TempDataHome() { qputenv("XDG_DATA_HOME", saved); }
  TempDataHome(const TempDataHome &) = delete;
  TempDataHome &operator=(const TempDataHome &) = delete;
};

// Runs the event loop until condition() holds or timeoutMs passes; returns condition().
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

// Gives the window the display's keyboard: without a window manager only a mapped window takes
// the focus, which a loaded display may map late, so this asks again until it is given. False
// when the display gave none within the time.
bool activate(QWidget &window, int timeoutMs = 15000);

// Runs the event loop until a store that reads the keyring without waiting has had its answer
// (its isLoading() no longer holds); false when it has not within the time.
template <typename Store> bool loaded(const Store &store, int timeoutMs = 30000) {
  return waitUntil([&store] { return !store.isLoading(); }, timeoutMs);
}

// Runs the event loop until a timer of its own has fired `ticks` times: the loop has turned,
// and whatever it waits for has had those turns to answer. False when it did not in time.
bool letTheLoopTurn(int ticks, int timeoutMs = 5000);

// Runs the event loop until a precise timer of intervalMs, started now, has fired, and calls
// whenDue as it fires. A timer of this thread due before it has fired by then, and one due after
// it has not fired when whenDue runs, however late a starved machine runs the thread: the loop
// fires due timers in the order they are due, where the clock alone says nothing of what the
// thread has done. (A coarse timer may fire up to 5 % of its interval late.) False when the
// timer had not fired within the time.
bool waitForTimer(int intervalMs, const std::function<void()> &whenDue = {}, int timeoutMs = 60000);

// A free TCP port on 127.0.0.1 (bound and released).
quint16 freePort();

// Pixels of strong colour: a colour emoji has many, a black-and-white glyph none.
int colourfulPixels(const QImage &image);

// Draws emoji sequences that a list of fonts draws in pieces, since the colour emoji font holds
// no glyph for the emoji selector inside them (a keycap as a grey digit beside an empty box, the
// rainbow flag as a white flag beside a rainbow), and as many pictographs as each has emoji:
// expects each sequence drawn in colour and as wide as its pictographs, whole.
void expectEmojiSequencesDrawnWhole(const std::function<QImage(const QString &text)> &drawn);

// Types text into the widget as a keyboard or an emoji input does: one key event per character
// as the user sees it (an emoji sequence is one event carrying all its units).
void typeCharacters(QWidget *widget, const QString &text);

// The widget as its window shows it, the backgrounds behind it included.
QImage grabInWindow(const QWidget &widget);

} // namespace testsupport
