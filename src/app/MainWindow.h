#pragma once

#include "app/ContentView.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>

class AppRootView;
class CredentialStore;
class MessageStyleSettingsView;
class SignInGatePresenter;
struct AppRootParts;

// The application's single main window: its title, default size, menu commands and the root
// view as its content.
class MainWindow : public QMainWindow {
  Q_OBJECT
public:
  static constexpr auto windowTitleText = "Quorvex 5";
  static constexpr int defaultWidth = 1280;
  static constexpr int defaultHeight = 820;
  static constexpr int minimumWidth = 980;
  static constexpr int minimumHeight = 650;

  MainWindow(CredentialStore &credentialStore, AppRootParts parts, QWidget *parent = nullptr);
  ~MainWindow() override;

  AppRootView &root() const { return *root_; }
  SignInGatePresenter &signInGate() const { return *signInGate_; }
  // Main windows count up from 1 in the order they are made; the check that keeps one window
  // keeps the lowest.
  int windowNumber() const { return windowNumber_; }

protected:
  // The user's close (the window manager's button or key) quits as the Quit command does, also
  // while another window of the app (About, the options window) is open; while a sheet blocks
  // the window, ModalWindowClose takes the close.
  void closeEvent(QCloseEvent *event) override;

private:
  void buildMenu();
  AppRootParts withOptionsWindow(AppRootParts parts);
  // The options window, one at a time: asked again while open, it is raised (and turned to
  // what the request names).
  void showOptions(const ContentView::PreferencesRequest &request);

  AppRootView *root_;
  int windowNumber_;
  QPointer<MessageStyleSettingsView> options_;
  // Goes before the root view, whose sessions the gate reads.
  std::unique_ptr<SignInGatePresenter> signInGate_;
};
