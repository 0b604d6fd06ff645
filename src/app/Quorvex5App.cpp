/*
 * Builds the long-lived parts of the application and joins them: paths from the single-instance
 * server go to the document opener, which installs them and brings the window forward. Nothing is
 * shown until start() is called.
 */
#include "app/Quorvex5App.h"

#include "app/AppRootView.h"
#include "app/MainWindow.h"
#include "app/MainWindowCheck.h"
#include "app/NightShiftAppearanceModifier.h"
#include "app/QuorvexApplicationDelegate.h"
#include "app/SingleInstanceServer.h"
#include "core/StartupHold.h"
#include "platform/BundleInfo.h"
#include "platform/Preferences.h"
#include "telegram/CredentialStore.h"
#include "transcript/AdiumMessageStyleManager.h"
#include "transcript/EmoticonPackManager.h"

// The window borrows the credential store, so the store is built first and, by member order,
// destroyed last of the two. The night shift and the opener are children of this object and go
// after both.
Quorvex5App::Quorvex5App(SingleInstanceServer &server, QObject *parent)
    : QObject(parent), credentialStore_(std::make_unique<CredentialStore>(BundleInfo::main())),
      window_(std::make_unique<MainWindow>(*credentialStore_, AppRootParts{})),
      nightShift_(new NightShiftAppearanceModifier(
          Preferences::shared(), NightShiftAppearanceModifier::storedSchedule,
          NightShiftAppearanceModifier::currentHour,
          NightShiftAppearanceModifier::recheckIntervalMs, this)),
      documents_(new QuorvexApplicationDelegate(
          EmoticonPackManager::shared(), AdiumMessageStyleManager::shared(), Preferences::shared(),
          window_.get(), [this] { MainWindowCheck::activate(window_.get()); }, this)) {
  connect(&server, &SingleInstanceServer::pathsReceived, documents_,
          &QuorvexApplicationDelegate::open);
}

Quorvex5App::~Quorvex5App() = default;

void Quorvex5App::start(const QStringList &paths) {
  // Writing back the loaded histories waits until the window shows its first transcript.
  StartupHold::shared().begin();
  nightShift_->start();
  window_->show();
  // Only the command line's paths are filtered here. When none is left, open() is not called, nor
  // is the check it schedules.
  const QStringList documents = DocumentPaths::acceptable(paths);
  if (!documents.isEmpty())
    documents_->open(documents);
}
