#pragma once

#include <QWidget>

// The About window's content: the application icon, the name, the version line, the tagline and
// the notice line, centred one above the other.
class QuorvexAboutView : public QWidget {
  Q_OBJECT
public:
  static constexpr int iconSize = 112;
  static constexpr auto tagline = "A friendly place for all your conversations.";
  static constexpr auto notice = "\u00A9 2026 The Quorvex developers";

  explicit QuorvexAboutView(QWidget *parent = nullptr);
};
