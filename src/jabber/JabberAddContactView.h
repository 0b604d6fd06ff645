#pragma once

#include "core/KeyboardHold.h"
#include <QDialog>
#include <QList>

class JabberSession;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

// The sheet in which the user adds another person to the Jabber roster: an address and an
// optional display name, handed to the session exactly as typed. The session checks them and
// says what is wrong; the sheet shows its sentence, and closes by itself (opening the new
// contact's chat) once the session reports the contact added. Opening the sheet clears the
// outcome of an earlier addition, so a leftover address cannot close it.
//
// While an addition is in flight the window's close is refused; the close button, and Escape
// bound to it, still close the sheet, and the addition goes on in the session.
class JabberAddContactView : public QDialog {
  Q_OBJECT
public:
  explicit JabberAddContactView(JabberSession &session, QWidget *parent = nullptr);

  // The window's close (and anything else that rejects the dialog) is refused while adding.
  void reject() override;

  // The fields the user types in (the address, then the display name).
  QList<QLineEdit *> fields() const { return {addressField_, nameField_}; }

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  void refresh();
  void updateAppearance();
  void lastAddedChanged();
  void dismiss();

  JabberSession &session_;
  bool appeared_ = false;
  QToolButton *closeButton_ = nullptr;
  QWidget *fieldGroup_ = nullptr;
  QLineEdit *addressField_ = nullptr;
  QLineEdit *nameField_ = nullptr;
  QLabel *hintLabel_ = nullptr;
  QPushButton *addButton_ = nullptr;
  // While the contact is being added the keyboard of Add Contact waits on the sheet.
  KeyboardHold keyboardHold_{this};
  QLabel *errorLabel_ = nullptr;
};
