#include "app/AppRootView.h"

#include "app/AppActivity.h"
#include "app/ChatActionRoutes.h"
#include "app/ContactDirectoryView.h"
#include "app/NewConversationView.h"
#include "app/SessionObservers.h"
#include "conversation/ConversationView.h"
#include "core/ChatViewModel.h"
#include "core/NotificationService.h"
#include "irc/IRCCredentialStore.h"
#include "irc/IRCHistoryStore.h"
#include "jabber/JabberCredentialStore.h"
#include "jabber/XMPPJabberTransport.h"
#include "platform/AppPaths.h"
#include "platform/Preferences.h"
#include "platform/SystemWakeMonitor.h"
#include "telegram/CredentialStore.h"
#include "telegram/TelegramStartupPolicy.h"
#include "transcript/AdiumMessageStyleManager.h"
#include "transcript/EmoticonPackManager.h"

#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

JabberSession::TransportFactory rootTransportFactory(JabberSession::TransportFactory given) {
  if (given)
    return given;
  return [] { return std::make_unique<XMPPJabberTransport>(); };
}

} // namespace

AppRootView::AppRootView(CredentialStore &credentialStore, AppRootParts parts, QWidget *parent)
    : QWidget(parent), credentialStore_(credentialStore),
      preferences_(parts.preferences ? *parts.preferences : Preferences::shared()),
      tdlibFolder_(parts.tdlibFolder.isEmpty() ? AppPaths::tdlibDatabase() : parts.tdlibFolder),
      notifications_(parts.notifications ? *parts.notifications : NotificationService::shared()),
      observers_(new ChangeObserver(this)), activity_(new AppActivity(this)),
      startupTimer_(new QTimer(this)) {
  setObjectName(QStringLiteral("appRoot"));
  // Decoded beside the event loop while the window is made and drawn; the sessions take them
  // as their accounts connect. The Jabber history, usually the largest, begins first.
  JabberConversations::prefetchStored(preferences_);
  IRCHistoryStore::prefetchStored(preferences_);
  startupTimer_->setSingleShot(true);
  startupTimer_->setInterval(undrawnStartupDelayMs);
  connect(startupTimer_, &QTimer::timeout, this, &AppRootView::configureSessions);
  session_ = std::make_unique<TelegramSession>(std::move(parts.telegramRequestSender));
  if (parts.prepareTelegram)
    parts.prepareTelegram(*session_);
  jabberCredentialStore_ = std::make_unique<JabberCredentialStore>(parts.keyring);
  wakeMonitor_ = std::make_unique<SystemWakeMonitor>(parts.wakeBus ? *parts.wakeBus
                                                                   : QDBusConnection::systemBus());
  jabberSession_ = std::make_unique<JabberSession>(
      preferences_, rootTransportFactory(std::move(parts.jabberTransport)), wakeMonitor_.get());
  ircCredentialStore_ = std::make_unique<IRCCredentialStore>(
      true, std::make_unique<IRCKeychainStorage>(parts.keyring));
  ircSession_ = std::make_unique<IRCConnectionManager>(std::move(parts.ircSession));
  chatViewModel_ =
      std::make_unique<ChatViewModel>(std::make_shared<EmptyTelegramService>(false), preferences_);
  observeStartConditions();
  sessionObservers_ = std::make_unique<SessionObservers>(SessionObservers::Parts{
      *session_, *chatViewModel_, *jabberCredentialStore_, *jabberSession_, *ircCredentialStore_,
      *ircSession_, preferences_, *activity_, *observers_, wakeMonitor_.get()});
  installLayoutDefaults(parts);
  content_ =
      new ContentView({parts.emoticons ? *parts.emoticons : EmoticonPackManager::shared(),
                       parts.adiumStyles ? *parts.adiumStyles : AdiumMessageStyleManager::shared(),
                       *chatViewModel_, *session_, *jabberSession_, *ircSession_,
                       *ircCredentialStore_, credentialStore_, preferences_},
                      std::move(parts.layout), this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content_);
  connect(sessionObservers_.get(), &SessionObservers::chatOpened, content_,
          &ContentView::focusConversation);
}

