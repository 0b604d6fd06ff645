#pragma once

#include "core/StatusIconStyle.h"

#include <QList>
#include <QScrollArea>

class CardButton;
class Preferences;
class SymbolTile;

// The Status Icons pane: one card per status-icon set with a live preview of its online and
// offline pictures (or the fallback dots of a set without artwork); pressing a card stores the
// set under "contactStatusIconStyle" at once. The check and the blue outline follow the stored
// value whoever writes it; a value that names no set marks no card.
class StatusIconSettingsView : public QScrollArea {
  Q_OBJECT
public:
  static constexpr auto preferenceKey = "contactStatusIconStyle";
  static constexpr auto defaultStyle = "aqua-tabs";
  static constexpr int previewSide = 30;

  StatusIconSettingsView(Preferences &preferences, QString resourcesRoot = defaultResourcesRoot,
                         QWidget *parent = nullptr);

  const QList<CardButton *> &cards() const { return cards_; }

private:
  QWidget *card(StatusIconStyle style);
  QWidget *statusPreview(StatusIconStyle style, bool online);
  void refresh();

  Preferences &preferences_;
  QString resourcesRoot_;
  QList<CardButton *> cards_;
  QList<SymbolTile *> checks_;
};
