#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

// Text of the IRC views that may come from the network (room names, server texts, nicknames,
// error sentences): always shown as the characters it is, never read as markup.
namespace IRCViewText {

// A plain-text label in colour, its font sizeDelta points off the widget default.
QLabel *label(QWidget *parent, qreal sizeDelta, const QColor &colour);

// Tool tips have no text format of their own and Qt renders any text that looks like markup:
// such a text is turned into markup that spells it out, every other text stays as it is.
QString toolTip(const QString &text);

} // namespace IRCViewText
