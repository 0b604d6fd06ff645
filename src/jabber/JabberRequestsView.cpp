/*
 * Builds the dialog's widgets once in the constructor and from then on follows the session's
 * signals. A changed request list goes through rebuildRows(), which reuses the cards that still
 * match and then calls updateRows(); a change of state, roster or running answers only sets the
 * buttons again. A click passes the row's address to the session and leaves the row alone: the
 * card goes when the session announces a list without that request. The session is held by
 * reference and has to outlive the dialog.
 */
#include "jabber/JabberRequestsView.h"

#include "core/PlainLabel.h"
#include "core/RoundedPlate.h"
#include "core/SymbolIcon.h"
#include "core/SystemColors.h"
#include "jabber/JabberContactViewSupport.h"
#include "jabber/JabberSession.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

using namespace JabberContactViewSupport;

constexpr int requestsWidth = 560;
constexpr int requestsHeight = 440;
constexpr int requestsPadding = 24;
constexpr int requestsSpacing = 16;
constexpr int requestsTitleSize = 17;
constexpr int requestsRowSpacing = 16;
constexpr int requestsRowInnerSpacing = 8;
constexpr int requestsRowPadding = 16;
constexpr qreal requestsRowRadius = 16;
constexpr qreal requestsRowFillOpacity = 0.04;
constexpr int requestsHeadlineSize = 13;
constexpr int requestsCalloutSize = 12;
constexpr int requestsPlaceholderSymbolSide = 44;
constexpr int requestsPlaceholderTitleSize = 17;

// The fallback is tried when the first name gives a null icon. If both do, the pixmap is null as
// well and the label simply stays blank.
QPixmap requestsSymbol(const QString &symbol, const QString &fallback, int side,
                       const QColor &colour) {
  QIcon icon = SymbolIcon::icon(symbol, side, colour);
  if (icon.isNull())
    icon = SymbolIcon::icon(fallback, side, colour);
  return icon.pixmap(side, side);
}

} // namespace

