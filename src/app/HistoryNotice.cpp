/*
 * Shows one history error at a time from two sources, the Jabber session before the IRC manager.
 * Either one's change signal runs refresh(), which reads both again, so no error state is kept
 * here.
 */
#include "app/HistoryNotice.h"

#include "core/PlainLabel.h"
#include "irc/IRCConnectionManager.h"
#include "jabber/JabberSession.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {

constexpr int historyNoticeCalloutDelta = 1;

} // namespace

HistoryNotice::HistoryNotice(JabberSession &jabber, IRCConnectionManager &irc, QWidget *host)
    : FloatingNotice(Edge::bottom, edgeDistance, inset, host), jabber_(jabber), irc_(irc) {
  setObjectName(QStringLiteral("historyNotice"));
  label_ = PlainLabel::make({});
  label_->setObjectName(QStringLiteral("historyLabel"));
  label_->setWordWrap(true);
  QFont font = label_->font();
  font.setPointSizeF(font.pointSizeF() - historyNoticeCalloutDelta);
  label_->setFont(font);
  row()->addWidget(label_);
  connect(&jabber_, &JabberSession::historyErrorChanged, this, &HistoryNotice::refresh);
  connect(&irc_, &IRCConnectionManager::historyErrorChanged, this, &HistoryNotice::refresh);
  // Picks up an error that was already set before the signals were connected.
  refresh();
}

void HistoryNotice::refresh() {
  const std::optional<QString> text =
      jabber_.historyError() ? jabber_.historyError() : irc_.historyError();
  label_->setText(text.value_or(QString()));
  setVisible(text.has_value());
  // Must follow setText(), since the notice's size and position depend on the new text.
  place();
}
