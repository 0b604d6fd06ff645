#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

class CredentialStore;
class MainWindow;
class NightShiftAppearanceModifier;
class QuorvexApplicationDelegate;
class SingleInstanceServer;

// The running application: owns the Telegram API credential store for the process's life, the
// one main window, the night-shift appearance and the opener of documents, which takes the paths
// of the command line and those later launches hand over.
class Quorvex5App : public QObject {
  Q_OBJECT
public:
  // server: the claimed single-instance server, whose handed-over paths are opened.
  explicit Quorvex5App(SingleInstanceServer &server, QObject *parent = nullptr);
  ~Quorvex5App() override;

  // Shows the window and opens the command line's paths.
  void start(const QStringList &paths);

  MainWindow &window() const { return *window_; }
  QuorvexApplicationDelegate &documents() const { return *documents_; }
  // Whether the dark look is in force; the transcript is drawn to match.
  NightShiftAppearanceModifier &nightShift() const { return *nightShift_; }

private:
  std::unique_ptr<CredentialStore> credentialStore_;
  std::unique_ptr<MainWindow> window_;
  NightShiftAppearanceModifier *nightShift_;
  QuorvexApplicationDelegate *documents_;
};