// What the layout shows in its columns and sheets, unless a test gave its own: the conversation
// pane, the contacts directory and the new-conversation sheet, all over this root's models.
void AppRootView::installLayoutDefaults(AppRootParts &parts) {
  ContentView::Seams &seams = parts.layout;
  EmoticonPackManager *emoticons =
      parts.emoticons ? parts.emoticons : &EmoticonPackManager::shared();
  if (!seams.makeConversation)
    seams.makeConversation = [this, emoticons](MessageViewStyle style, QWidget *parent) {
      ConversationViewSeams paneSeams;
      paneSeams.transcriptAfterFrame = true;
      return new ConversationView(*chatViewModel_, *session_, *emoticons, style, preferences_,
                                  std::move(paneSeams), parent);
    };
  if (!seams.makeContactDirectory)
    seams.makeContactDirectory = [this](ChatDeletion &deletion, QWidget *parent) {
      return new ContactDirectoryView(*chatViewModel_, *session_, *jabberSession_, preferences_,
                                      deletion, parent);
    };
  if (!seams.openNewConversation)
    seams.openNewConversation = [this] {
      auto *sheet = new NewConversationView(*session_, NewConversationView::Mode::contacts, this);
      sheet->setAttribute(Qt::WA_DeleteOnClose);
      sheet->open();
    };
}

// The layout reads the sessions and the view model until it is gone: it goes before them.
AppRootView::~AppRootView() {
  delete content_;
}

// Preferences

QString AppRootView::telegramConnectionProfile() const {
  return preferences_.stringValue(QLatin1String(PreferenceKeys::telegramConnectionProfile),
                                  QLatin1String(defaultConnectionProfile));
}

bool AppRootView::telegramAppearOnline() const {
  return preferences_.boolValue(QLatin1String(PreferenceKeys::telegramAppearOnline), true);
}

QString AppRootView::initialProtocolChoice() const {
  return preferences_.stringValue(QLatin1String(PreferenceKeys::initialProtocolChoice));
}

void AppRootView::setInitialProtocolChoice(const QString &choice) {
  preferences_.setString(QLatin1String(PreferenceKeys::initialProtocolChoice), choice);
}

bool AppRootView::telegramEnabled() const {
  return preferences_.boolValue(QLatin1String(PreferenceKeys::telegramEnabled), false);
}

void AppRootView::setTelegramEnabled(bool enabled) {
  preferences_.setBool(QLatin1String(PreferenceKeys::telegramEnabled), enabled);
}

void AppRootView::setChoosingAccount(bool choosing) {
  choosingAccount_ = choosing;
  emit choosingAccountChanged();
}

void AppRootView::setShowingJabberSetup(bool showing) {
  showingJabberSetup_ = showing;
  emit showingJabberSetupChanged();
}

// Start-up

void AppRootView::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The sessions load their stored histories as they start: that waits until the window has
  // been drawn once, or for a moment at most when it is not drawn (shown minimised).
  if (!configured_ && !startupTimer_->isActive())
    startupTimer_->start();
}

void AppRootView::paintEvent(QPaintEvent *event) {
  QWidget::paintEvent(event);
  if (!configured_ && startupTimer_->isActive()) {
    startupTimer_->stop();
    QMetaObject::invokeMethod(this, &AppRootView::configureSessions, Qt::QueuedConnection);
  }
}

