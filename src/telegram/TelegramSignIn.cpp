#include "telegram/TelegramSignIn.h"

#include "telegram/TelegramSession.h"

void TelegramSignIn::submitPhoneNumber(const QString &phoneNumber) {
  session_.setErrorMessage(std::nullopt);
  session_.send(QStringLiteral("setAuthenticationPhoneNumber"),
                {{QStringLiteral("phone_number"), phoneNumber},
                 {QStringLiteral("settings"),
                  QJsonObject{{QStringLiteral("@type"),
                               QStringLiteral("phoneNumberAuthenticationSettings")}}}});
}

void TelegramSignIn::submitVerificationCode(const QString &code) {
  session_.setErrorMessage(std::nullopt);
  session_.send(QStringLiteral("checkAuthenticationCode"), {{QStringLiteral("code"), code}});
}

void TelegramSignIn::submitPassword(const QString &password) {
  session_.setErrorMessage(std::nullopt);
  session_.send(QStringLiteral("checkAuthenticationPassword"),
                {{QStringLiteral("password"), password}});
}
