/*
 * Builds the forward sheet and turns a chosen row into at most one call of the view model's
 * forward handler. Search text and changes of the chat list both go to the destination model,
 * which does the filtering; a click or an activation in the list goes to forwardTo, which reads
 * the chat from the model's current rows and closes the sheet.
 */
#include "conversation/ForwardMessageView.h"

#include "conversation/ConversationViewSupport.h"
#include "conversation/ForwardDestinationModel.h"
#include "core/ChatViewModel.h"
#include "core/PlainLabel.h"
#include "core/RoundedPlate.h"
#include "core/SymbolIcon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int forwardHeaderPadding = 20;
constexpr int forwardSearchSpacing = 9;
constexpr int forwardSearchHorizontalInset = 12;
constexpr int forwardSearchVerticalInset = 11;
constexpr int forwardSearchMinimumHeight = 42;
constexpr int forwardSearchOuterInset = 20;
constexpr int forwardSearchBottomInset = 14;
constexpr qreal forwardSearchRadius = 12;
constexpr qreal forwardSearchTint = 0.055;
constexpr int forwardSymbolSize = 14;

} // namespace

using namespace ConversationViewSupport;

ForwardMessageView::ForwardMessageView(ChatViewModel &viewModel, ForwardRequest request,
                                       QWidget *parent)
    : QDialog(parent), viewModel_(viewModel), request_(std::move(request)) {
  setObjectName(QStringLiteral("forwardSheet"));
  setWindowTitle(tr("Forward Message"));
  // Window modality blocks the parent's window; without a parent there is none to block, so the
  // whole application is blocked instead.
  setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  setFixedSize(sheetWidth, sheetHeight);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // This layout is not yet part of the dialog, so the widgets added to it have no parent until
  // column takes it in below and makes the dialog their owner.
  auto *header = new QHBoxLayout;
  header->setContentsMargins(forwardHeaderPadding, forwardHeaderPadding, forwardHeaderPadding,
                             forwardHeaderPadding);
  QLabel *title = PlainLabel::named(QStringLiteral("forwardTitle"), title2Size, QFont::Bold);
  title->setText(tr("Forward Message"));
  header->addWidget(title);
  header->addStretch();
  cancelButton_ = new QPushButton(tr("Cancel"));
  cancelButton_->setObjectName(QStringLiteral("forwardCancelButton"));
  cancelButton_->setAccessibleName(tr("Cancel"));
  // No keyboard shortcut of its own: Return must not cancel.
  cancelButton_->setAutoDefault(false);
  cancelButton_->setDefault(false);
  cancelButton_->setFlat(true);
  header->addWidget(cancelButton_);
  column->addLayout(header);

  auto *searchBox = new RoundedPlate(forwardSearchRadius, RoundedPlate::tint(forwardSearchTint));
  searchBox->setObjectName(QStringLiteral("forwardSearchBox"));
  searchBox->setMinimumHeight(forwardSearchMinimumHeight);
  auto *searchRow = new QHBoxLayout(searchBox);
  searchRow->setContentsMargins(forwardSearchHorizontalInset, forwardSearchVerticalInset,
                                forwardSearchHorizontalInset, forwardSearchVerticalInset);
  searchRow->setSpacing(forwardSearchSpacing);
  QLabel *symbol = PlainLabel::named(QStringLiteral("forwardSearchSymbol"));
  symbol->setPixmap(
      SymbolIcon::icon(QStringLiteral("magnifyingglass"), forwardSymbolSize, secondaryColour(this))
          .pixmap(forwardSymbolSize, forwardSymbolSize));
  searchRow->addWidget(symbol);
  searchField_ = new QLineEdit;
  searchField_->setObjectName(QStringLiteral("forwardSearchField"));
  searchField_->setAccessibleName(tr("Search chats"));
  searchField_->setPlaceholderText(tr("Search chats"));
  // Frame and background are both off so that the plate behind shows through as the field's own
  // shape.
  searchField_->setFrame(false);
  searchField_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  searchRow->addWidget(searchField_, 1);
  // The outer insets need a layout around the box, as the margins of searchRow lie inside the
  // plate.
  auto *searchHolder = new QVBoxLayout;
  searchHolder->setContentsMargins(forwardSearchOuterInset, 0, forwardSearchOuterInset,
                                   forwardSearchBottomInset);
  searchHolder->addWidget(searchBox);
  column->addLayout(searchHolder);

  auto *divider = new QFrame;
  divider->setObjectName(QStringLiteral("forwardDivider"));
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setForegroundRole(QPalette::Mid);
  column->addWidget(divider);

  model_ = new ForwardDestinationModel(request_.sourceChatID, this);
  // Filled by hand once, as chatsChanged tells only of later changes.
  model_->setChats(viewModel_.chats());
  list_ = new QListView;
  list_->setObjectName(QStringLiteral("forwardDestinationList"));
  list_->setAccessibleName(tr("Chats"));
  list_->setModel(model_);
  // The list is given as parent because setItemDelegate does not take ownership.
  list_->setItemDelegate(new ForwardDestinationDelegate(list_));
  // The view may measure one row and use its size for all, which holds as long as the delegate's
  // sizeHint does not depend on a row's content.
  list_->setUniformItemSizes(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setMouseTracking(true);
  column->addWidget(list_, 1);

  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
  connect(searchField_, &QLineEdit::textChanged, model_, &ForwardDestinationModel::setSearchText);
  // Submitting the search does nothing: a Return there must not pick a chat or close the sheet.
  connect(searchField_, &QLineEdit::returnPressed, this, [] {});
  // Where the platform activates items on a single click, one click sends both signals; the
  // forwarded_ flag makes the second one do nothing.
  connect(list_, &QListView::clicked, this,
          [this](const QModelIndex &index) { forwardTo(index.row()); });
  connect(list_, &QListView::activated, this,
          [this](const QModelIndex &index) { forwardTo(index.row()); });
  // With the sheet as context the connection ends when the sheet is destroyed, so a later change
  // of the chats cannot reach a model that is gone.
  connect(&viewModel_, &ChatViewModel::chatsChanged, this,
          [this] { model_->setChats(viewModel_.chats()); });
}

void ForwardMessageView::forwardTo(int row) {
  // Besides a second choice, this turns away the row -1 of an invalid index and a row beyond what
  // the search has left.
  if (forwarded_ || row < 0 || row >= model_->destinations().size())
    return;
  // Set before the handler runs, so that a call that comes back here from within it is ignored.
  forwarded_ = true;
  // A copy, not a reference: if the handler changes the chat list, the model refilters and
  // replaces the list this id is read from.
  const QString destination = model_->destinations().at(row).id;
  const QString &source = request_.sourceChatID;
  // The model lists Telegram chats alone, so in practice this decides on the source. When the test
  // fails or no handler is set, nothing is sent, yet the sheet still closes as accepted.
  if (ChatIds::isTelegram(source) && ChatIds::isTelegram(destination)) {
    if (const auto handler = viewModel_.liveForwardHandler)
      handler(request_.message.id, source, destination);
  }
  accept();
}

void ForwardMessageView::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Focus is given on the next turn of the event loop, after the showing is done. The field is the
  // timer's context, so the call is dropped if the field is destroyed first.
  QTimer::singleShot(0, searchField_, [field = searchField_] { field->setFocus(); });
}
