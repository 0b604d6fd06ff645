#pragma once

class QWidget;

// Readies the window a web view is about to join for the view's OpenGL content.
//
// A widget window made for plain drawing is, on its first web view, destroyed by Qt and made
// anew for OpenGL: on screen it vanishes, comes back placed anew, and sheets open over it keep
// pointing at the window that is gone, so that they stop blocking it and fall behind. On X11 a
// window's drawable takes OpenGL as it is, so there the window's drawing is switched over in
// place instead, before the view joins it; a window not made yet is made for OpenGL by Qt
// itself, and other platforms keep Qt's own way. Views that draw in software
// (TranscriptRendering) need nothing of the window.
class WebContentWindow {
public:
  // Call after the shared OpenGL context exists and before the view is put in the window of
  // `widget`. Does nothing when the window needs nothing.
  static void prepare(QWidget *widget);
};
