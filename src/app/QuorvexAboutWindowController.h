#pragma once

#include <QPointer>
#include <QWidget>

// Keeps at most one About window for the whole process: show() raises the one on screen or
// builds a new one, centred. Closing the window lets it go; the next show() builds it afresh.
class QuorvexAboutWindowController {
public:
  static constexpr auto title = "About Quorvex 5";
  static constexpr int width = 420;
  static constexpr int height = 350;

  static QuorvexAboutWindowController &shared();

  void show();
  // The window while it exists.
  QWidget *window() const { return window_; }

private:
  QPointer<QWidget> window_;
};
