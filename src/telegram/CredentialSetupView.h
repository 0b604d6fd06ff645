#pragma once

#include "core/KeyboardHold.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class CredentialStore;
class QLabel;
class QLineEdit;
class QPushButton;

// The sheet in which a developer enters the Telegram API id and hash of a copy that carries
// none. It starts empty every time, hands the texts as typed to the store, shows the store's
// sentence when they are refused, and ends when they are stored or on "Cancel" (also Escape).
// The keyring is not waited for: Save stays disabled until it has answered, and the keyboard
// waits on the sheet meanwhile, where a Space presses nothing (not "Cancel").
// With an onFinish callback the presenter closes it: the sheet calls onFinish instead.
class CredentialSetupView : public QDialog {
  Q_OBJECT
public:
  explicit CredentialSetupView(CredentialStore &store, std::function<void()> onFinish = {},
                               QWidget *parent = nullptr);

  // Escape and the window's close button end the sheet the way "Cancel" does.
  void reject() override;

private:
  void saveCredentials();
  void saved(const std::optional<QString> &error);
  void updateSaveButton();
  void finish(bool saved);
  void setErrorMessage(const std::optional<QString> &message);

  CredentialStore &store_;
  std::function<void()> onFinish_;
  QLineEdit *apiIDField_ = nullptr;
  QLineEdit *apiHashField_ = nullptr;
  QLabel *errorLabel_ = nullptr;
  QPushButton *saveButton_ = nullptr;
  QPushButton *cancelButton_ = nullptr;
  KeyboardHold keyboardHold_{this};
};
