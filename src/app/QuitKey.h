#pragma once

#include <QObject>

class QAction;

// The Quit key quits from every window of the application, not only from the main window that
// holds the Quit command: the options window, About, a sheet or an alert. A key the window's
// own shortcuts did not take reaches the application as a key press, and is turned into the
// Quit command here.
class QuitKey : public QObject {
  Q_OBJECT
public:
  // quit: the Quit command, triggered by the key.
  explicit QuitKey(QAction &quit, QObject *parent = nullptr);
  ~QuitKey() override;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  QAction &quit_;
};
