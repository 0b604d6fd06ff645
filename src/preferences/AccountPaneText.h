#pragma once

#include <QColor>
#include <QString>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The texts and controls the account panes build alike. Every label here shows its text as
// plain text: much of what the panes show comes from a server, a session or the keyring.
namespace AccountPaneText {

// The platform's system colours of those names, and the red of error sentences.
inline constexpr QColor orange(0xff, 0x95, 0x00);
inline constexpr QColor green(0x28, 0xa7, 0x45);
inline constexpr QColor red(0xff, 0x3b, 0x30);
inline constexpr QColor gray(0x8e, 0x8e, 0x93);
inline constexpr QColor blue(0x00, 0x7a, 0xff);
inline constexpr QColor errorRed(0xd7, 0x26, 0x1e);

// Sizes as point offsets from the default font.
inline constexpr qreal titleDelta = 4;
inline constexpr qreal headlineDelta = 1;
inline constexpr qreal calloutDelta = -1;
inline constexpr qreal captionDelta = -2;

// A word-wrapped plain-text label with an object name, in the default font changed by
// sizeDelta points.
QLabel *label(const QString &objectName, const QString &text = {}, qreal sizeDelta = 0,
              QWidget *parent = nullptr);
void setColor(QLabel *label, const QColor &colour);
// The adaptive secondary text colour.
QColor secondary(const QWidget *widget);
// A red sentence (store and session failures), hidden until it has a text.
QLabel *errorLabel(const QString &objectName, QWidget *parent = nullptr);
// Shows the text, or hides the label without one.
void showText(QLabel *label, const std::optional<QString> &text);
// The prominent style: the accent colour as the button's face.
QPushButton *prominentButton(const QString &objectName, const QString &text,
                             QWidget *parent = nullptr);
QPushButton *button(const QString &objectName, const QString &text, QWidget *parent = nullptr);
// A text field with an object name, titled for assistive tools.
QLineEdit *field(const QString &objectName, const QString &title, QWidget *parent = nullptr);
// A group titled with a fixed text ("&" doubled, so it is never a mnemonic).
QGroupBox *group(const QString &objectName, const QString &title, QWidget *parent = nullptr);

} // namespace AccountPaneText
