#include "app/QuorvexAboutWindowController.h"

#include "app/QuorvexAboutView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

QuorvexAboutWindowController &QuorvexAboutWindowController::shared() {
  static QuorvexAboutWindowController controller;
  return controller;
}

void QuorvexAboutWindowController::show() {
  if (!window_) {
    // Titled and closable only: no minimise or maximise button, and a fixed size.
    auto *window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowCloseButtonHint);
    window->setObjectName(QStringLiteral("aboutWindow"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QLatin1String(title));
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QuorvexAboutView);
    window->setFixedSize(width, height);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
      QRect frame(QPoint(), window->size());
      frame.moveCenter(screen->availableGeometry().center());
      window->move(frame.topLeft());
    }
    window_ = window;
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
}
