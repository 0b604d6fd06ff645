/*
 * Assembles a settings pane for a Telegram connection and keeps it in step with three sources: the
 * session's step, the credential store and the preferences. Controls write to Preferences and do
 * not call the session; the change signal leads to preferenceChanged(), which compares with
 * shownProfile_ and shownAppearOnline_, updates the controls and passes both values to the
 * session. Step changes go to refreshStatus() and credential changes to refreshConfiguration().
 * The build methods create the widgets that the refresh methods use, so they have to run first.
 */
#include "preferences/TelegramConnectionSettingsView.h"

#include "core/PaletteSymbol.h"
#include "core/PlainLabel.h"
#include "core/SymbolIcon.h"
#include "core/SystemColors.h"
#include "platform/AppPaths.h"
#include "platform/Preferences.h"
#include "preferences/AccountPaneLayout.h"
#include "preferences/AccountPaneText.h"
#include "preferences/ReturnKeyBoundary.h"
#include "preferences/TelegramSignInCard.h"
#include "telegram/CredentialStore.h"
#include "telegram/TelegramSession.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <iterator>

namespace {

using TelegramStepKind = TelegramSessionStep::Kind;

constexpr auto telegramPaneTitle = "Telegram Connection";
constexpr auto telegramPaneSubtitle = "Control how TDLib identifies and maintains this connection.";
constexpr auto telegramStatusDetail = "Telegram \u00B7 TDLib secure connection";
constexpr auto telegramAppearOnlineText = "Appear online while Quorvex 5 is active";
constexpr int telegramHeaderSpacing = 5;
constexpr int telegramGroupPadding = 8;
constexpr int telegramProfileSpacing = 12;
constexpr int telegramStorageSpacing = 11;
constexpr int telegramRowSymbolSide = 16;

struct TelegramStatusRow {
  TelegramStepKind kind;
  const char *title;
  AccountStatusTone tone;
  const char *symbol;
};

// The three sign-in steps share this title and symbol, so the card looks the same while the user
// moves from one to the next.
constexpr auto telegramSignInRequired = "Sign-in required";
constexpr auto telegramSignInSymbol = "person.crop.circle.badge.questionmark";

// status() looks a step up here by kind: password, for example, gives the sign-in title in orange.
// Titles may hold non-ASCII characters, such as the ellipsis after "Connecting", and so are read
// as UTF-8.
constexpr TelegramStatusRow telegramStatusRows[] = {
    {TelegramStepKind::idle, "Not started", AccountStatusTone::secondary, "pause.circle"},
    {TelegramStepKind::starting, "Connecting\u2026", AccountStatusTone::orange,
     "arrow.triangle.2.circlepath"},
    {TelegramStepKind::phoneNumber, telegramSignInRequired, AccountStatusTone::orange,
     telegramSignInSymbol},
    {TelegramStepKind::verificationCode, telegramSignInRequired, AccountStatusTone::orange,
     telegramSignInSymbol},
    {TelegramStepKind::password, telegramSignInRequired, AccountStatusTone::orange,
     telegramSignInSymbol},
    {TelegramStepKind::ready, "Connected", AccountStatusTone::green, "checkmark.circle.fill"},
    {TelegramStepKind::unavailable, "Unavailable", AccountStatusTone::red,
     "exclamationmark.triangle.fill"},
};

// The segments of the profile picker, in order, with the explanation of each.
struct TelegramProfileRow {
  // The string kept in the preferences; changing one leaves values already stored under the old
  // string without a segment.
  const char *value;
  const char *label;
  const char *description;
};

constexpr TelegramProfileRow telegramProfileRows[] = {
    {"automatic", "Automatic",
     "Let TDLib adapt automatically to the computer's current connection."},
    {"wifi", "Prefer Wi-Fi", "Tell Telegram to optimise transfers for a Wi-Fi connection."},
    {"low-data", "Low Data", "Reduce Telegram's expectation of available bandwidth."},
};

// One row of the storage facts: the symbol and title, space, and the value.
QWidget *telegramFactRow(const QString &objectName, const QString &symbol, const QString &title,
                         QLabel *value, QWidget *row) {
  // The caller supplies the row, so the same layout serves a plain QWidget and the push button of
  // the local session.
  row->setObjectName(objectName);
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *icon = new SymbolView(symbol, telegramRowSymbolSide, QPalette::WindowText, row);
  QLabel *titleLabel = AccountPaneText::label(objectName + QStringLiteral("Title"), title, 0, row);
  titleLabel->setWordWrap(false);
  value->setParent(row);
  value->setWordWrap(false);
  layout->addWidget(icon);
  layout->addWidget(titleLabel);
  layout->addStretch();
  layout->addWidget(value);
  return row;
}

QWidget *telegramDivider(QWidget *parent) {
  return new SeparatorLine(Qt::Horizontal, parent);
}

} // namespace

