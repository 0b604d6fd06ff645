#pragma once

#include <QMainWindow>
#include <QPointer>

class MessageStyleSettingsView;

// The application's single main window: its title, default size and menu commands.
class MainWindow : public QMainWindow {
  Q_OBJECT
public:
  static constexpr auto windowTitleText = "Quorvex 5";
  static constexpr int defaultWidth = 1280;
  static constexpr int defaultHeight = 820;

  explicit MainWindow(QWidget *parent = nullptr);

private:
  void buildMenu();
  void showAbout();
  // The options window, one at a time: asked again while open, it is raised.
  void showOptions();

  QPointer<MessageStyleSettingsView> options_;
};
