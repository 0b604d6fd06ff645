#pragma once

#include <QString>

// How much of one message's text a transcript page draws. A text of megabytes (pasted logs, or
// what a stranger sends to freeze the window) would cost the page write and the web engine's
// layout seconds, on every update of the chat; the page draws its start, up to drawnLimit
// UTF-16 units and cut where a line or a word ends when one is near, and says below it how much
// is not shown. The history keeps the whole text: only the page is bounded.
namespace DrawnMessageText {

// The most UTF-16 units of one text a page draws.
inline constexpr qsizetype drawnLimit = 10'000;
// How far before the limit a line's or a word's end is looked for, to cut there instead.
inline constexpr qsizetype lineSearch = 2'000;
inline constexpr qsizetype wordSearch = 200;

struct Part {
  // The text drawn: the whole text, or its start.
  QString drawn;
  // How many characters (code points) of the text were left out.
  qsizetype leftOut = 0;
};

// The part of text a page draws.
Part of(const QString &text);

// What the page says below a cut text, as HTML ("" when nothing was left out): that the message
// is too long to show in full and how many characters are not shown.
QString noticeHTML(const Part &part);
// The same sentence as plain text.
QString notice(qsizetype leftOut);

} // namespace DrawnMessageText
