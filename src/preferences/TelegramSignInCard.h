#pragma once

#include "telegram/CredentialSetupView.h"

#include <QPointer>
#include <QWidget>

class CredentialStore;
class Preferences;
class QLabel;
class QLineEdit;
class QPushButton;
class TelegramSession;

// The "Telegram Account" card of the Telegram pane: switches Telegram on, says when this copy
// has no Telegram API credentials (offering the developer sheet in a development build), and
// signs in step by step as TDLib asks: telephone number, code, two-step password. It follows the
// session's step and hands what the user typed to the session; it never moves a step itself.
//
// The number and the code are sent trimmed and kept in their fields; the password is sent as
// typed and its field emptied at once. Return in a field runs the same submission as the step's
// button, so Return sends nothing the button would refuse.
class TelegramSignInCard : public QWidget {
  Q_OBJECT
public:
  // What the card shows, by the first rule that holds.
  enum class Content {
    enableCard,
    notConfigured,
    preparing,
    phoneNumber,
    verificationCode,
    password,
    unavailable,
    nothing
  };

  TelegramSignInCard(TelegramSession &session, CredentialStore &credentials,
                     Preferences &preferences, QWidget *parent = nullptr);

  Content content() const { return content_; }

  void submitPhoneNumber();
  void submitCode();
  void submitPassword();

  // The developer credential sheet while it is open.
  CredentialSetupView *setupSheet() const { return setupSheet_; }

private:
  QWidget *buildEnableCard();
  QWidget *buildNotConfigured();
  QWidget *buildPreparing();
  QWidget *buildStep(const QString &objectName, QLabel *&caption, QLineEdit *&field,
                     QPushButton *&button, const QString &fieldTitle, const QString &buttonText);
  QWidget *buildUnavailable();
  void refresh();
  void refreshButtons();
  void showSetupSheet();

  TelegramSession &session_;
  CredentialStore &credentials_;
  Preferences &preferences_;
  Content content_ = Content::nothing;
  QList<QWidget *> contents_;

  QPushButton *developerSetup_ = nullptr;
  QLabel *phoneCaption_ = nullptr;
  QLineEdit *phoneNumber_ = nullptr;
  QPushButton *sendCode_ = nullptr;
  QLabel *codeCaption_ = nullptr;
  QLineEdit *verificationCode_ = nullptr;
  QPushButton *continue_ = nullptr;
  QLabel *passwordCaption_ = nullptr;
  QLineEdit *twoStepPassword_ = nullptr;
  QPushButton *signIn_ = nullptr;
  QLabel *unavailableText_ = nullptr;
  QLabel *error_ = nullptr;
  QPointer<CredentialSetupView> setupSheet_;
};
