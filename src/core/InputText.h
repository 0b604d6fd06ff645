#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

// How the account forms read what the user typed. The IRC and Jabber account stores must
// agree on what counts as a blank and as a port number.
namespace InputText {

// Whether the scalar is in the standard white-space-and-newline set (general categories Zs,
// Zl and Zp, U+0009 to U+000D, U+0085).
bool isBlank(char32_t scalar);

// The text without blanks at either end.
QString trimmed(const QString &text);

// Whether any scalar of the text is a blank.
bool containsBlank(const QString &text);

// A decimal integer exactly as typed: an optional sign, then ASCII digits and nothing else (no
// blanks); nothing when it does not fit 64 bits.
std::optional<qint64> decimalInteger(const QString &text);

} // namespace InputText
