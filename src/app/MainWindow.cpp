#include "app/MainWindow.h"

#include "platform/AppEvents.h"
#include "preferences/MessageStyleSettingsView.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent) {
  setWindowTitle(QString::fromLatin1(windowTitleText));
  setObjectName(QStringLiteral("main"));
  resize(defaultWidth, defaultHeight);
  buildMenu();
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
  options_->open();
}

void MainWindow::buildMenu() {
  QMenu *appMenu = menuBar()->addMenu(QStringLiteral("Quorvex 5"));

  QAction *about = appMenu->addAction(QStringLiteral("About Quorvex 5"));
  about->setMenuRole(QAction::AboutRole);
  connect(about, &QAction::triggered, this, &MainWindow::showAbout);

  appMenu->addSeparator();
  QAction *preferences = appMenu->addAction(QStringLiteral("Preferences..."));
  preferences->setMenuRole(QAction::PreferencesRole);
  preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
  preferences->setObjectName(QStringLiteral("preferencesAction"));
  connect(preferences, &QAction::triggered, this,
          [] { AppEvents::shared().postShowQuorvexOptions(); });

  appMenu->addSeparator();
  QAction *quit = appMenu->addAction(QStringLiteral("Quit Quorvex 5"));
  quit->setMenuRole(QAction::QuitRole);
  quit->setShortcut(QKeySequence::Quit);
  connect(quit, &QAction::triggered, qApp, &QApplication::quit);
}

void MainWindow::showAbout() {
  QMessageBox::about(this, QStringLiteral("About Quorvex 5"), QStringLiteral("Quorvex 5"));
}
