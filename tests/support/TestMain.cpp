// The main of every test executable: a QApplication (offscreen unless the run asks for a
// real display) so that tests can use widgets, QSignalSpy and the event loop.
#include "platform/MediaScheme.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  MediaScheme::registerScheme();
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Quorvex"));
  QApplication::setApplicationName(QStringLiteral("Quorvex 5"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
