#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QMessageBox;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// What the options window's panes share in their look: plain-text labels in the platform's text
// sizes, and the rule for button and menu texts that come from outside. Colours that depend on
// the appearance are read from the widget's palette at the time of use, so a flip of the
// appearance recolours whatever paints again.
namespace PreferencesLook {

// Text sizes in pixels, after the platform's text styles.
enum class TextStyle { title2, title3, headline, body, callout, caption, caption2 };
int pixelSize(TextStyle style);

// A label that never reads its text as markup.
QLabel *plainLabel(const QString &text, TextStyle style = TextStyle::body,
                   QFont::Weight weight = QFont::Normal, const QString &objectName = {});
// The secondary label colour, following the appearance.
QLabel *secondary(QLabel *label);
// The primary label colour at the given opacity: the faint fills and outlines of cards.
QColor primaryColour(const QWidget *widget, qreal opacity = 1.0);
QColor withOpacity(QColor colour, qreal opacity);

// Makes pane a vertical scroll view (indicator shown) of one column with the given padding and
// spacing, and returns the column.
QVBoxLayout *scrollingColumn(QScrollArea *pane, int padding, int spacing);
// A pane's heading: its title (title 2, bold) over a wrapped line of introduction (callout,
// secondary).
QVBoxLayout *paneHeader(const QString &title, const QString &introduction, int spacing);
// The toggle on a faint rounded card, as wide as its text.
QWidget *toggleCard(QCheckBox *toggle, qreal radius, qreal tint, int padding);
// A hairline in the separator colour of the look in force.
QWidget *divider(Qt::Orientation orientation = Qt::Horizontal);
// An alert over parent, shown with open() and gone once closed; its text is plain.
QMessageBox *openAlert(QWidget *parent, const QString &title, const QString &text,
                       const QString &objectName);
// A question over parent with "Cancel" and a destructive confirm button, shown with open();
// finished tells, once it closed in any way, whether the confirm button closed it.
QMessageBox *openConfirmation(QWidget *parent, const QString &title, const QString &text,
                              const QString &objectName, const QString &confirmText,
                              std::function<void(bool confirmed)> finished);

// A text from outside as a button, menu or group title: "&" doubled, so it is shown and never
// taken for a shortcut.
QString mnemonicSafe(QString text);

} // namespace PreferencesLook
