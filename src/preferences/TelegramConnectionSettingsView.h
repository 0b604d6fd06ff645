#pragma once

#include "preferences/AccountStatusCard.h"

#include <QWidget>

class CredentialStore;
class Preferences;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class TelegramSession;
class TelegramSignInCard;

// The Telegram pane of the options: the session's sign-in step in the status card, the sign-in
// card while the session is not signed in, the network profile and the presence preference
// (each handed to the session when it changes), and the security and storage facts with the
// button that shows TDLib's data folder in the file manager.
class TelegramConnectionSettingsView : public QWidget {
  Q_OBJECT
public:
  static constexpr auto defaultProfile = "automatic";
  static constexpr bool defaultAppearOnline = true;

  TelegramConnectionSettingsView(TelegramSession &session, CredentialStore &credentials,
                                 Preferences &preferences, QWidget *parent = nullptr);

  AccountStatus status() const;
  // The explanation under the profile picker, for the stored profile.
  QString profileDescription() const;
  // Creates TDLib's data folder, the one the session uses, when it is missing and asks the
  // desktop to show it.
  void openDataFolder();

  TelegramSignInCard *signInCard() const { return signInCard_; }

private:
  QWidget *buildHeader(QWidget *content);
  QGroupBox *buildProfileGroup();
  QGroupBox *buildPresenceGroup();
  QGroupBox *buildStorageGroup();
  QString profile() const;
  bool appearOnline() const;
  void preferenceChanged(const QString &key);
  void refreshStatus();
  void refreshProfile();
  void refreshConfiguration();

  TelegramSession &session_;
  CredentialStore &credentials_;
  Preferences &preferences_;
  // The values last seen, so that only a real change reaches the session.
  QString shownProfile_;
  bool shownAppearOnline_ = defaultAppearOnline;

  AccountStatusCard *statusCard_ = nullptr;
  QGroupBox *accountGroup_ = nullptr;
  TelegramSignInCard *signInCard_ = nullptr;
  QButtonGroup *profiles_ = nullptr;
  QLabel *profileDescription_ = nullptr;
  QCheckBox *appearOnlineToggle_ = nullptr;
  QLabel *configurationValue_ = nullptr;
};
