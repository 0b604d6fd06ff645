#include "conversation/PlainText.h"

#include <QTextDocument>

namespace PlainText {

QString toolTip(const QString &text) {
  if (!Qt::mightBeRichText(text))
    return text;
  // Rich text keeps runs of spaces only with pre-wrap.
  return QStringLiteral("<span style=\"white-space: pre-wrap\">") + text.toHtmlEscaped() +
         QStringLiteral("</span>");
}

} // namespace PlainText
