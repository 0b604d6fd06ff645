#pragma once

#include <QAbstractButton>
#include <QColor>
#include <functional>

// A clickable card of the options window: its child widgets laid out inside, painted as a
// rounded rectangle with a fill and an outline that are asked for at every paint (so they follow
// the appearance and the card's highlight). A click anywhere on the card, its empty space and
// its labels included, clicks it; buttons inside keep their own clicks. The card with the keyboard
// (reached by Tab; Space clicks it) shows a ring in the look's highlight colour.
class CardButton : public QAbstractButton {
  Q_OBJECT
public:
  // Colours of a card, given the card and whether it is highlighted.
  using Paint = std::function<QColor(const QWidget *card, bool highlighted)>;

  CardButton(qreal radius, Paint fill, Paint outline, QWidget *parent = nullptr);

  // The primary label colour at the given opacity, highlighted or not.
  static Paint tint(qreal opacity);
  // Blue when highlighted, else the primary label colour at the given opacity.
  static Paint highlightOutline(qreal faintOpacity);

  bool highlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  qreal radius_;
  Paint fill_;
  Paint outline_;
  bool highlighted_ = false;
};
