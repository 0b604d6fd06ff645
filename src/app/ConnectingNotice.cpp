/*
 * Shows a spinner and a label at the top edge of the host while the sign-in rule asks for them.
 * The notice keeps no state of its own about the connection: each relevant change of the
 * preferences, the credentials or the session calls refresh, which asks the rule again from their
 * current values.
 */
#include "app/ConnectingNotice.h"

#include "app/SignInGateRule.h"
#include "core/ActivitySpinner.h"
#include "core/PlainLabel.h"
#include "platform/Preferences.h"
#include "telegram/CredentialStore.h"
#include "telegram/TelegramSession.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

constexpr int connectingNoticeSpinnerSide = 14;
constexpr int connectingNoticeCalloutDelta = 1;

} // namespace

ConnectingNotice::ConnectingNotice(Preferences &preferences, CredentialStore &credentials,
                                   TelegramSession &session, QWidget *host)
    : FloatingNotice(Edge::top, topDistance, inset, host), preferences_(preferences),
      credentials_(credentials), session_(session) {
  setObjectName(QStringLiteral("connectingNotice"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  row()->setSpacing(spacing);
  auto *spinner = new ActivitySpinner(connectingNoticeSpinnerSide);
  spinner->setObjectName(QStringLiteral("connectingSpinner"));
  row()->addWidget(spinner);
  label_ = PlainLabel::make(tr(text));
  label_->setObjectName(QStringLiteral("connectingLabel"));
  QFont font = label_->font();
  font.setPointSizeF(font.pointSizeF() - connectingNoticeCalloutDelta);
  label_->setFont(font);
  row()->addWidget(label_);

  // The signal reports each preference by its key; only the Telegram switch matters here.
  connect(&preferences_, &Preferences::changed, this, [this](const QString &key) {
    if (key == QLatin1String(PreferenceKeys::telegramEnabled))
      refresh();
  });
  connect(&credentials_, &CredentialStore::requiresSetupChanged, this, &ConnectingNotice::refresh);
  connect(&session_, &TelegramSession::stepChanged, this, &ConnectingNotice::refresh);
  // The signals report later changes only, so the starting state is read once here.
  refresh();
}

void ConnectingNotice::refresh() {
  setVisible(SignInGateRule::showsConnectingNotice(
      SignInGateRule::current(preferences_, credentials_, session_)));
  place();
}
