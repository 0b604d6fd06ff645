/*
 * Builds labels pinned to plain text and sets their fonts and colours, and makes tool tips show
 * markup literally. The labels from make(), named() and errorLabel() have no parent, so the caller
 * must give them one or delete them.
 */
#include "core/PlainLabel.h"

#include "core/SystemColors.h"

#include <QLabel>
#include <QPalette>
#include <QTextDocument>

namespace {

// Below this a font stops being readable, whatever the default size.
constexpr qreal smallestPointSize = 6;

} // namespace

namespace PlainLabel {

QLabel *make(const QString &text, int pixelSize, QFont::Weight weight) {
  auto *label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  QFont font = label->font();
  if (pixelSize > 0)
    font.setPixelSize(pixelSize);
  font.setWeight(weight);
  label->setFont(font);
  return label;
}

QLabel *named(const QString &objectName, int pixelSize, QFont::Weight weight) {
  QLabel *label = make({}, pixelSize, weight);
  label->setObjectName(objectName);
  return label;
}

QLabel *inPoints(qreal pointDelta, QWidget *parent) {
  auto *label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  if (pointDelta != 0) {
    QFont font = label->font();
    // With a default of 9 points, a delta of -4 gives 5, which is raised to 6.
    font.setPointSizeF(qMax(smallestPointSize, font.pointSizeF() + pointDelta));
    label->setFont(font);
  }
  return label;
}

void setTextColour(QWidget *widget, const QColor &colour) {
  QPalette palette = widget->palette();
  // Without a colour group this sets the active, inactive and disabled colours alike.
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  widget->setPalette(palette);
}

void setSecondary(QWidget *widget) {
  // Only the role is stored, so a later palette change still takes effect.
  widget->setForegroundRole(QPalette::PlaceholderText);
}

QLabel *errorLabel(const QString &objectName) {
  QLabel *label = named(objectName);
  label->setWordWrap(true);
  setTextColour(label, SystemColors::errorRed);
  // Hidden explicitly, so showing the parent does not reveal it.
  label->hide();
  return label;
}

QString toolTip(const QString &text) {
  if (!Qt::mightBeRichText(text))
    return text;
  // Escaped text alone would no longer look like markup, and Qt would show the escapes themselves;
  // the enclosing element makes it decode them.
  return QStringLiteral("<span>") + text.toHtmlEscaped() + QStringLiteral("</span>");
}

} // namespace PlainLabel
