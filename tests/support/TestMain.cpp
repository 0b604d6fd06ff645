// The main of every test executable: a QApplication (offscreen unless the run asks for a
// real display) so that tests can use widgets, QSignalSpy and the event loop.
#include <QApplication>
#include <gtest/gtest.h>

// A test executable that needs something done before the QApplication exists (registering a
// web engine URL scheme, for one) defines this; the others leave it out.
void quorvexTestBeforeApplication() __attribute__((weak));

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  if (quorvexTestBeforeApplication)
    quorvexTestBeforeApplication();
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Quorvex"));
  QApplication::setApplicationName(QStringLiteral("Quorvex 5"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
