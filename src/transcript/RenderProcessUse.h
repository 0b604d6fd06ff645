#pragma once

#include <QtGlobal>
#include <algorithm>
#include <optional>

// What a page's render process uses, read from the kernel's counters for it (/proc/<pid>): each
// read is a few counters and a line for each of its threads, with no walk of the process's
// memory, so it is cheap enough for the main thread however large the process has grown.
struct RenderProcessUse {
  // Memory the process holds of its own: its resident anonymous pages (script heaps, the DOM,
  // decoded pictures, canvases drawn in software) and the shared memory it made (the tiles and
  // bitmaps it hands the browser to draw). The libraries and files it maps are shared with every
  // other process of the engine and are left out.
  qint64 privateBytes = 0;
  // How long its main thread (the one that runs the page's scripts) has waited for a processor
  // since it started, in nanoseconds: on a busy machine the page is slow for want of one, which
  // is not the page's doing.
  qint64 mainThreadWaitNs = 0;
  // How long its main thread has run, and all its threads together (the main thread, workers,
  // the compositor and the rest), in nanoseconds.
  qint64 mainThreadRunNs = 0;
  qint64 processRunNs = 0;
  // How long the threads the engine's compositor draws the page with (the compositor and its
  // raster workers) have run, in nanoseconds: work that grows with the screen the page is drawn
  // on. The engine keeps them for the process's life; were one to end, its time would count as
  // the page's own.
  qint64 drawingRunNs = 0;

  // The processor time of the process's other threads: when they keep the processors busy, the
  // main thread's wait for one is the page's own doing.
  qint64 otherThreadsRunNs() const { return std::max<qint64>(0, processRunNs - mainThreadRunNs); }
  // What the page's own work has run: every thread's that ever ran in the process (its main
  // thread, its workers, whatever it plays or decodes), less the drawing threads'.
  qint64 pageWorkRunNs() const { return std::max<qint64>(0, processRunNs - drawingRunNs); }

  // None when the process is gone or its counters cannot be read.
  static std::optional<RenderProcessUse> read(qint64 pid);
  // privateBytes alone, from the one file that holds it.
  static std::optional<qint64> privateBytesOf(qint64 pid);
};
