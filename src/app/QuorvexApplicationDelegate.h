#pragma once

#include "app/DocumentPaths.h"

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class AdiumMessageStyleManager;
class EmoticonPackManager;
class Preferences;
class QWidget;

// The application's answer to documents opened with it (from the file manager, the command line
// or a later launch). Installs them: every emoticon pack of a call
// first, then every message style; a new style becomes the message-view selection. A failure is
// told in an alert over the window and the next document waits until it is dismissed, so alerts
// come one after another. Unpacking and copying run off the event loop, one document at a time;
// documents handed over meanwhile are queued behind. Each call also runs the main-window check a
// moment later.
class QuorvexApplicationDelegate : public QObject {
  Q_OBJECT
public:
  static constexpr auto packFailureText = "The emoticon pack couldn\u2019t be installed";
  static constexpr auto styleFailureText = "The message view couldn\u2019t be installed";
  static constexpr auto incompatibleStyleText =
      "The bundle is not a compatible Quorvex MessageView.";
  static constexpr auto adiumSelectionPrefix = "adium:";

  // window: the main window, parent of the alerts (may be null in a session without one).
  // activate: brings the application forward after a successful install.
  QuorvexApplicationDelegate(EmoticonPackManager &packs, AdiumMessageStyleManager &styles,
                             Preferences &preferences, QWidget *window,
                             std::function<void()> activate, QObject *parent = nullptr);
  ~QuorvexApplicationDelegate() override;

  // The application's open-documents call: paths of other kinds are passed over silently.
  void open(const QStringList &paths);

  // The alert on screen, if any.
  QMessageBox *alert() const { return alert_; }
  qsizetype queuedCount() const { return queue_.size(); }
  // A document is being installed.
  bool isInstalling() const { return installing_; }

signals:
  // One document was handled (installed or refused), in the order they are handled.
  void handled(const QString &path, bool installed);

private:
  struct Document {
    DocumentPaths::Kind kind;
    QString path;
  };
  void runQueue();
  // A failure leaves an alert waiting for the user, and the queue with it.
  void install(const Document &document);
  void finishInstall(const Document &document, const std::optional<QString> &failure,
                     const QString &failureText);
  void showAlert(const QString &text, const QString &informative);

  EmoticonPackManager &packs_;
  AdiumMessageStyleManager &styles_;
  Preferences &preferences_;
  QPointer<QWidget> window_;
  std::function<void()> activate_;
  QList<Document> queue_;
  QPointer<QMessageBox> alert_;
  bool installing_ = false;
};
