/*
 * Keeps three pieces of state in two ways. The applied selection lives in the preferences alone:
 * it is read there on each call, and its signal comes from the store's change signal, not from the
 * setter. The inspected selection and the style waiting for deletion are held here, and their
 * setters emit only on a real change.
 */
#include "preferences/MessageViewSelection.h"

#include "platform/Preferences.h"
#include "transcript/AdiumMessageStyleManager.h"
#include "transcript/MessageViewStyle.h"

// selected() runs before the constructor's body and reads preferences_, so that member must stay
// declared ahead of inspected_.
MessageViewSelection::MessageViewSelection(Preferences &preferences,
                                           AdiumMessageStyleManager &styles, QObject *parent)
    : QObject(parent), preferences_(preferences), styles_(styles), inspected_(selected()) {
  connect(&preferences_, &Preferences::valueChanged, this, [this](const QString &key) {
    if (key == QLatin1String(preferenceKey))
      emit selectedChanged();
  });
}

QString MessageViewSelection::selected() const {
  return preferences_.stringValue(QLatin1String(preferenceKey), QLatin1String(defaultSelection));
}

void MessageViewSelection::setSelected(const QString &selection) {
  preferences_.setString(QLatin1String(preferenceKey), selection);
}

// Leaves the applied selection alone; setting the same value again emits nothing.
void MessageViewSelection::setInspected(const QString &selection) {
  if (inspected_ == selection)
    return;
  inspected_ = selection;
  emit inspectedChanged();
}

void MessageViewSelection::setToDelete(const std::optional<AdiumMessageStyle> &style) {
  if (toDelete_ == style)
    return;
  toDelete_ = style;
  emit toDeleteChanged();
}

QString MessageViewSelection::selectionOf(const AdiumMessageStyle &style) {
  return QLatin1String(AdiumMessageStyleManager::selectionPrefix) + style.id;
}

QString MessageViewSelection::inspectedName() const {
  return displayName(inspected_);
}

// Installed styles are asked first, so a style's own name wins; what neither lookup knows gets the
// general name.
QString MessageViewSelection::displayName(const QString &selection) const {
  if (const std::optional<AdiumMessageStyle> installed = styles_.style(selection))
    return installed->name;
  const std::optional<MessageViewStyle> style = MessageViewStyles::fromRawValue(selection);
  if (!style)
    return QStringLiteral("Message Style");
  if (*style == MessageViewStyle::adiumMessageStyle)
    return QStringLiteral("Adium Message Style");
  const QString name = MessageViewStyles::displayName(*style);
  return name.isEmpty() ? QStringLiteral("Legacy") : name;
}
