#pragma once

#include "core/KeyboardHold.h"
#include <QWidget>

class CharacterPalette;
class QLineEdit;
class QPushButton;
class QToolButton;
class TelegramSession;

// The form of the new-conversation sheet's "add" mode: first and last name, phone number and a
// private note, handed to the Telegram session exactly as typed when the user presses Create.
// The session trims and checks them and reports every problem itself; the form checks nothing,
// keeps what was typed across a failed attempt, and is disabled while a request is pending.
// Return in a name or phone field moves on to the next field; Return in the note presses Create.
class AddContactForm : public QWidget {
  Q_OBJECT
public:
  static constexpr auto createLabel = "Create";

  explicit AddContactForm(TelegramSession &session, QWidget *parent = nullptr);

  void focusFirstName();
  // Create, as the button does.
  void create();
  // Puts the focus into the note and brings the character palette to the front.
  void addEmoji();

  QLineEdit *firstNameField() const { return firstName_; }
  QLineEdit *lastNameField() const { return lastName_; }
  QLineEdit *phoneField() const { return phone_; }
  QLineEdit *noteField() const { return note_; }
  QToolButton *emojiButton() const { return emojiButton_; }
  QPushButton *createButton() const { return create_; }
  CharacterPalette *characterPalette() const { return palette_; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void refresh();

  TelegramSession &session_;
  QWidget *nameCard_ = nullptr;
  QWidget *noteCard_ = nullptr;
  QLineEdit *firstName_ = nullptr;
  QLineEdit *lastName_ = nullptr;
  QLineEdit *phone_ = nullptr;
  QLineEdit *note_ = nullptr;
  QToolButton *emojiButton_ = nullptr;
  QPushButton *create_ = nullptr;
  // While the contact is being created the keyboard of Create waits on the form.
  KeyboardHold keyboardHold_{this};
  CharacterPalette *palette_ = nullptr;
};
