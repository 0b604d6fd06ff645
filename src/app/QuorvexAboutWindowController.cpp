/*
 * Builds the About window on demand and brings it to the front. The window deletes itself on
 * closing, which clears the QPointer, so a null pointer tells show() to build another.
 */
#include "app/QuorvexAboutWindowController.h"

#include "app/QuorvexAboutView.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Titled and closable only: no minimise or maximise button, and a fixed size. Escape closes it,
// as it closes a dialog.
class AboutWindow : public QWidget {
public:
  // CustomizeWindowHint turns off the default decorations, leaving those named here.
  AboutWindow()
      : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                             Qt::WindowCloseButtonHint) {}

protected:
  // Only a bare Escape closes the window; with a modifier held it goes on to QWidget.
  void keyPressEvent(QKeyEvent *event) override {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
      close();
      return;
    }
    QWidget::keyPressEvent(event);
  }
};

} // namespace

QuorvexAboutWindowController &QuorvexAboutWindowController::shared() {
  static QuorvexAboutWindowController controller;
  return controller;
}

void QuorvexAboutWindowController::show() {
  if (!window_) {
    auto *window = new AboutWindow;
    window->setObjectName(QStringLiteral("aboutWindow"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QLatin1String(title));
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QuorvexAboutView);
    window->setFixedSize(width, height);
    // The available geometry leaves out panels and docks. For an area of 1920 by 1040 at the
    // origin, the window lands at 750, 345.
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
