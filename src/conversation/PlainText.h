#pragma once

#include <QString>

// Text from outside (file names, sticker emoji, pack aliases) shown by the composer's widgets:
// never read as markup.
namespace PlainText {

// A tooltip Qt shows as the text itself, even when the text looks like HTML.
QString toolTip(const QString &text);

} // namespace PlainText
