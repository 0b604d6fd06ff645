#pragma once

#include "preferences/CardButton.h"
#include "preferences/SettingsSection.h"

class QLabel;
class SymbolTile;

// One row of the options window's sidebar: the section's symbol on a tile, its title and its
// subtitle. The selected row shows a white symbol on blue over a faint blue plate.
class SettingsSidebarRow : public CardButton {
  Q_OBJECT
public:
  explicit SettingsSidebarRow(SettingsSection section, QWidget *parent = nullptr);

  SettingsSection section() const { return section_; }
  void setSelected(bool selected);
  bool isSelected() const { return highlighted(); }

private:
  SettingsSection section_;
  SymbolTile *icon_ = nullptr;
  QLabel *subtitle_ = nullptr;
};
