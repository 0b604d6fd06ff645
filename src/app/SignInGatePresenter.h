#pragma once

#include <QObject>
#include <QPointer>

class AppRootView;
class ConnectingNotice;
class HistoryNotice;
class QMainWindow;
class SignInGate;
class WindowSheets;

// Puts the welcome and sign-in gate over the main window and its two notices on the root view,
// over the root's own sessions and stores. The gate and the root keep the gate's two flags in
// step both ways; "Sign in with Telegram" starts Telegram through the root; the Jabber setup
// holds the options' Jabber account pane, made afresh each time the setup opens.
//
// While the gate blocks the window, the window's menu commands (Quit, Preferences, About) still
// answer their keys from it. The gate never covers another sheet of the window: opened over the
// gate, the options window stays above it, and a gate that would open while the options window
// is open waits until it closes.
class SignInGatePresenter : public QObject {
  Q_OBJECT
public:
  SignInGatePresenter(AppRootView &root, QMainWindow &window);
  // The gate and the notices go first: they read the root's sessions until they go.
  ~SignInGatePresenter() override;

  SignInGate &gate() const;
  ConnectingNotice &connectingNotice() const;
  HistoryNotice &historyNotice() const;

private:
  void followFlags();
  void holdJabberPane();
  void answerMenuCommands(QMainWindow &window);

  AppRootView &root_;
  QPointer<SignInGate> gate_;
  QPointer<ConnectingNotice> connecting_;
  QPointer<HistoryNotice> history_;
  WindowSheets *sheets_;
};