void AppRootView::configureSessions() {
  if (configured_)
    return;
  configured_ = true;
  startupTimer_->stop();
  const bool hasDatabase = TelegramStartupPolicy::hasDatabase(tdlibFolder_);
  migrateTelegramEnabled(hasDatabase);
  settleProtocolChoice(hasDatabase);
  // An account saved or removed before the keyring answers (in the welcome's Jabber setup) is
  // newer than what the read finds: the connection made on saving stands.
  connect(jabberCredentialStore_.get(), &JabberCredentialStore::revisionChanged, this,
          [this] { jabberAccountRead_.reset(); });
  connectStoredJabberAccount();
  connectStoredIRCAccounts();
  notifications_.configure();
  ChatActionRoutes::install(*chatViewModel_, *session_, *jabberSession_, *ircSession_);
  startIfPossible();
}

void AppRootView::connectStoredJabberAccount() {
  if (jabberCredentialStore_->isLoading()) {
    // The keyring may first want to be unlocked: the account connects once it has answered.
    connect(jabberCredentialStore_.get(), &JabberCredentialStore::isLoadingChanged, this,
            &AppRootView::connectStoredJabberAccount, Qt::SingleShotConnection);
    return;
  }
  jabberAccountRead_ = jabberCredentialStore_->accountDetailsLater(
      [this](const std::optional<JabberAccount> &account) {
        jabberSession_->connect(account);
        preferences_.prefetch().drop(QLatin1String(JabberConversations::historyKeyPrefix));
        emit jabberAccountApplied();
      });
}

void AppRootView::connectStoredIRCAccounts() {
  if (ircCredentialStore_->isLoading()) {
    // The keyring may first want to be unlocked: the accounts connect once it has answered.
    connect(ircCredentialStore_.get(), &IRCCredentialStore::isLoadingChanged, this,
            &AppRootView::connectStoredIRCAccounts, Qt::SingleShotConnection);
    return;
  }
  ircSession_->connect(ircCredentialStore_->accounts());
  preferences_.prefetch().drop(QLatin1String(IRCHistoryStore::keyPrefix));
}

// Once per installation: a stored "telegramEnabled" (either value) is the user's and stays.
// Qt's store has no registered defaults, so holding the key means it was written.
void AppRootView::migrateTelegramEnabled(bool hasDatabase) {
  if (preferences_.contains(QLatin1String(PreferenceKeys::telegramEnabled)))
    return;
  if (initialProtocolChoice() == QLatin1String(telegramChoice) || hasDatabase)
    setTelegramEnabled(true);
}

void AppRootView::settleProtocolChoice(bool hasDatabase) {
  if (!initialProtocolChoice().isEmpty())
    return;
  if (hasDatabase) {
    setInitialProtocolChoice(QLatin1String(telegramChoice));
    return;
  }
  // Whether a Jabber account is stored decides the rest, and nothing is offered before it is
  // known: the welcome waits for the keyring's answer.
  if (jabberCredentialStore_->isLoading()) {
    connect(
        jabberCredentialStore_.get(), &JabberCredentialStore::isLoadingChanged, this,
        [this, hasDatabase] { settleProtocolChoice(hasDatabase); }, Qt::SingleShotConnection);
    return;
  }
  if (jabberCredentialStore_->isConfigured())
    setInitialProtocolChoice(QLatin1String(jabberChoice));
  else
    setChoosingAccount(true);
}

void AppRootView::startIfPossible() {
  if (!telegramEnabled() || credentialStore_.requiresSetup())
    return;
  const std::optional<qint64> apiID = credentialStore_.apiID();
  const std::optional<QString> apiHash = credentialStore_.apiHash();
  if (!apiID || !apiHash)
    return;
  session_->start(*apiID, *apiHash);
}

// Telegram is tried again when it is switched on or the credentials become usable; before the
// start-up has run, the start-up itself makes the first try.
void AppRootView::observeStartConditions() {
  observers_->observe(
      &preferences_, &Preferences::changed, [this] { return telegramEnabled(); },
      [this](bool enabled) {
        if (enabled && configured_)
          startIfPossible();
      });
  observers_->observe(
      &credentialStore_, &CredentialStore::requiresSetupChanged,
      [this] { return credentialStore_.requiresSetup(); },
      [this](bool) {
        if (configured_)
          startIfPossible();
      });
}
