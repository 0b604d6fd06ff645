#include "irc/IRCViewText.h"

#include <QLabel>
#include <QTextDocument>

namespace {

// Below this a font stops being readable, whatever the default size.
constexpr qreal smallestPointSize = 6;

} // namespace

QLabel *IRCViewText::label(QWidget *parent, qreal sizeDelta, const QColor &colour) {
  auto *made = new QLabel(parent);
  made->setTextFormat(Qt::PlainText);
  QFont font = made->font();
  font.setPointSizeF(qMax(smallestPointSize, font.pointSizeF() + sizeDelta));
  made->setFont(font);
  QPalette palette = made->palette();
  palette.setColor(QPalette::WindowText, colour);
  made->setPalette(palette);
  return made;
}

QString IRCViewText::toolTip(const QString &text) {
  if (!Qt::mightBeRichText(text))
    return text;
  return QStringLiteral("<span>") + text.toHtmlEscaped() + QStringLiteral("</span>");
}
