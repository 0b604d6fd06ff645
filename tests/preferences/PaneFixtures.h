#pragma once

#include "preferences/AccountStatusCard.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

// What the account pane tests share: the pane on screen inside a dialog that stands in for the
// options window (its "Done" is the default button, as there), and finding the pane's parts by
// object name.
namespace panetest {

struct OptionsWindowStandIn {
  QDialog window;
  QPushButton *done = nullptr;

  OptionsWindowStandIn() {
    auto *layout = new QVBoxLayout(&window);
    done = new QPushButton(QStringLiteral("Done"), &window);
    done->setDefault(true);
    QObject::connect(done, &QPushButton::clicked, &window, &QDialog::accept);
    layout->addWidget(done);
    window.resize(880, 650);
  }
  // Saves what the window shows now in the build folder, for a person to look at.
  void screenshot(const QString &name) {
    const QString folder = QStringLiteral(QUORVEX_BINARY_DIR "/screenshots/preferences");
    QDir().mkpath(folder);
    window.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
  }
  // Takes the pane (the window owns it) and shows the window.
  template <typename Pane> Pane *host(Pane *pane) {
    window.layout()->addWidget(pane);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    return pane;
  }
  // The window takes the keyboard from the display.
  bool activate() { return testsupport::activate(window); }
  // Keys as the window system hands them to the window: each goes to the control that has the
  // keyboard.
  void press(Qt::Key key) { QTest::keyClick(window.windowHandle(), key); }
  void typeKeys(const char *text) {
    for (const char *c = text; *c; ++c)
      QTest::keyClick(window.windowHandle(), *c);
  }
};

template <typename Part> Part *part(const QWidget &pane, const char *objectName) {
  Part *found = pane.findChild<Part *>(QLatin1String(objectName));
  EXPECT_TRUE(found) << "no " << objectName;
  return found;
}

inline void type(QLineEdit *field, const QString &text) {
  field->selectAll();
  field->del();
  QTest::keyClicks(field, text);
}

inline void click(QAbstractButton *button) {
  ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}

inline bool shows(const QWidget *widget) {
  return widget && widget->isVisibleTo(widget->window());
}

// Every label the pane made (each carries a name) reads its text as plain text.
inline testing::AssertionResult everyLabelIsPlain(const QWidget &pane) {
  for (const QLabel *label : pane.findChildren<QLabel *>())
    if (!label->objectName().isEmpty() && label->textFormat() != Qt::PlainText)
      return testing::AssertionFailure() << label->objectName().toStdString() << " is not plain";
  return testing::AssertionSuccess();
}

} // namespace panetest

inline void PrintTo(const AccountStatus &status, std::ostream *out) {
  *out << "{" << status.title.toStdString() << " | " << status.detail.toStdString() << " | "
       << int(status.tone) << " | " << status.symbol.toStdString() << "}";
}
