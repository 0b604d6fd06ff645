#include "jabber/JabberContactViewSupport.h"

#include "core/PlainLabel.h"
#include "core/SystemColors.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

namespace {

using JabberStateKind = JabberSession::State::Kind;

struct JabberShortStateLabel {
  JabberStateKind kind;
  const char *text; // UTF-8, looked up for translation as written
};

constexpr JabberShortStateLabel jabberShortStateLabels[] = {
    {JabberStateKind::notConfigured, QT_TRANSLATE_NOOP("JabberContactViews", "Not configured")},
    {JabberStateKind::readyToConnect, QT_TRANSLATE_NOOP("JabberContactViews", "Account saved")},
    {JabberStateKind::connecting, QT_TRANSLATE_NOOP("JabberContactViews", "Connecting…")},
    {JabberStateKind::connected, QT_TRANSLATE_NOOP("JabberContactViews", "Connected")},
    {JabberStateKind::failed, QT_TRANSLATE_NOOP("JabberContactViews", "Connection failed")},
};

const char *jabberConfirmStyle =
    "QPushButton { background-color: #2685cf; color: white; border: none; border-radius: 6px;"
    " padding: 4px 14px; }"
    "QPushButton:disabled { background-color: rgba(38, 133, 207, 90); }";

} // namespace

namespace JabberContactViewSupport {

QString shortStateLabel(const JabberSession::State &state) {
  for (const JabberShortStateLabel &entry : jabberShortStateLabels)
    if (entry.kind == state.kind)
      return QCoreApplication::translate("JabberContactViews", entry.text);
  return {};
}

bool contactsReady(const JabberSession &session) {
  return session.state().kind == JabberStateKind::connected && session.rosterLoaded();
}

bool canRespond(const JabberSession &session, const QString &jid) {
  return contactsReady(session) && !session.respondingJIDs().contains(jid);
}

QPushButton *denyButton() {
  auto *button = new QPushButton(QCoreApplication::translate("JabberContactViews", "Deny"));
  button->setObjectName(QStringLiteral("denyButton"));
  button->setAutoDefault(false);
  // Only the text's colour is the button's own: the face and frame follow the look in force.
  // (A style sheet would fix the whole palette when the button is first shown.)
  QPalette palette;
  palette.setColor(QPalette::ButtonText, SystemColors::errorRed);
  button->setPalette(palette);
  return button;
}

QPushButton *confirmButton() {
  auto *button = new QPushButton(QCoreApplication::translate("JabberContactViews", "Confirm"));
  button->setObjectName(QStringLiteral("confirmButton"));
  button->setAutoDefault(false);
  button->setStyleSheet(QLatin1String(jabberConfirmStyle));
  return button;
}

} // namespace JabberContactViewSupport
