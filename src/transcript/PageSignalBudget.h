#pragma once

#include <QtGlobal>
#include <array>
#include <utility>

// What crosses from a page's process to the app's main thread of the page's own accord, by kind:
// each costs the main thread a fixed part (the engine's dispatch and its bookkeeping) and a part
// for every byte it carries (copied and converted on the way).
enum class PageSignal {
  // A console message; bytes are its text's.
  console,
  // A change of the page's title (the engine keeps at most 4,096 characters of it).
  title,
  // A change of the main frame's address within its document (a fragment, a history entry).
  sameDocumentAddress,
  // A navigation of the main frame the page asks for, refused; bytes are its address's.
  navigation,
  // A navigation of a frame inside the page, or a frame's document loaded.
  frameNavigation,
  // A frame of the page's sent to the address of one of the app's sticker frames: the engine
  // loads the sticker's player there, which costs more than a document of the page's own.
  stickerFrameNavigation,
  // An alert, question or prompt; bytes are its text's.
  dialog,
  // A request for a window, a permission, the full screen, a file, printing, closing.
  request,
  // The link under the pointer, the selection, the icon, the scroll position or the size of the
  // contents changed, or the page's sound started or stopped.
  change,
  // The selection changed (the engine's browser side follows it).
  selection,
};

// The main thread's time a page's signals take, against a share of it: a page whose signals
// would take more than sharePercent of the main thread over windowMs, or one signal a turn of
// more than turnMs, is past its budget. The charge drains at the share's rate, so a page may
// spend the whole window's share at once and then only the share.
class PageSignalBudget {
public:
  static constexpr int sharePercent = 10;
  static constexpr int windowMs = 10000;
  static constexpr int turnMs = 50;

  // What the app's guards in the page let cross at most, before the engine copies it: a
  // navigation's address (a few milliseconds of the main thread), and a console message's
  // arguments, each of so many characters. The published styles use far less.
  static constexpr int addressCapChars = 64 * 1024;
  static constexpr int consoleChars = 16 * 1024;
  static constexpr int consoleParts = 16;
  // What the engine does for the page without a signal to the app (a frame's document loaded,
  // the selection changed) the app's guard in the page counts and posts to the bridge so often,
  // as this action.
  static constexpr int countMs = 250;
  static constexpr auto countsAction = "quorvex-signals";

  // The main thread's time one signal of kind takes, carrying bytes, in nanoseconds.
  static qint64 costNs(PageSignal kind, qint64 bytes);

  // Charges one signal at nowMs (a monotonic clock); whether the page is now past its budget.
  bool charge(PageSignal kind, qint64 bytes, qint64 nowMs);
  // What is charged now, in nanoseconds of the main thread, and the most that may be.
  qint64 chargedNs(qint64 nowMs) const;
  static constexpr qint64 capacityNs() { return qint64(windowMs) * sharePercent * 10'000; }
  void reset() { chargedNs_ = 0; }

private:
  qint64 chargedNs_ = 0;
  qint64 chargedAtMs_ = 0;
};
