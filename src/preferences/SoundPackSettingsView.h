#pragma once

#include "core/SoundManager.h"

#include <QList>
#include <QScrollArea>

class CardButton;
class Preferences;
class QCheckBox;
class QPushButton;
class SymbolTile;

// The Sounds pane: interface sounds on or off, the four sound packs as rows (a tap anywhere on a
// row chooses its pack) and a Preview of each pack's new-message sound, which plays whatever the
// switch says and chooses nothing. The marks follow the stored "soundPack" whoever writes it; a
// value that names no pack marks no row.
class SoundPackSettingsView : public QScrollArea {
  Q_OBJECT
public:
  static constexpr auto enabledKey = "soundsEnabled";
  static constexpr auto packKey = "soundPack";
  static constexpr auto defaultPack = "crystal";

  SoundPackSettingsView(Preferences &preferences, const SoundManager &sounds,
                        QWidget *parent = nullptr);

  static QString title(SoundPack pack);
  static QString description(SoundPack pack);

private:
  struct PackRow {
    SoundPack pack;
    CardButton *card;
    SymbolTile *icon;
    SymbolTile *check;
  };
  QWidget *packRow(SoundPack pack);
  void refresh();

  Preferences &preferences_;
  const SoundManager &sounds_;
  QCheckBox *enabled_ = nullptr;
  QList<PackRow> rows_;
};