JabberRequestsView::JabberRequestsView(JabberSession &session, QWidget *parent)
    : QDialog(parent), session_(session) {
  setWindowTitle(tr("Jabber Contact Requests"));
  // Window modality blocks the parent's window only; without a parent there is no window to block,
  // so the whole application is.
  setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  setFixedSize(requestsWidth, requestsHeight);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(requestsPadding, requestsPadding, requestsPadding, requestsPadding);
  column->setSpacing(requestsSpacing);

  auto *header = new QHBoxLayout;
  header->addWidget(
      PlainLabel::make(tr("Jabber Contact Requests"), requestsTitleSize, QFont::Bold));
  header->addStretch();
  auto *doneButton = new QPushButton(tr("Done"));
  doneButton->setObjectName(QStringLiteral("doneButton"));
  // Push buttons in a QDialog are auto-default unless told otherwise, so Return pressed elsewhere
  // in the dialog could trigger this one.
  doneButton->setAutoDefault(false);
  header->addWidget(doneButton);
  column->addLayout(header);

  QLabel *description = PlainLabel::make(
      tr("Confirm allows this person to see your online status and adds them to your "
         "roster. Deny refuses their request."));
  description->setWordWrap(true);
  PlainLabel::setTextColour(description, SystemColors::secondary(this));
  column->addWidget(description);

  // The placeholder and the scroll area below have the same stretch and take turns in the same
  // space: rebuildRows() shows exactly one of them.
  placeholder_ = new QWidget;
  placeholder_->setObjectName(QStringLiteral("placeholder"));
  auto *placeholderColumn = new QVBoxLayout(placeholder_);
  placeholderColumn->addStretch();
  QLabel *symbol = PlainLabel::make({});
  symbol->setPixmap(requestsSymbol(QStringLiteral("person.crop.circle.badge.checkmark"),
                                   QStringLiteral("person.fill"), requestsPlaceholderSymbolSide,
                                   SystemColors::secondary(this)));
  placeholderColumn->addWidget(symbol, 0, Qt::AlignHCenter);
  placeholderColumn->addWidget(
      PlainLabel::make(tr("No pending requests"), requestsPlaceholderTitleSize, QFont::Bold), 0,
      Qt::AlignHCenter);
  placeholderColumn->addStretch();
  column->addWidget(placeholder_, 1);

  scrollArea_ = new QScrollArea;
  scrollArea_->setObjectName(QStringLiteral("requestList"));
  // The list follows the viewport's width, so long messages wrap; with the horizontal bar switched
  // off, anything wider could not be reached.
  scrollArea_->setWidgetResizable(true);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scrollArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto *list = new QWidget;
  rowLayout_ = new QVBoxLayout(list);
  rowLayout_->setContentsMargins(0, 0, 0, 0);
  rowLayout_->setSpacing(requestsRowSpacing);
  // This stretch keeps a few rows at the top instead of spreading them. It has to stay the last
  // item: rebuildRows() inserts in front of it.
  rowLayout_->addStretch();
  scrollArea_->setWidget(list);
  column->addWidget(scrollArea_, 1);

  statusLine_ = new QWidget;
  statusLine_->setObjectName(QStringLiteral("statusLine"));
  auto *status = new QHBoxLayout(statusLine_);
  status->setContentsMargins(0, 0, 0, 0);
  statusLabel_ = PlainLabel::make({});
  statusLabel_->setObjectName(QStringLiteral("statusLabel"));
  PlainLabel::setTextColour(statusLabel_, SystemColors::secondary(this));
  status->addWidget(statusLabel_);
  auto *reconnectButton = new QPushButton(tr("Reconnect"));
  reconnectButton->setObjectName(QStringLiteral("reconnectButton"));
  reconnectButton->setAutoDefault(false);
  status->addWidget(reconnectButton);
  status->addStretch();
  column->addWidget(statusLine_);

  errorLabel_ = PlainLabel::errorLabel(QStringLiteral("errorLabel"));
  errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  column->addWidget(errorLabel_);

  // Escape rejects the dialog too, the way "Done" does.
  connect(doneButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(reconnectButton, &QPushButton::clicked, this, [this] { session_.reconnect(); });
  connect(&session_, &JabberSession::requestsChanged, this, &JabberRequestsView::rebuildRows);
  // The state decides both what the status line says and whether requests can be answered, so both
  // are refreshed.
  connect(&session_, &JabberSession::stateChanged, this, [this] {
    updateStatus();
    updateRows();
  });
  connect(&session_, &JabberSession::rosterLoadedChanged, this, &JabberRequestsView::updateRows);
  connect(&session_, &JabberSession::respondingJIDsChanged, this, &JabberRequestsView::updateRows);
  connect(&session_, &JabberSession::requestErrorChanged, this, &JabberRequestsView::updateError);
  // The signals tell of changes only, so what the session holds already is drawn here. The buttons
  // are covered too, as rebuildRows() ends in updateRows().
  rebuildRows();
  updateStatus();
  updateError();
}

// The card is made without a parent; it gets one when rebuildRows() inserts it into the list's
// layout. The returned Row only points at the widgets, which belong to the widget tree.
JabberRequestsView::Row JabberRequestsView::makeRow(const JabberSubscriptionRequest &request) {
  auto *card = new RoundedPlate(requestsRowRadius, RoundedPlate::tint(requestsRowFillOpacity));
  card->setObjectName(QStringLiteral("requestRow"));
  auto *rowColumn = new QVBoxLayout(card);
  rowColumn->setContentsMargins(requestsRowPadding, requestsRowPadding, requestsRowPadding,
                                requestsRowPadding);
  rowColumn->setSpacing(requestsRowInnerSpacing);
  QLabel *address = PlainLabel::make(request.jid, requestsHeadlineSize, QFont::DemiBold);
  address->setObjectName(QStringLiteral("requestAddress"));
  address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  rowColumn->addWidget(address);
  // Blanks are a message too: only an empty one is left out.
  if (!request.message.isEmpty()) {
    QLabel *message = PlainLabel::make(request.message, requestsCalloutSize);
    message->setObjectName(QStringLiteral("requestMessage"));
    message->setWordWrap(true);
    PlainLabel::setTextColour(message, SystemColors::secondary(this));
    rowColumn->addWidget(message);
  }
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  // Address and message are kept as drawn, because rebuildRows() compares them to decide whether
  // this card can stay.
  Row row{request.jid, request.message, card, denyButton(), confirmButton()};
  buttons->addWidget(row.deny);
  buttons->addWidget(row.confirm);
  rowColumn->addLayout(buttons);
  // The handlers need their own copy: the request belongs to a list local to rebuildRows(), which
  // is gone by the time of a click.
  const QString jid = request.jid;
  connect(row.deny, &QPushButton::clicked, this, [this, jid] { session_.respond(jid, false); });
  connect(row.confirm, &QPushButton::clicked, this, [this, jid] { session_.respond(jid, true); });
  return row;
}

// Rows are kept by address, so a selection in one survives changes to the others.
void JabberRequestsView::rebuildRows() {
  // The old rows are moved aside and claimed one by one; those left at the end have no request any
  // more. Going from A, B to A, C keeps A's card, makes one for C and leaves B's over.
  QList<Row> previous = std::exchange(rows_, {});
  for (const Row &row : std::as_const(previous))
    rowLayout_->removeWidget(row.card);
  const auto requests = session_.requests();
  for (const JabberSubscriptionRequest &request : requests) {
    // A changed message counts as a different row, so the card is made anew instead of having its
    // label edited.
    const auto kept = std::find_if(previous.begin(), previous.end(), [&](const Row &row) {
      return row.jid == request.jid && row.message == request.message;
    });
    if (kept != previous.end()) {
      rows_.append(*kept);
      // A claimed card leaves the candidates, so two identical requests in the list get a card
      // each rather than sharing one.
      previous.erase(kept);
    } else {
      rows_.append(makeRow(request));
    }
    // The new row's index is also its place in the layout: the first goes to 0, the second to 1,
    // each pushing the stretch further down.
    rowLayout_->insertWidget(rows_.size() - 1, rows_.last().card);
  }
  // A row's button may be the one whose click got here: its card goes after the click.
  for (const Row &row : std::as_const(previous)) {
    // Losing its parent hides the card at once; waiting for the deletion alone would leave it
    // painted where no layout manages it.
    row.card->setParent(nullptr);
    row.card->deleteLater();
  }
  placeholder_->setVisible(rows_.isEmpty());
  scrollArea_->setVisible(!rows_.isEmpty());
  updateRows();
}

// Each row is asked about by its own address. The buttons are switched through keyboardHold_
// because Qt moves the focus on when a focused button is disabled.
void JabberRequestsView::updateRows() {
  for (const Row &row : std::as_const(rows_)) {
    const bool usable = canRespond(session_, row.jid);
    keyboardHold_.setEnabled(row.deny, usable);
    keyboardHold_.setEnabled(row.confirm, usable);
  }
}

void JabberRequestsView::updateStatus() {
  const JabberSession::State state = session_.state();
  statusLabel_->setText(shortStateLabel(state));
  statusLine_->setVisible(state.kind != JabberSession::State::Kind::connected);
}

// Whether there is an error decides the visibility, not whether its text is empty.
void JabberRequestsView::updateError() {
  const std::optional<QString> error = session_.requestError();
  errorLabel_->setText(error.value_or(QString()));
  errorLabel_->setVisible(error.has_value());
}
