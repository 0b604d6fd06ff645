#pragma once

#include <QTimer>
#include <QWidget>

// An indeterminate progress indicator: spokes in the text colour that turn while it is shown.
class ActivitySpinner : public QWidget {
public:
  explicit ActivitySpinner(int side, QWidget *parent = nullptr);

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

private:
  static constexpr int spokes = 12;
  static constexpr int spokeIntervalMs = 80;
  QTimer timer_;
  int lead_ = 0;
};
