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

inline constexpr QColor errorRed(0xd7, 0x26, 0x2b);
inline constexpr QColor accentBlue(38, 133, 207); // sRGB (0.15, 0.52, 0.81)

// "Connecting…" and so on; a failure reads "Connection failed", never its own sentence.
QString shortStateLabel(const JabberSession::State &state);
// Connected with the roster loaded: what adding a contact and answering a request need.
bool contactsReady(const JabberSession &session);
// Whether the request of this address can be answered now.
bool canRespond(const JabberSession &session, const QString &jid);

// A label that never reads its text as markup, in the size and weight given (pixels).
QLabel *plainLabel(const QString &text, int pixelSize = 0, QFont::Weight weight = QFont::Normal);
void setTextColour(QLabel *label, const QColor &colour);
QColor secondaryColour(const QWidget *widget);
// Word-wrapped, red, for the session's error texts.
QLabel *errorLabel(const QString &objectName);
// The answer buttons of a request: "Deny" in the destructive red, "Confirm" filled.
QPushButton *denyButton();
QPushButton *confirmButton();
// Whether the widget's palette is a dark one.
bool darkAppearance(const QWidget *widget);

} // namespace JabberContactViewSupport