TelegramConnectionSettingsView::TelegramConnectionSettingsView(TelegramSession &session,
                                                               CredentialStore &credentials,
                                                               Preferences &preferences,
                                                               QWidget *parent)
    : QWidget(parent), session_(session), credentials_(credentials), preferences_(preferences) {
  setObjectName(QStringLiteral("telegramConnectionSettings"));
  // Return submits the sign-in field it was pressed in, and nothing beyond the pane.
  ReturnKeyBoundary::install(this);
  // Recorded before any change signal is connected, so preferenceChanged() has a baseline and a
  // later signal counts only if it brings a different value.
  shownProfile_ = profile();
  shownAppearOnline_ = appearOnline();

  auto [column, content] = AccountPaneLayout::scrollingColumn(this);
  column->addSpacing(AccountPaneLayout::outerMargin);
  AccountPaneLayout::addSection(column, buildHeader(content));
  statusCard_ = new AccountStatusCard(content);
  statusCard_->setObjectName(QStringLiteral("telegramStatusCard"));
  AccountPaneLayout::addSection(column, statusCard_);

  accountGroup_ = AccountPaneText::group(QStringLiteral("telegramAccountGroup"),
                                         QStringLiteral("Telegram Account"), content);
  auto *accountLayout = new QVBoxLayout(accountGroup_);
  signInCard_ = new TelegramSignInCard(session_, credentials_, preferences_, accountGroup_);
  accountLayout->addWidget(signInCard_);
  AccountPaneLayout::addSection(column, accountGroup_);
  AccountPaneLayout::addSection(column, buildProfileGroup());
  AccountPaneLayout::addSection(column, buildPresenceGroup());
  AccountPaneLayout::addSection(column, buildStorageGroup());
  column->addStretch();

  connect(&session_, &TelegramSession::stepChanged, this,
          &TelegramConnectionSettingsView::refreshStatus);
  // Both signals need the same pointer type, or the braced list would not compile.
  // refreshConfiguration() depends on both answers, so either change runs it.
  for (const auto signal :
       {&CredentialStore::requiresSetupChanged, &CredentialStore::isLoadingChanged})
    connect(&credentials_, signal, this, &TelegramConnectionSettingsView::refreshConfiguration);
  connect(&preferences_, &Preferences::changed, this,
          &TelegramConnectionSettingsView::preferenceChanged);
  // Fills in the first state without waiting for a signal; the widgets these methods touch exist
  // by now.
  refreshStatus();
  refreshProfile();
  refreshConfiguration();
}

QWidget *TelegramConnectionSettingsView::buildHeader(QWidget *content) {
  auto *header = new QWidget(content);
  header->setObjectName(QStringLiteral("telegramHeader"));
  auto *layout = new QVBoxLayout(header);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(telegramHeaderSpacing);
  QLabel *title = AccountPaneText::label(QStringLiteral("telegramPaneTitle"),
                                         QString::fromLatin1(telegramPaneTitle),
                                         AccountPaneText::titleDelta, header);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  QLabel *subtitle = AccountPaneText::label(QStringLiteral("telegramPaneSubtitle"),
                                            QString::fromLatin1(telegramPaneSubtitle),
                                            AccountPaneText::calloutDelta, header);
  PlainLabel::setSecondary(subtitle);
  layout->addWidget(title);
  layout->addWidget(subtitle);
  return header;
}

