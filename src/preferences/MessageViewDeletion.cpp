/*
 * Carries out a confirmed deletion of the pending message style, moves the selection off a deleted
 * style, and returns the failure reason, or nothing on success or when no style was pending.
 */
#include "preferences/MessageViewDeletion.h"

#include "preferences/MessageViewSelection.h"
#include "transcript/AdiumMessageStyleManager.h"

namespace MessageViewDeletion {

QString alertMessage(const std::optional<QString> &styleName) {
  return styleName.value_or(QStringLiteral("This message view")) +
         QStringLiteral(" and any duplicate installed copies will be moved to the Trash. Are you "
                        "sure?");
}

std::optional<QString> confirm(MessageViewSelection &selection) {
  // A copy, so it stays usable after the pending style is cleared below.
  const std::optional<AdiumMessageStyle> style = selection.toDelete();
  if (!style)
    return std::nullopt;
  const QString deleted = MessageViewSelection::selectionOf(*style);
  AdiumMessageStyleManager &styles = selection.styles();
  const std::optional<QString> failure = styles.deleteStyle(*style);
  if (failure) {
    styles.setLastInstallError(failure);
  } else {
    // Selected is corrected before inspected, which falls back to it. If both were the deleted
    // style, both end on the default.
    if (selection.selected() == deleted)
      selection.setSelected(QLatin1String(MessageViewSelection::defaultSelection));
    if (selection.inspected() == deleted)
      selection.setInspected(selection.selected());
  }
  selection.setToDelete(std::nullopt);
  return failure;
}

} // namespace MessageViewDeletion
