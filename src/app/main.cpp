#include "app/MainWindow.h"
#include "platform/MediaScheme.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  MediaScheme::registerScheme();
  QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Quorvex"));
  QApplication::setApplicationName(QStringLiteral("Quorvex 5"));
  QApplication::setDesktopFileName(QStringLiteral("quorvex5"));

  MainWindow window;
  window.show();
  return app.exec();
}
