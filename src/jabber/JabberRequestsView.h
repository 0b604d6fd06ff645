#pragma once

#include "core/KeyboardHold.h"
#include <QDialog>
#include <QList>

class JabberSession;
struct JabberSubscriptionRequest;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The sheet of other people's pending requests to see the user's online status, each with
// "Deny" and "Confirm". A row is usable only while the session can answer its request, so one
// row can be busy while the others stay usable. It shows the session's state while not
// connected, with "Reconnect", and the session's error text. It stays open when the last
// request has been answered; only "Done" (or Escape) closes it.
class JabberRequestsView : public QDialog {
  Q_OBJECT
public:
  explicit JabberRequestsView(JabberSession &session, QWidget *parent = nullptr);

private:
  struct Row {
    QString jid;
    QString message;
    QWidget *card = nullptr;
    QPushButton *deny = nullptr;
    QPushButton *confirm = nullptr;
  };

  Row makeRow(const JabberSubscriptionRequest &request);
  void rebuildRows();
  void updateRows();
  void updateStatus();
  void updateError();

  JabberSession &session_;
  QList<Row> rows_;
  // While an answer to a request is under way the keyboard of its buttons waits on the view (the
  // next request's buttons would take it).
  KeyboardHold keyboardHold_{this};
  QWidget *placeholder_ = nullptr;
  QScrollArea *scrollArea_ = nullptr;
  QVBoxLayout *rowLayout_ = nullptr;
  QWidget *statusLine_ = nullptr;
  QLabel *statusLabel_ = nullptr;
  QLabel *errorLabel_ = nullptr;
};
