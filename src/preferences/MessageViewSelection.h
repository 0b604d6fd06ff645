#pragma once

#include "transcript/AdiumMessageStyle.h"

#include <QObject>
#include <QString>
#include <optional>

class AdiumMessageStyleManager;
class Preferences;

// The options window's message-view state, shared by the Chat Views pane and the deletion: the
// applied selection (the preference "messageViewStyle"), the selection under inspection (which
// starts as the applied one) and the installed style waiting for its deletion to be confirmed.
// Selections are built-in raw values or "adium:" + an installed style's id, always compared
// exactly.
class MessageViewSelection : public QObject {
  Q_OBJECT
public:
  static constexpr auto preferenceKey = "messageViewStyle";
  static constexpr auto defaultSelection = "nightShiftMoonstone";

  MessageViewSelection(Preferences &preferences, AdiumMessageStyleManager &styles,
                       QObject *parent = nullptr);

  QString selected() const;
  void setSelected(const QString &selection);
  const QString &inspected() const { return inspected_; }
  void setInspected(const QString &selection);
  const std::optional<AdiumMessageStyle> &toDelete() const { return toDelete_; }
  void setToDelete(const std::optional<AdiumMessageStyle> &style);

  // "adium:" + id.
  static QString selectionOf(const AdiumMessageStyle &style);
  // The name the header shows for the inspected selection.
  QString inspectedName() const;
  // The name of any selection: an installed style's name, a built-in name, "Legacy",
  // "Adium Message Style" or "Message Style".
  QString displayName(const QString &selection) const;

  AdiumMessageStyleManager &styles() const { return styles_; }

signals:
  // Once per change of the preference, whoever wrote it.
  void selectedChanged();
  void inspectedChanged();
  void toDeleteChanged();

private:
  Preferences &preferences_;
  AdiumMessageStyleManager &styles_;
  QString inspected_;
  std::optional<AdiumMessageStyle> toDelete_;
};
