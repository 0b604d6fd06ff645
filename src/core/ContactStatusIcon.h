#pragma once

#include "core/StatusIconStyle.h"

#include <QImage>
#include <QWidget>
#include <optional>

// One contact's online state in the chosen status-icon set: the set's picture in a 16-point
// frame, or a green or grey 10-point dot when the set has no picture for that state.
class ContactStatusIcon : public QWidget {
  Q_OBJECT
public:
  static constexpr int pictureSide = 16;
  static constexpr int dotSide = 10;

  explicit ContactStatusIcon(bool online, StatusIconStyle style, QWidget *parent = nullptr,
                             QString resourcesRoot = defaultResourcesRoot);

  bool online() const { return online_; }
  void setOnline(bool online);
  StatusIconStyle style() const { return style_; }
  void setStyle(StatusIconStyle style);

  // "available" or "offline".
  QString pictureName() const;
  // The set's picture as read at the last rebuild; nothing means the dot is drawn.
  const std::optional<QImage> &picture() const { return picture_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  // Reads the picture afresh and settles size and accessibility label.
  void rebuild();

  bool online_;
  StatusIconStyle style_;
  QString resourcesRoot_;
  std::optional<QImage> picture_;
};
