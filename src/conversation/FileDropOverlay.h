#pragma once

#include <QWidget>

// What covers the pane while files are dragged over it: a dashed blue frame saying the files
// will be attached. Mouse and drag events pass through it to the pane beneath.
class FileDropOverlay : public QWidget {
  Q_OBJECT
public:
  static constexpr int inset = 10;
  static constexpr qreal cornerRadius = 18;

  explicit FileDropOverlay(QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;
};
