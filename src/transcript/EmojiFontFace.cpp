#include "transcript/EmojiFontFace.h"

#include "core/EmojiFont.h"
#include "core/HtmlEscaping.h"

namespace {

constexpr auto emojiFaceFamily = "Quorvex Colour Emoji";
constexpr auto markedEmojiClass = "quorvex-emoji";

} // namespace

namespace EmojiFontFace {

QString quotedFamily() {
  return u'"' + QLatin1String(emojiFaceFamily) + u'"';
}

QString rule() {
  static const QString written =
      QStringLiteral("@font-face{font-family:") + quotedFamily() + QStringLiteral(";src:local(\"") +
      QLatin1String(colourEmojiFamily) + QStringLiteral("\");unicode-range:") +
      emojiUnicodeRange() + QStringLiteral("}\n.") + QLatin1String(markedEmojiClass) +
      QStringLiteral("{font-family:\"") + QLatin1String(colourEmojiFamily) +
      QStringLiteral("\"!important}\n");
  return written;
}

QString html(const QString &text) {
  QString written;
  qsizetype done = 0;
  for (const EmojiRun &run : emojiRuns(text)) {
    written += HtmlEscaping::html(text.sliced(done, run.start - done)) +
               QStringLiteral("<span class=\"") + QLatin1String(markedEmojiClass) +
               QStringLiteral("\">") + HtmlEscaping::html(text.sliced(run.start, run.length)) +
               QStringLiteral("</span>");
    done = run.start + run.length;
  }
  return written + HtmlEscaping::html(text.sliced(done));
}

} // namespace EmojiFontFace
