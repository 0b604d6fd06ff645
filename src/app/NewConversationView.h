#pragma once

#include "core/KeyboardHold.h"
#include <QDialog>
#include <QString>

class ActivitySpinner;
class AddContactForm;
class ContactRowModel;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TelegramSession;

// The sheet in which the user starts a Telegram conversation: pick a contact from the roster,
// type a public username, or save a new contact (AddContactForm). It never sends a message: it
// asks the session to open a private chat, shows that the request runs and the session's error
// text, and closes itself when the session announces the newly opened chat. Closing it (Close or
// Escape, at any time) cancels a pending request. It checks nothing but that a username is not
// blank; the session trims, checks and reports.
//
// Every opening is a new sheet: texts, mode and focus start afresh. The opener learns that the
// sheet closed from finished().
class NewConversationView : public QDialog {
  Q_OBJECT
public:
  enum class Mode { contacts, username, add };

  static constexpr int sheetWidth = 440;
  static constexpr int sheetHeight = 520;
  static constexpr int addHeight = 450;
  static constexpr int addBusyHeight = 500;
  static constexpr int addErrorHeight = 540;
  static constexpr int errorBoxHeight = 64;

  NewConversationView(TelegramSession &session, Mode initialMode, QWidget *parent = nullptr);

  Mode mode() const { return mode_; }
  void setMode(Mode mode);
  // "contacts", "username" and "add".
  static QString modeValue(Mode mode);

  // The contacts the list shows: the roster filtered by the trimmed search text.
  int shownContactCount() const;

  // Close: never refused, also while a request is pending.
  void reject() override;

  // The parts a user sees, for tests.
  QLabel *titleLabel() const { return title_; }
  QToolButton *closeButton() const { return close_; }
  QWidget *modePicker() const { return picker_; }
  QPushButton *segment(Mode mode) const;
  QLineEdit *searchField() const { return search_; }
  QListView *contactList() const { return list_; }
  ContactRowModel *contactModel() const { return model_; }
  QLabel *emptyLabel() const { return empty_; }
  QPushButton *refreshButton() const { return refresh_; }
  QLineEdit *usernameField() const { return username_; }
  QLabel *usernameHint() const { return hint_; }
  QPushButton *openChatButton() const { return openChat_; }
  AddContactForm *addContactForm() const { return form_; }
  QWidget *busyRow() const { return busy_; }
  QLabel *busyLabel() const { return busyLabel_; }
  QPlainTextEdit *errorBox() const { return error_; }

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  QWidget *makeHeader();
  QWidget *makePicker();
  QWidget *makeContactsPage();
  QWidget *makeUsernamePage();
  void focusForMode();
  void refresh();
  void refreshContacts();
  void openedChatChanged();

  TelegramSession &session_;
  Mode mode_;
  bool appeared_ = false;

  QLabel *title_ = nullptr;
  QToolButton *close_ = nullptr;
  QWidget *picker_ = nullptr;
  QButtonGroup *segments_ = nullptr;
  QStackedWidget *pages_ = nullptr;
  QLineEdit *search_ = nullptr;
  QListView *list_ = nullptr;
  ContactRowModel *model_ = nullptr;
  QLabel *empty_ = nullptr;
  QPushButton *refresh_ = nullptr;
  QLineEdit *username_ = nullptr;
  QLabel *hint_ = nullptr;
  QPushButton *openChat_ = nullptr;
  // While the chat is being opened the keyboard of Open Chat waits on the sheet.
  KeyboardHold keyboardHold_{this};
  AddContactForm *form_ = nullptr;
  QWidget *busy_ = nullptr;
  ActivitySpinner *spinner_ = nullptr;
  QLabel *busyLabel_ = nullptr;
  QPlainTextEdit *error_ = nullptr;
};
