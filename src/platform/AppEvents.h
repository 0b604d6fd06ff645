#pragma once

#include <QObject>
#include <QString>

// The application-wide notifications: posted by whoever has something to say, heard by the
// window that acts on it.
class AppEvents : public QObject {
  Q_OBJECT
public:
  static AppEvents &shared();

  static constexpr auto showQuorvexOptionsName = "showQuorvexOptions";
  static constexpr auto openTelegramChatName = "openTelegramChat";

  void postShowQuorvexOptions() { emit showQuorvexOptions(); }
  void postOpenTelegramChat(const QString &chatId) { emit openTelegramChat(chatId); }

signals:
  // "showQuorvexOptions": open the Preferences.
  void showQuorvexOptions();
  // "openTelegramChat": select the Telegram chat with this id.
  void openTelegramChat(const QString &chatId);

private:
  using QObject::QObject;
};
