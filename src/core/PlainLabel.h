#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// Labels for text that may come from outside (names, titles, file names, errors): the text is
// never read as markup, whatever it looks like.
namespace PlainLabel {

// A plain-text label in the size (pixels; 0 keeps the font's) and weight given.
QLabel *make(const QString &text = {}, int pixelSize = 0, QFont::Weight weight = QFont::Normal);
// The same, empty and named for tests and assistive tools.
QLabel *named(const QString &objectName, int pixelSize = 0, QFont::Weight weight = QFont::Normal);
// A plain-text label whose font is pointDelta points off the default, never below a readable
// size (0 keeps the default font).
QLabel *inPoints(qreal pointDelta, QWidget *parent = nullptr);
// A fixed text colour, the same in either appearance.
void setTextColour(QWidget *widget, const QColor &colour);
// The widget's text in the secondary colour of the look in force, read when it is drawn.
void setSecondary(QWidget *widget);
// Word-wrapped, in the error red and hidden at first, for the sessions' error texts.
QLabel *errorLabel(const QString &objectName);

// Tool tips have no text format of their own and Qt renders any text that looks like markup:
// such a text is turned into markup that spells it out, every other text stays as it is.
QString toolTip(const QString &text);

} // namespace PlainLabel
