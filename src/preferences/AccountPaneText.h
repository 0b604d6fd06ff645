#pragma once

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

// Sizes as point offsets from the default font.
inline constexpr qreal titleDelta = 4;
inline constexpr qreal headlineDelta = 1;
inline constexpr qreal calloutDelta = -1;
inline constexpr qreal captionDelta = -2;

// A word-wrapped plain-text label with an object name, in the default font changed by
// sizeDelta points.
QLabel *label(const QString &objectName, const QString &text = {}, qreal sizeDelta = 0,
              QWidget *parent = nullptr);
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
