#pragma once

#include "app/FloatingNotice.h"

class CredentialStore;
class Preferences;
class QLabel;
class TelegramSession;

// "Connecting to Telegram…" in a capsule at the top of the main layout, while an enabled,
// set-up Telegram session starts. It takes no clicks: they reach the views below it.
class ConnectingNotice : public FloatingNotice {
  Q_OBJECT
public:
  static constexpr auto text = "Connecting to Telegram…";
  static constexpr int topDistance = 8;
  static constexpr int inset = 10;
  static constexpr int spacing = 8;

  ConnectingNotice(Preferences &preferences, CredentialStore &credentials, TelegramSession &session,
                   QWidget *host);

  QLabel *label() const { return label_; }

protected:
  qreal cornerRadius() const override { return height() / 2.0; }

private:
  void refresh();

  Preferences &preferences_;
  CredentialStore &credentials_;
  TelegramSession &session_;
  QLabel *label_ = nullptr;
};
