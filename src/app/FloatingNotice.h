#pragma once

#include <QFrame>

class QHBoxLayout;

// A small notice that floats over the top or the bottom centre of the widget it is given (the
// main layout), on a translucent plate, above everything in it. It follows that widget's size;
// whether it shows is its subclass's business.
class FloatingNotice : public QFrame {
public:
  enum class Edge { top, bottom };

  FloatingNotice(Edge edge, int edgeDistance, int inset, QWidget *host);

protected:
  QHBoxLayout *row() const { return row_; }
  // Places the notice again, after its content or its host's size changed.
  void place();
  bool eventFilter(QObject *watched, QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  // The plate's corner radius for the notice's height.
  virtual qreal cornerRadius() const = 0;

private:
  Edge edge_;
  int edgeDistance_;
  QHBoxLayout *row_ = nullptr;
};