QGroupBox *TelegramConnectionSettingsView::buildProfileGroup() {
  QGroupBox *group = AccountPaneText::group(QStringLiteral("telegramProfileGroup"),
                                            QStringLiteral("Network Profile"));
  auto *layout = new QVBoxLayout(group);
  layout->setContentsMargins(telegramGroupPadding, telegramGroupPadding, telegramGroupPadding,
                             telegramGroupPadding);
  layout->setSpacing(telegramProfileSpacing);
  auto *picker = new QHBoxLayout;
  picker->setSpacing(0);
  picker->addWidget(AccountPaneText::label(QStringLiteral("telegramProfileLabel"),
                                           QStringLiteral("Connection"), 0, group));
  // A QButtonGroup is exclusive by default and manages checking and ids, not layout, so each
  // button is also added to picker.
  profiles_ = new QButtonGroup(group);
  int index = 0;
  for (const TelegramProfileRow &row : telegramProfileRows) {
    QPushButton *segment =
        AccountPaneText::button(QStringLiteral("telegramProfile-") + QLatin1String(row.value),
                                QString::fromLatin1(row.label), group);
    segment->setCheckable(true);
    // Ids count from 0 in table order, so "low-data" has id 2. The click handler and
    // refreshProfile() index telegramProfileRows with them.
    profiles_->addButton(segment, index++);
    picker->addWidget(segment);
  }
  picker->addStretch();
  layout->addLayout(picker);
  profileDescription_ = AccountPaneText::label(QStringLiteral("telegramProfileDescription"), {},
                                               AccountPaneText::captionDelta, group);
  PlainLabel::setSecondary(profileDescription_);
  layout->addWidget(profileDescription_);
  // idClicked comes from user clicks and not from setChecked(), so refreshProfile() cannot trigger
  // this handler.
  connect(profiles_, &QButtonGroup::idClicked, this, [this](int id) {
    const QString chosen = QLatin1String(telegramProfileRows[id].value);
    if (chosen != profile())
      preferences_.setString(QLatin1String(PreferenceKeys::telegramConnectionProfile), chosen);
    // The click has already moved the checked state; this brings the colours and the description
    // into line with the stored value, also when nothing was written.
    refreshProfile();
  });
  return group;
}

QGroupBox *TelegramConnectionSettingsView::buildPresenceGroup() {
  QGroupBox *group =
      AccountPaneText::group(QStringLiteral("telegramPresenceGroup"), QStringLiteral("Presence"));
  auto *layout = new QVBoxLayout(group);
  layout->setContentsMargins(telegramGroupPadding, telegramGroupPadding, telegramGroupPadding,
                             telegramGroupPadding);
  appearOnlineToggle_ = new QCheckBox(QString::fromLatin1(telegramAppearOnlineText), group);
  appearOnlineToggle_->setObjectName(QStringLiteral("telegramAppearOnlineToggle"));
  appearOnlineToggle_->setAccessibleName(QString::fromLatin1(telegramAppearOnlineText));
  // Set before the connection below, so the initial state does not run the handler.
  appearOnlineToggle_->setChecked(appearOnline());
  layout->addWidget(appearOnlineToggle_);
  connect(appearOnlineToggle_, &QCheckBox::toggled, this, [this](bool on) {
    // A toggle that matches the stored value is not written back.
    if (on != appearOnline())
      preferences_.setBool(QLatin1String(PreferenceKeys::telegramAppearOnline), on);
  });
  return group;
}

