#pragma once

#include "core/KeyboardHold.h"
#include <QWidget>
#include <functional>

class JabberSession;
class QLabel;
class QPushButton;

// The row along the top of the window that announces the first pending request to see the
// user's online status, with "Deny", "Confirm" and "Review <count>", which runs the review
// action the window gives (opening the requests sheet). Without requests it is hidden and
// takes no space.
class JabberRequestBanner : public QWidget {
  Q_OBJECT
public:
  JabberRequestBanner(JabberSession &session, std::function<void()> review,
                      QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  bool canRespond(const QString &jid) const;
  void refresh();
  void respond(bool accept);

  JabberSession &session_;
  std::function<void()> review_;
  QLabel *textLabel_ = nullptr;
  QPushButton *denyButton_ = nullptr;
  QPushButton *confirmButton_ = nullptr;
  QPushButton *reviewButton_ = nullptr;
  // While the answer is under way the keyboard of Deny or Confirm waits on the banner.
  KeyboardHold keyboardHold_{this};
};
