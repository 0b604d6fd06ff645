#include "app/MainWindow.h"

#include "app/AppRootView.h"
#include "app/QuorvexAboutWindowController.h"
#include "app/SignInGatePresenter.h"
#include "platform/AppEvents.h"
#include "preferences/IRCAccountSettingsView.h"
#include "preferences/JabberAccountSettingsView.h"
#include "preferences/MessageStyleSettingsView.h"
#include "preferences/TelegramConnectionSettingsView.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>

namespace {
int mainWindowsMade = 0;
}

MainWindow::MainWindow(CredentialStore &credentialStore, AppRootParts parts, QWidget *parent)
    : QMainWindow(parent), root_(new AppRootView(credentialStore, std::move(parts))),
      windowNumber_(++mainWindowsMade) {
  setWindowTitle(QString::fromLatin1(windowTitleText));
  setObjectName(QStringLiteral("main"));
  setMinimumSize(minimumWidth, minimumHeight);
  resize(defaultWidth, defaultHeight);
  setCentralWidget(root_);
  buildMenu();
  signInGate_ = std::make_unique<SignInGatePresenter>(*root_, *this);
  connect(&AppEvents::shared(), &AppEvents::showQuorvexOptions, this, &MainWindow::showOptions);
}

void MainWindow::showOptions() {
  if (options_) {
    options_->raise();
    options_->activateWindow();
    return;
  }
  options_ = new MessageStyleSettingsView(std::nullopt, PreferencesServices::shared(), this);
  options_->setAttribute(Qt::WA_DeleteOnClose);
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
  options_->open();
}

MainWindow::~MainWindow() = default;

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
}
