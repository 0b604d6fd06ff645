#pragma once

#include <QString>
#include <QWidget>

// The small marks of the Chat Views pane: the "Active" label with its check (on the applied
// card or row) and the teal "Dynamic" capsule every built-in card carries. Painted, so they
// need no theme icon and keep their colours in either appearance.
class StyleMark : public QWidget {
  Q_OBJECT
public:
  enum class Kind { active, dynamic };

  explicit StyleMark(Kind kind, QWidget *parent = nullptr);

  QString text() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QFont markFont() const;
  qreal symbolSide() const;

  Kind kind_;
};
