#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

// A plain widget painted as a filled rounded rectangle: the card, field group or search field
// that several views put behind their controls. The fill is asked for at every paint, so it
// follows the palette and the light or dark appearance.
class RoundedPlate : public QWidget {
public:
  using Fill = std::function<QColor(const QWidget *plate)>;

  RoundedPlate(qreal radius, Fill fill, QWidget *parent = nullptr);

  // The window text colour at the given opacity: a faint tint in either appearance.
  static Fill tint(qreal opacity);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  qreal radius_;
  Fill fill_;
};
