#pragma once

class JabberAddContactView;
class JabberSession;
class QWidget;

// The "Add Jabber Contact" sheet as the window opens it (from the New Chat menu and from the
// contacts): its fields draw emoji sequences whole and in colour, as every field of the window
// does, and the sheet goes when it is closed.
namespace JabberAddContactSheet {

JabberAddContactView *open(JabberSession &session, QWidget *parent);

} // namespace JabberAddContactSheet
