/*
 * Installs documents one at a time from a queue. open() fills the queue, runQueue() starts the
 * next document when nothing is in the way, install() hands it to the manager for its kind, and
 * finishInstall() takes the outcome. After a success the queue moves on from there; after a
 * failure it moves on when the alert is closed.
 */
#include "app/QuorvexApplicationDelegate.h"

#include "app/MainWindowCheck.h"
#include "app/PlainAlert.h"
#include "platform/Preferences.h"
#include "transcript/AdiumMessageStyleManager.h"
#include "transcript/EmoticonPackManager.h"

#include <QLabel>
#include <QMessageBox>
#include <QTimer>

QuorvexApplicationDelegate::QuorvexApplicationDelegate(EmoticonPackManager &packs,
                                                       AdiumMessageStyleManager &styles,
                                                       Preferences &preferences, QWidget *window,
                                                       std::function<void()> activate,
                                                       QObject *parent)
    : QObject(parent), packs_(packs), styles_(styles), preferences_(preferences), window_(window),
      activate_(std::move(activate)) {}

// The alert is made with the window as its parent, not this object, so it is deleted here. The
// QPointer is null if it has already gone.
QuorvexApplicationDelegate::~QuorvexApplicationDelegate() {
  if (alert_)
    delete alert_.data();
}

// Given a style S, a file of another kind X and a pack P, the queue gains P, then S, and X is
// dropped. A later call's packs still wait behind S.
void QuorvexApplicationDelegate::open(const QStringList &paths) {
  // Two passes: every pack of the call before any style.
  for (const DocumentPaths::Kind kind :
       {DocumentPaths::Kind::emoticonPack, DocumentPaths::Kind::messageStyle})
    for (const QString &path : paths)
      if (DocumentPaths::kindOf(path) == kind)
        queue_.append({kind, path});
  // The check is scheduled even when no path was queued.
  QTimer::singleShot(MainWindowCheck::delayMs, this, [] { MainWindowCheck::run(); });
  runQueue();
}

// A call made too early does nothing; the end of the install or the closing of the alert calls
// again.
void QuorvexApplicationDelegate::runQueue() {
  if (!installing_ && !alert_ && !queue_.isEmpty())
    install(queue_.takeFirst());
}

void QuorvexApplicationDelegate::install(const Document &document) {
  installing_ = true;
  // The answer may come after this object has been destroyed, so the callbacks hold a guarded
  // pointer instead of this.
  const QPointer<QuorvexApplicationDelegate> delegate(this);
  switch (document.kind) {
  case DocumentPaths::Kind::emoticonPack:
    packs_.installLater(
        document.path, [delegate, document](const std::optional<EmoticonPackError> &error) {
          if (delegate)
            delegate->finishInstall(document, error ? std::optional(error->message) : std::nullopt,
                                    QString::fromUtf8(packFailureText));
        });
    break;
  case DocumentPaths::Kind::messageStyle:
    styles_.installLater(document.path, [delegate,
                                         document](const std::optional<AdiumMessageStyle> &style) {
      if (!delegate)
        return;
      // The selection is stored before finishInstall(), so it is in place when activate_ runs and
      // handled() is emitted. A style with the id x is stored as adium:x.
      if (style)
        delegate->preferences_.setString(QLatin1String(PreferenceKeys::messageViewStyle),
                                         QLatin1String(adiumSelectionPrefix) + style->id);
      delegate->finishInstall(document,
                              style ? std::nullopt
                                    : std::optional(delegate->styles_.lastInstallError().value_or(
                                          QLatin1String(incompatibleStyleText))),
                              QString::fromUtf8(styleFailureText));
    });
    break;
  }
}

void QuorvexApplicationDelegate::finishInstall(const Document &document,
                                               const std::optional<QString> &failure,
                                               const QString &failureText) {
  // Cleared first, or the runQueue() below could not go on. After a failure that call stops at the
  // new alert instead.
  installing_ = false;
  if (failure)
    showAlert(failureText, *failure);
  else if (activate_)
    activate_();
  emit handled(document.path, !failure);
  runQueue();
}

void QuorvexApplicationDelegate::showAlert(const QString &text, const QString &informative) {
  // The reason may quote a file or bundle.
  QMessageBox *alert =
      PlainAlert::make(window_, QStringLiteral("installFailedAlert"), text, informative);
  alert->setStandardButtons(QMessageBox::Ok);
  alert_ = alert;
  connect(alert, &QMessageBox::finished, this, [this] {
    // The box still exists while it emits finished, so the pointer has to be cleared by hand for
    // runQueue() to pass.
    alert_ = nullptr;
    // The next document once this alert has gone, not inside its closing.
    QMetaObject::invokeMethod(this, &QuorvexApplicationDelegate::runQueue, Qt::QueuedConnection);
  });
  alert->open();
}
