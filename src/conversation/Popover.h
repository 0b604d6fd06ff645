#pragma once

#include <QFrame>
#include <QPointer>

// A popover: one Qt::Popup frame, made once and reused for every opening, shown above the
// control it belongs to (below when there is no room above), kept inside the control's window. A
// click outside closes it; the click that does so is not passed on, so clicking the control that
// opened it only closes it.
class Popover : public QFrame {
  Q_OBJECT
public:
  explicit Popover(QWidget *anchor);

  // Sets the content (the popover takes it) and its padding; a previous content is deleted.
  void setContent(QWidget *content, int padding);
  QWidget *content() const { return content_; }
  void open();

signals:
  // Closed by any means: a click outside, Escape, or close().
  void closed();

protected:
  void hideEvent(QHideEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void place();

  QWidget *anchor_;
  QPointer<QWidget> content_;
};
