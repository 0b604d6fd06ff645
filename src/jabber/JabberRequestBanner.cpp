/*
 * A row that keeps no copy of the requests. Each change in the session leads to refresh(), which
 * reads the list again and shows its first request, and the buttons answer whichever request is
 * first when they are clicked. Visibility follows the list only once the banner has a parent, so a
 * change of parent refreshes it too.
 */
#include "jabber/JabberRequestBanner.h"

#include "core/PlainLabel.h"
#include "core/SymbolIcon.h"
#include "core/SystemColors.h"
#include "jabber/JabberContactViewSupport.h"
#include "jabber/JabberSession.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

using namespace JabberContactViewSupport;

constexpr int bannerPadding = 12;
constexpr int bannerSpacing = 12;
constexpr int bannerSymbolSide = 22;
constexpr int bannerTextLines = 2;
constexpr qreal bannerMaterialOpacity = 0.85;

} // namespace

JabberRequestBanner::JabberRequestBanner(JabberSession &session, std::function<void()> review,
                                         QWidget *parent)
    : QWidget(parent), session_(session), review_(std::move(review)) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(bannerPadding, bannerPadding, bannerPadding, bannerPadding);
  row->setSpacing(bannerSpacing);

  QLabel *symbol = PlainLabel::make({});
  QIcon icon = SymbolIcon::icon(QStringLiteral("person.crop.circle.badge.questionmark"),
                                bannerSymbolSide, SystemColors::accentBlue);
  // The plainer symbol stands in when the first one yields no icon.
  if (icon.isNull())
    icon =
        SymbolIcon::icon(QStringLiteral("person.fill"), bannerSymbolSide, SystemColors::accentBlue);
  symbol->setPixmap(icon.pixmap(bannerSymbolSide, bannerSymbolSide));
  row->addWidget(symbol, 0, Qt::AlignVCenter);

  textLabel_ = PlainLabel::make({});
  textLabel_->setObjectName(QStringLiteral("bannerText"));
  textLabel_->setWordWrap(true);
  // Caps the label at two lines of its font, so a long address cannot make the banner grow: a line
  // spacing of 18 pixels gives 36.
  textLabel_->setMaximumHeight(bannerTextLines * textLabel_->fontMetrics().lineSpacing());
  row->addWidget(textLabel_, 1, Qt::AlignVCenter);

  denyButton_ = denyButton();
  confirmButton_ = confirmButton();
  reviewButton_ = new QPushButton;
  reviewButton_->setObjectName(QStringLiteral("reviewButton"));
  row->addWidget(denyButton_, 0, Qt::AlignVCenter);
  row->addWidget(confirmButton_, 0, Qt::AlignVCenter);
  row->addWidget(reviewButton_, 0, Qt::AlignVCenter);

  connect(denyButton_, &QPushButton::clicked, this, [this] { respond(false); });
  connect(confirmButton_, &QPushButton::clicked, this, [this] { respond(true); });
  connect(reviewButton_, &QPushButton::clicked, this, [this] {
    if (review_)
      review_();
  });
  // These signals can change which request is first or whether it can be answered. They share one
  // loop because their signatures match; a signal with other parameters needs its own connect.
  for (auto changed : {&JabberSession::requestsChanged, &JabberSession::stateChanged,
                       &JabberSession::rosterLoadedChanged, &JabberSession::respondingJIDsChanged})
    connect(&session_, changed, this, &JabberRequestBanner::refresh);
  refresh();
}

void JabberRequestBanner::paintEvent(QPaintEvent *) {
  // A translucent plate over whatever the window shows beneath.
  QPainter painter(this);
  QColor material = palette().color(QPalette::Window);
  material.setAlphaF(bannerMaterialOpacity);
  painter.fillRect(rect(), material);
}

void JabberRequestBanner::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ParentChange)
    refresh();
}

bool JabberRequestBanner::canRespond(const QString &jid) const {
  // The qualified name is needed, as the plain one would find this member instead of the shared
  // function.
  return JabberContactViewSupport::canRespond(session_, jid);
}

void JabberRequestBanner::refresh() {
  const auto requests = session_.requests();
  // A banner not placed in a window yet must not open one of its own; it is shown or hidden
  // once it has a parent.
  if (parentWidget())
    setVisible(!requests.isEmpty());
  // Also guards first() below. The old text stays in the label until a request comes again.
  if (requests.isEmpty())
    return;
  const QString jid = requests.first().jid;
  textLabel_->setText(jid + tr(" wants to add you on Jabber."));
  // The count includes the request shown, so three pending ones read "Review 3".
  reviewButton_->setText(tr("Review %1").arg(requests.size()));
  const bool usable = canRespond(jid);
  keyboardHold_.setEnabled(denyButton_, usable);
  keyboardHold_.setEnabled(confirmButton_, usable);
}

void JabberRequestBanner::respond(bool accept) {
  // Read again at the click, as the list may have emptied since the button was drawn; then nothing
  // is sent.
  const auto requests = session_.requests();
  if (!requests.isEmpty())
    session_.respond(requests.first().jid, accept);
}
