#pragma once

#include "preferences/NightShift.h"

#include <QScrollArea>

class Preferences;
class QCheckBox;
class QComboBox;
class QLabel;
class SymbolTile;

// The Night Shift pane: switching night shift on, keeping it always on, the hours at which it
// turns on and off, and a status card that tells by the one night-shift rule whether the dark
// appearance is in force now and when that changes. Every control writes its preference at
// once; the pane shows the stored values whenever one of them changes, whoever wrote it.
class NightShiftSettingsView : public QScrollArea {
  Q_OBJECT
public:
  static constexpr qreal dimmedOpacity = 0.48;

  NightShiftSettingsView(Preferences &preferences, NightShift::Clock clock,
                         QWidget *parent = nullptr);

private:
  QWidget *toggleCard(QCheckBox *toggle);
  QWidget *scheduleCard();
  QWidget *scheduleRow(const QString &title, const QString &icon, const char *key,
                       QComboBox **picker);
  QWidget *statusCard();
  void refresh();

  Preferences &preferences_;
  NightShift::Clock clock_;
  QCheckBox *enabled_ = nullptr;
  QCheckBox *alwaysOn_ = nullptr;
  QWidget *alwaysOnCard_ = nullptr;
  QWidget *schedule_ = nullptr;
  QComboBox *startPicker_ = nullptr;
  QComboBox *endPicker_ = nullptr;
  SymbolTile *statusIcon_ = nullptr;
  QLabel *statusTitle_ = nullptr;
  QLabel *statusDescription_ = nullptr;
};
