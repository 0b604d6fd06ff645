#pragma once

#include <QtGlobal>
#include <optional>

// What a page's render process uses, read from the kernel's counters for it (/proc/<pid>): each
// read is a few counters, with no walk of the process's memory, so it is cheap enough for the
// main thread however large the process has grown.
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

  // None when the process is gone or its counters cannot be read.
  static std::optional<RenderProcessUse> read(qint64 pid);
};
