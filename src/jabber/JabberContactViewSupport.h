#pragma once

#include "jabber/JabberSession.h"

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// What the add-contact sheet, the requests sheet and the request banner share: the short label
// of the session's state, the rule for answering a request, and the look of their texts and
// answer buttons. Everything shown here that can come from the network is plain text.
namespace JabberContactViewSupport {

// "Connecting…" and so on; a failure reads "Connection failed", never its own sentence.
QString shortStateLabel(const JabberSession::State &state);
// Connected with the roster loaded: what adding a contact and answering a request need.
bool contactsReady(const JabberSession &session);
// Whether the request of this address can be answered now.
bool canRespond(const JabberSession &session, const QString &jid);

// The answer buttons of a request: "Deny" in the destructive red, "Confirm" filled.
QPushButton *denyButton();
QPushButton *confirmButton();

} // namespace JabberContactViewSupport
