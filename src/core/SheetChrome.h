#pragma once

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QToolButton>

class QLineEdit;
class QPushButton;
class QWidget;

// The look the window's sheets share: their background, the white (or dark grey) cards and the
// round close button on them, the plain entry fields inside a card and the filled capsule button.
namespace SheetChrome {

inline constexpr qreal darkCardWhite = 0.18;
inline constexpr int closeButtonSide = 44;
inline constexpr int closeSymbolSide = 16;

// Whether the widget's palette is a dark one. Read from the text colour, which the views never
// set on themselves, not from a background that a view may have painted over.
bool darkAppearance(const QWidget *widget);
// A card's fill: white in the light appearance, a dark grey in the dark one.
QColor cardFill(const QWidget *widget);
// A sheet's background: a pale grey in the light appearance, the window colour in the dark.
QColor sheetBackground(const QWidget *widget);
// Sets the sheet's background for its appearance; call again when its palette changes.
void paintSheetBackground(QWidget *sheet);

// An alert shown with open() that deletes itself when closed; its text and informative text
// are plain characters, never markup or links, whatever they hold.
QMessageBox *plainAlert(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                        const QString &informativeText);

// A borderless single-line field on a card: its title is its accessible name.
QLineEdit *cardField(const QString &objectName, const QString &title, const QString &placeholder,
                     int height, int textPixelSize);
// A push button named for tests and assistive tools that Return does not press unless it is
// made the default.
QPushButton *textButton(const QString &objectName, const QString &text);
// The full-width capsule button filled with the accent colour, white text.
QPushButton *capsuleButton(const QString &objectName, int height, int textPixelSize);

} // namespace SheetChrome

// A sheet's close button: the cross on a circle of the card colour.
class SheetCloseButton : public QToolButton {
public:
  explicit SheetCloseButton(QWidget *parent = nullptr);

protected:
  void paintEvent(QPaintEvent *event) override;
};