QGroupBox *TelegramConnectionSettingsView::buildStorageGroup() {
  QGroupBox *group = AccountPaneText::group(QStringLiteral("telegramStorageGroup"),
                                            QStringLiteral("Security & Storage"));
  auto *layout = new QVBoxLayout(group);
  layout->setContentsMargins(telegramGroupPadding, telegramGroupPadding, telegramGroupPadding,
                             telegramGroupPadding);
  layout->setSpacing(telegramStorageSpacing);

  // Kept as a member because refreshConfiguration() fills it; the transport text below is fixed.
  configurationValue_ = AccountPaneText::label(QStringLiteral("telegramConfigurationValue"));
  PlainLabel::setSecondary(configurationValue_);
  layout->addWidget(telegramFactRow(QStringLiteral("telegramConfigurationRow"),
                                    QStringLiteral("key.fill"), QStringLiteral("App configuration"),
                                    configurationValue_, new QWidget(group)));
  layout->addWidget(telegramDivider(group));
  QLabel *transport = AccountPaneText::label(QStringLiteral("telegramTransportValue"),
                                             QStringLiteral("Encrypted by Telegram"));
  PlainLabel::setSecondary(transport);
  layout->addWidget(telegramFactRow(QStringLiteral("telegramTransportRow"),
                                    QStringLiteral("lock.shield.fill"), QStringLiteral("Transport"),
                                    transport, new QWidget(group)));
  layout->addWidget(telegramDivider(group));

  // The whole row is the button.
  auto *localSession = new QPushButton(group);
  localSession->setFlat(true);
  // Keeps Return in a dialog from pressing this button as the default one.
  localSession->setAutoDefault(false);
  localSession->setCursor(Qt::PointingHandCursor);
  localSession->setAccessibleName(QStringLiteral("Show Data Folder"));
  QLabel *show = AccountPaneText::label(QStringLiteral("telegramDataFolderValue"),
                                        QStringLiteral("Show Data Folder"));
  PlainLabel::setTextColour(show, SystemColors::blue);
  // The button itself is the row here, so the returned pointer is not needed.
  telegramFactRow(QStringLiteral("telegramLocalSessionButton"),
                  QStringLiteral("internaldrive.fill"), QStringLiteral("Local session"), show,
                  localSession);
  // The labels and the icon lie on top of the button; made transparent to the mouse, they let
  // hover and clicks through to it. The loop must follow telegramFactRow(), which puts them there.
  for (QWidget *part : localSession->findChildren<QWidget *>())
    part->setAttribute(Qt::WA_TransparentForMouseEvents);
  // QPushButton computes its size hint from its own text and icon, not from a layout placed inside
  // it. This button has no text, so the minimum height comes from the row's contents.
  localSession->setMinimumHeight(localSession->layout()->sizeHint().height());
  layout->addWidget(localSession);
  connect(localSession, &QPushButton::clicked, this,
          &TelegramConnectionSettingsView::openDataFolder);
  return group;
}

AccountStatus TelegramConnectionSettingsView::status() const {
  const TelegramStepKind kind = session_.step().kind();
  const TelegramStatusRow &shown = accountStatusRow(telegramStatusRows, kind);
  return {QString::fromUtf8(shown.title), QString::fromUtf8(telegramStatusDetail), shown.tone,
          QString::fromLatin1(shown.symbol)};
}

// Compares the stored profile with the table: "wifi" gives the Wi-Fi text, and a value that
// matches no row gives the first row's, while refreshProfile() leaves the segments unchecked.
QString TelegramConnectionSettingsView::profileDescription() const {
  const QString stored = profile();
  for (const TelegramProfileRow &row : telegramProfileRows)
    if (stored == QLatin1String(row.value))
      return QString::fromLatin1(row.description);
  return QString::fromLatin1(telegramProfileRows[0].description);
}

