/*
 * Puts a dialog between the user's request to delete or forward and the act itself. Each request
 * stores a copy of the message, opens a window-modal dialog without blocking, and is wound up in a
 * handler of the dialog's finished signal. The dialogs delete themselves when closed, so the
 * QPointers turn null and double as the record of what is still open.
 */
#include "conversation/ConversationMessageActions.h"

#include "conversation/ForwardMessageView.h"
#include "core/ChatViewModel.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <utility>

ConversationMessageActions::ConversationMessageActions(ChatViewModel &viewModel, QWidget &pane,
                                                       QObject *parent)
    : QObject(parent), viewModel_(viewModel), pane_(pane) {}

ConversationMessageActions::~ConversationMessageActions() {
  // Neither may outlive the pane they were shown over, nor call back into it.
  if (deleteConfirmation_) {
    deleteConfirmation_->disconnect(this);
    delete deleteConfirmation_;
  }
  if (forwardSheet_) {
    forwardSheet_->disconnect(this);
    delete forwardSheet_;
  }
}

QMessageBox *ConversationMessageActions::deleteConfirmation() const {
  return deleteConfirmation_;
}

ForwardMessageView *ConversationMessageActions::forwardSheet() const {
  return forwardSheet_;
}

// With no chat selected this is false, so a request still goes ahead.
bool ConversationMessageActions::selectedChatIsTextOnly() const {
  const std::optional<Chat> selected = viewModel_.selectedChat();
  return selected && !ChatIds::isTelegram(selected->id);
}

void ConversationMessageActions::requestDelete(const Message &message) {
  // An alert still open keeps its message: a second request must not swap it under a question
  // already asked.
  if (selectedChatIsTextOnly() || deleteConfirmation_)
    return;
  messageToDelete_ = message;
  auto *alert = new QMessageBox(QMessageBox::Warning, tr("Delete this message?"),
                                tr("Delete this message?"), QMessageBox::NoButton, &pane_);
  alert->setObjectName(QStringLiteral("deleteConfirmation"));
  alert->setTextFormat(Qt::PlainText);
  alert->setInformativeText(tr("This will delete the message from Telegram."));
  alert->setWindowModality(Qt::WindowModal);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  QPushButton *cancel = alert->addButton(tr("Cancel"), QMessageBox::RejectRole);
  cancel->setObjectName(QStringLiteral("deleteCancelButton"));
  QPushButton *remove = alert->addButton(tr("Delete"), QMessageBox::DestructiveRole);
  remove->setObjectName(QStringLiteral("deleteConfirmButton"));
  // Enter and Escape both land on Cancel, so neither key deletes by default.
  alert->setDefaultButton(cancel);
  alert->setEscapeButton(cancel);
  connect(alert, &QMessageBox::finished, this, [this, alert, remove] {
    // Any way of closing it clears the message; only "Delete" deletes it.
    const std::optional<Message> confirmed = std::exchange(messageToDelete_, std::nullopt);
    if (alert->clickedButton() == remove && confirmed)
      viewModel_.deleteMessage(*confirmed);
  });
  deleteConfirmation_ = alert;
  alert->open();
}

void ConversationMessageActions::requestForward(const Message &message,
                                                const QString &sourceChatID) {
  if (selectedChatIsTextOnly())
    return;
  // A new request replaces one still open, as a new sheet.
  if (forwardSheet_) {
    forwardSheet_->disconnect(this);
    forwardSheet_->close();
  }
  forwardRequest_ = ForwardRequest{QUuid::createUuid(), message, sourceChatID};
  // The request must be stored before this line, since the sheet is built from it.
  auto *sheet = new ForwardMessageView(viewModel_, *forwardRequest_, &pane_);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  const QUuid id = forwardRequest_->id;
  connect(sheet, &QDialog::finished, this, [this, id] {
    // Only the sheet whose id still matches may clear the request; a sheet that was replaced
    // carries an older id.
    if (forwardRequest_ && forwardRequest_->id == id)
      forwardRequest_.reset();
  });
  forwardSheet_ = sheet;
  sheet->open();
}
