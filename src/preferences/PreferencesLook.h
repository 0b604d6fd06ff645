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

// What the options window's panes share in their look: the system colours they name, plain-text
// labels in the platform's text sizes, and the rule for button and menu texts that come from
// outside. Colours that depend on the appearance are read from the widget's palette at the time
// of use, so a flip of the appearance recolours whatever paints again.
namespace PreferencesLook {

inline constexpr QColor systemBlue(0, 122, 255);
inline constexpr QColor systemTeal(48, 176, 199);
inline constexpr QColor systemIndigo(88, 86, 214);
inline constexpr QColor systemOrange(255, 149, 0);
inline constexpr QColor systemRed(255, 59, 48);
inline constexpr QColor systemGreen(52, 199, 89);

// Text sizes in pixels, after the platform's text styles.
enum class TextStyle { title2, title3, headline, body, callout, caption, caption2 };
int pixelSize(TextStyle style);

// A label that never reads its text as markup.
QLabel *plainLabel(const QString &text, TextStyle style = TextStyle::body,
                   QFont::Weight weight = QFont::Normal, const QString &objectName = {});
// A fixed colour, the same in either appearance.
void setTextColour(QLabel *label, const QColor &colour);
// The secondary label colour, following the appearance.
QLabel *secondary(QLabel *label);
// The secondary label colour of the widget's appearance.
QColor secondaryColour(const QWidget *widget);
// The primary label colour at the given opacity: the faint fills and outlines of cards.
QColor primaryColour(const QWidget *widget, qreal opacity = 1.0);
QColor withOpacity(QColor colour, qreal opacity);
bool darkAppearance(const QWidget *widget);

// Makes pane a vertical scroll view (indicator shown) of one column with the given padding and
// spacing, and returns the column.
QVBoxLayout *scrollingColumn(QScrollArea *pane, int padding, int spacing);
// A pane's heading: its title (title 2, bold) over a wrapped line of introduction (callout,
// secondary).
QVBoxLayout *paneHeader(const QString &title, const QString &introduction, int spacing);
// The toggle on a faint rounded card, as wide as its text.
QWidget *toggleCard(QCheckBox *toggle, qreal radius, qreal tint, int padding);
QFrame *divider(QFrame::Shape shape = QFrame::HLine);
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
// A tooltip that shows the text as it is, also when it looks like markup.
QString plainToolTip(const QString &text);

} // namespace PreferencesLook
