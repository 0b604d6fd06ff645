#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;

// Labels for text that may come from outside (names, titles, file names, errors): the text is
// never read as markup, whatever it looks like.
namespace PlainLabel {

// A plain-text label in the size (pixels; 0 keeps the font's) and weight given.
QLabel *make(const QString &text = {}, int pixelSize = 0, QFont::Weight weight = QFont::Normal);
void setTextColour(QLabel *label, const QColor &colour);

} // namespace PlainLabel
