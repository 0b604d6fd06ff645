#pragma once

#include <QString>
#include <optional>

class MessageViewSelection;

// The confirmed deletion of the installed style waiting in the selection: every installed copy
// of its id goes to the Trash, the manager reads its folder again, and an applied or inspected
// selection of the deleted style falls back (applied to "nightShiftMoonstone", inspected to the
// applied one). A failure is kept in the manager's `lastInstallError` and returned, so that the
// window can show it; the selections then stay. The pending style is cleared in every case.
namespace MessageViewDeletion {

inline constexpr auto alertTitle = "Delete this message view?";
// The alert's message for the pending style's name, or "This message view" when none is pending.
QString alertMessage(const std::optional<QString> &styleName);

// Nothing happens when no style is pending.
std::optional<QString> confirm(MessageViewSelection &selection);

} // namespace MessageViewDeletion
