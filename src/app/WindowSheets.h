#pragma once

#include <QObject>
#include <QSet>

class QWidget;

// Whether a window has one of its own sheets open: a window-modal window made as its child (the
// options window, an alert), other than the ones it is told to leave out. Each sheet is followed
// from its first showing until it is destroyed or given another parent.
class WindowSheets : public QObject {
  Q_OBJECT
public:
  explicit WindowSheets(QWidget &window, QObject *parent = nullptr);

  // A sheet that does not count (the one whose owner asks).
  void leaveOut(QWidget *sheet);
  bool anyOpen() const { return !open_.isEmpty(); }

signals:
  void anyOpenChanged();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void follow(QWidget *child);
  void setOpen(QObject *sheet, bool open);

  QWidget &window_;
  QSet<QObject *> leftOut_;
  QSet<QObject *> followed_;
  QSet<QObject *> open_;
};
