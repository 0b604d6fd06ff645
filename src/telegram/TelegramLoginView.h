#pragma once

#include "telegram/TelegramSessionStep.h"

#include <QString>
#include <QWidget>

class QHideEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class TelegramSession;

// The card through which the user signs in to Telegram. It follows the session's sign-in step
// and error text, asks for the one input the step needs and hands what the user typed to the
// session unchanged; it holds no sign-in state of its own beyond the typed texts.
//
// The login code and the two-step password are secrets that must not outlive their use: each
// field is emptied once the session moves past its step, and both are emptied when the card is
// hidden or closed. The telephone number is kept, so a refused number can be corrected.
class TelegramLoginView : public QWidget {
  Q_OBJECT

public:
  static constexpr auto continueLabel = "Continue";
  static constexpr auto signInAgainLabel = "Sign In Again";
  static constexpr auto note =
      "Verification codes and passwords are sent directly to TDLib and are never saved by this "
      "app.";
  static constexpr auto hintPrefix = "Hint: ";

  explicit TelegramLoginView(TelegramSession &session, QWidget *parent = nullptr);

  // The symbol the card shows for the current step.
  QString symbol() const { return symbol_; }

  // The parts a user sees, for tests.
  QLabel *iconLabel() const { return icon_; }
  QLabel *titleLabel() const { return title_; }
  QLabel *instructionLabel() const { return instruction_; }
  QWidget *progressIndicator() const { return progress_; }
  QLineEdit *phoneNumberField() const { return phoneNumber_; }
  QLineEdit *verificationCodeField() const { return verificationCode_; }
  QLineEdit *passwordField() const { return password_; }
  QLabel *hintLabel() const { return hint_; }
  QLabel *unavailableLabel() const { return unavailable_; }
  QLabel *errorLabel() const { return error_; }
  QPushButton *continueButton() const { return continue_; }
  QPushButton *signInAgainButton() const { return signInAgain_; }
  QLabel *noteLabel() const { return note_; }

protected:
  void hideEvent(QHideEvent *event) override;

private:
  void showStep();
  void showErrorMessage();
  void updateContinueButton();
  // The field the current step asks for; none outside the three input steps.
  QLineEdit *currentField() const;
  // Hands the current step's field to the session exactly as typed; nothing in other steps.
  void submit();
  void forgetSecrets();

  TelegramSession &session_;
  TelegramSessionStep::Kind shownKind_ = TelegramSessionStep::Kind::idle;
  QString symbol_;

  QLabel *icon_ = nullptr;
  QLabel *title_ = nullptr;
  QLabel *instruction_ = nullptr;
  QWidget *inputSlot_ = nullptr;
  QWidget *progress_ = nullptr;
  QLineEdit *phoneNumber_ = nullptr;
  QLineEdit *verificationCode_ = nullptr;
  QLineEdit *password_ = nullptr;
  QLabel *hint_ = nullptr;
  QLabel *unavailable_ = nullptr;
  QLabel *error_ = nullptr;
  QPushButton *continue_ = nullptr;
  QPushButton *signInAgain_ = nullptr;
  QLabel *note_ = nullptr;
};
