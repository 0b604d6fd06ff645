#include "app/MainWindow.h"

#include "app/AppActivity.h"
#include "app/AppRootView.h"
#include "app/ModalWindowClose.h"
#include "app/QuitKey.h"
#include "app/QuorvexAboutWindowController.h"
#include "app/SignInGatePresenter.h"
#include "platform/AppEvents.h"
#include "preferences/IRCAccountSettingsView.h"
#include "preferences/JabberAccountSettingsView.h"
#include "preferences/MessageStyleSettingsView.h"
#include "preferences/PreferencesServices.h"
#include "preferences/TelegramConnectionSettingsView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>

namespace {
int mainWindowsMade = 0;
}

MainWindow::MainWindow(CredentialStore &credentialStore, AppRootParts parts, QWidget *parent)
    : QMainWindow(parent),
      root_(new AppRootView(credentialStore, withOptionsWindow(std::move(parts)))),
      windowNumber_(++mainWindowsMade) {
  setWindowTitle(QString::fromLatin1(windowTitleText));
  setObjectName(QStringLiteral("main"));
  setMinimumSize(minimumWidth, minimumHeight);
  resize(defaultWidth, defaultHeight);
  setCentralWidget(root_);
  root_->activity().watchWindow(this);
  buildMenu();
  signInGate_ = std::make_unique<SignInGatePresenter>(*root_, *this);
}

// The layout opens the options window through this window, which owns it.
AppRootParts MainWindow::withOptionsWindow(AppRootParts parts) {
  if (!parts.layout.openPreferences)
    parts.layout.openPreferences = [this](const ContentView::PreferencesRequest &request) {
      showOptions(request);
    };
  return parts;
}

void MainWindow::showOptions(const ContentView::PreferencesRequest &request) {
  if (options_) {
    if (request.emoticonRequest)
      options_->setEmoticonSettingsRequest(request.emoticonRequest);
    else if (request.avatar)
      options_->selectSection(SettingsSection::avatar);
    options_->raise();
    options_->activateWindow();
    return;
  }
  // The options edit the store this window reads (the shared one unless the window was made
  // over another), so that the window follows what is chosen in them.
  const PreferencesServices shared = PreferencesServices::shared();
  options_ = new MessageStyleSettingsView(
      request.emoticonRequest,
      {root_->preferences(), shared.adiumStyles, shared.emoticons, shared.sounds,
       shared.chooseImage, shared.avatarFolder, shared.statusIconResources, shared.clock},
      this);
  options_->setAttribute(Qt::WA_DeleteOnClose);
  connect(options_, &QObject::destroyed, root_,
          [root = root_] { root->content().preferencesClosed(); });
  // The account panes work on the sessions the root view owns; each is made anew when its row
  // is chosen, so it shows the stores as they are then.
  options_->setPaneFactory(SettingsSection::telegram, [this] {
    return new TelegramConnectionSettingsView(root_->session(), root_->credentialStore(),
                                              root_->preferences());
  });
  options_->setPaneFactory(SettingsSection::irc, [this] {
    return new IRCAccountSettingsView(root_->ircCredentialStore(), root_->ircSession());
  });
  options_->setPaneFactory(SettingsSection::jabber, [this] {
    return new JabberAccountSettingsView(root_->jabberCredentialStore(), root_->jabberSession());
  });
  if (request.avatar && !request.emoticonRequest)
    options_->selectSection(SettingsSection::avatar);
  options_->open();
}

MainWindow::~MainWindow() = default;

// A close the application makes itself (quitting, the end of the desktop session, the check that
// keeps one main window) is not the user's and quits nothing.
void MainWindow::closeEvent(QCloseEvent *event) {
  QMainWindow::closeEvent(event);
  if (event->isAccepted() && event->spontaneous())
    QCoreApplication::quit();
}

void MainWindow::buildMenu() {
  QMenu *appMenu = menuBar()->addMenu(QStringLiteral("Quorvex 5"));
  appMenu->setObjectName(QStringLiteral("applicationMenu"));

  QAction *about = appMenu->addAction(QStringLiteral("About Quorvex 5"));
  about->setObjectName(QStringLiteral("aboutAction"));
  about->setMenuRole(QAction::AboutRole);
  connect(about, &QAction::triggered, this, [] { QuorvexAboutWindowController::shared().show(); });

  appMenu->addSeparator();
  QAction *preferences = appMenu->addAction(QStringLiteral("Preferences..."));
  preferences->setMenuRole(QAction::PreferencesRole);
  preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  preferences->setObjectName(QStringLiteral("preferencesAction"));
  // The main layout opens the Preferences when it hears this.
  connect(preferences, &QAction::triggered, this,
          [] { AppEvents::shared().postShowQuorvexOptions(); });

  appMenu->addSeparator();
  QAction *quit = appMenu->addAction(QStringLiteral("Quit Quorvex 5"));
  quit->setObjectName(QStringLiteral("quitAction"));
  quit->setMenuRole(QAction::QuitRole);
  quit->setShortcut(QKeySequence::Quit);
  connect(quit, &QAction::triggered, qApp, &QApplication::quit);
  new QuitKey(*quit, this);
  new ModalWindowClose(*this, this);
}
