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

QuorvexApplicationDelegate::~QuorvexApplicationDelegate() {
  if (alert_)
    delete alert_.data();
}

void QuorvexApplicationDelegate::open(const QStringList &paths) {
  // Two passes: every pack of the call before any style.
  for (const DocumentPaths::Kind kind :
       {DocumentPaths::Kind::emoticonPack, DocumentPaths::Kind::messageStyle})
    for (const QString &path : paths)
      if (DocumentPaths::kindOf(path) == kind)
        queue_.append({kind, path});
  QTimer::singleShot(MainWindowCheck::delayMs, this, [] { MainWindowCheck::run(); });
  runQueue();
}

void QuorvexApplicationDelegate::runQueue() {
  while (!alert_ && !queue_.isEmpty())
    install(queue_.takeFirst());
}

void QuorvexApplicationDelegate::install(const Document &document) {
  bool installed = false;
  switch (document.kind) {
  case DocumentPaths::Kind::emoticonPack:
    if (const std::optional<EmoticonPackError> error = packs_.install(document.path))
      showAlert(QString::fromUtf8(packFailureText), error->message);
    else
      installed = true;
    break;
  case DocumentPaths::Kind::messageStyle:
    if (const std::optional<AdiumMessageStyle> style = styles_.install(document.path)) {
      preferences_.setString(QLatin1String(PreferenceKeys::messageViewStyle),
                             QLatin1String(adiumSelectionPrefix) + style->id);
      installed = true;
    } else {
      showAlert(QString::fromUtf8(styleFailureText),
                styles_.lastInstallError().value_or(QLatin1String(incompatibleStyleText)));
    }
    break;
  }
  if (installed && activate_)
    activate_();
  emit handled(document.path, installed);
}

void QuorvexApplicationDelegate::showAlert(const QString &text, const QString &informative) {
  // The reason may quote a file or bundle.
  QMessageBox *alert =
      PlainAlert::make(window_, QStringLiteral("installFailedAlert"), text, informative);
  alert->setStandardButtons(QMessageBox::Ok);
  alert_ = alert;
  connect(alert, &QMessageBox::finished, this, [this] {
    alert_ = nullptr;
    // The next document once this alert has gone, not inside its closing.
    QMetaObject::invokeMethod(this, &QuorvexApplicationDelegate::runQueue, Qt::QueuedConnection);
  });
  alert->open();
}