void TelegramConnectionSettingsView::openDataFolder() {
  // The session's own folder, through the same path function; it holds the account's
  // authorization key, so a folder made here is the user's alone, as the session makes it.
  const QString folder = AppPaths::tdlibDatabase();
  // The folder has to exist before the desktop can show it.
  AppPaths::ensureFolder(folder);
  QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// Returns the stored string as it is, without checking it against telegramProfileRows; callers
// have to cope with an unknown value.
QString TelegramConnectionSettingsView::profile() const {
  return preferences_.stringValue(QLatin1String(PreferenceKeys::telegramConnectionProfile),
                                  QLatin1String(defaultProfile));
}

bool TelegramConnectionSettingsView::appearOnline() const {
  return preferences_.boolValue(QLatin1String(PreferenceKeys::telegramAppearOnline),
                                defaultAppearOnline);
}

// The profile and the presence reach the session on every real change, whatever its step (it
// acts on them only when signed in); showing the pane sends nothing.
void TelegramConnectionSettingsView::preferenceChanged(const QString &key) {
  if (key != QLatin1String(PreferenceKeys::telegramConnectionProfile) &&
      key != QLatin1String(PreferenceKeys::telegramAppearOnline))
    return;
  const QString newProfile = profile();
  const bool newAppearOnline = appearOnline();
  // Both keys lead here, and a write that leaves both values as shown stops at this point, so the
  // session is not called for it.
  if (newProfile == shownProfile_ && newAppearOnline == shownAppearOnline_)
    return;
  // Remembered before the calls below: a nested change signal with the same values would then
  // return early and not reach the session twice.
  shownProfile_ = newProfile;
  shownAppearOnline_ = newAppearOnline;
  refreshProfile();
  {
    // setChecked() would otherwise emit toggled and run the checkbox handler for a value that came
    // from the preferences. The inner scope ends the blocker before the session is called.
    const QSignalBlocker quiet(appearOnlineToggle_);
    appearOnlineToggle_->setChecked(newAppearOnline);
  }
  // Both values go together even if one changed: switching from "automatic" to "wifi" also passes
  // the current presence.
  session_.applyConnectionPreferences(newProfile, newAppearOnline);
}

void TelegramConnectionSettingsView::refreshStatus() {
  statusCard_->setStatus(status());
  // The sign-in group is hidden when the step is ready and comes back for any other, including
  // idle and unavailable.
  accountGroup_->setVisible(session_.step().kind() != TelegramStepKind::ready);
}

void TelegramConnectionSettingsView::refreshProfile() {
  // A stored profile that is none of the three selects no segment.
  const QString stored = profile();
  // An exclusive group refuses to uncheck its checked button, so setChecked(false) would have no
  // effect on it. Exclusivity is lifted for the loop and restored afterwards, which lets the group
  // end with nothing checked.
  profiles_->setExclusive(false);
  for (int id = 0; id < int(std::size(telegramProfileRows)); ++id) {
    QAbstractButton *segment = profiles_->button(id);
    const bool chosen = stored == QLatin1String(telegramProfileRows[id].value);
    segment->setChecked(chosen);
    // The style's pressed look hardly differs from the plain one in the dark look: the chosen
    // segment takes the selection's colours, in either look.
    QPalette look;
    if (chosen) {
      // Only these two roles are set, so the segment inherits the rest from its parent.
      look.setColor(QPalette::Button, palette().color(QPalette::Highlight));
      look.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
    }
    // A default palette removes the colours of an earlier selection and lets the segment inherit
    // again.
    segment->setPalette(chosen ? look : QPalette());
  }
  profiles_->setExclusive(true);
  profileDescription_->setText(profileDescription());
}

// Shows one of three states: empty while loading, "Missing from app" when setup is required,
// otherwise "Configured". Loading is tested first, so requiresSetup() is not consulted before the
// store has finished.
void TelegramConnectionSettingsView::refreshConfiguration() {
  // Blank until the keyring has answered.
  if (credentials_.isLoading())
    configurationValue_->clear();
  else
    configurationValue_->setText(credentials_.requiresSetup() ? QStringLiteral("Missing from app")
                                                              : QStringLiteral("Configured"));
}
