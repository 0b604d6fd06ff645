#pragma once

#include <QJsonObject>
#include <QString>

class TelegramSession;

// The session's side of TDLib's sign-in: the parameters TDLib waits for, the three inputs the
// sign-in card hands over, and what each authorization state TDLib announces means for the
// session's step.
class TelegramSignIn {
public:
  explicit TelegramSignIn(TelegramSession &session) : session_(session) {}

  void submitPhoneNumber(const QString &phoneNumber);
  void submitVerificationCode(const QString &code);
  void submitPassword(const QString &password);

private:
  TelegramSession &session_;
};
