/*
 * Builds the header and the member rows once, then refreshes them as the owner calls in. Clicks
 * change nothing here: they leave as signals, and the view follows when the owner answers, for a
 * fold with setUnfolded(). The owner passes the room through setRoom() and the rows to show
 * through setMembers(), which are separate because the rows may be fewer than the room's members.
 */
#include "irc/IRCRoomSection.h"

#include "core/PlainLabel.h"
#include "core/SymbolIcon.h"
#include "core/SystemColors.h"
#include "irc/IRCMemberRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int labelVerticalPadding = 7;
constexpr qreal openSymbolSide = 16;

void setTextIfChanged(QLabel *label, const QString &text) {
  if (label->text() != text)
    label->setText(text);
}

} // namespace

IRCRoomSection::IRCRoomSection(QWidget *parent) : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto *header = new QHBoxLayout;
  header->setContentsMargins(0, labelVerticalPadding, 0, labelVerticalPadding);
  disclosure_ = new QToolButton(this);
  disclosure_->setAutoRaise(true);
  disclosure_->setArrowType(Qt::DownArrow);
  // Sends the state wanted, so true while folded; unfolded_ itself changes only in setUnfolded().
  connect(disclosure_, &QToolButton::clicked, this, [this] { emit foldToggled(!unfolded_); });
  header->addWidget(disclosure_);

  auto *titles = new QVBoxLayout;
  titles->setSpacing(0);
  name_ = PlainLabel::inPoints(-1, this);
  PlainLabel::setTextColour(name_, palette().color(QPalette::WindowText));
  QFont nameFont = name_->font();
  nameFont.setWeight(QFont::DemiBold);
  name_->setFont(nameFont);
  server_ = PlainLabel::inPoints(-2, this);
  PlainLabel::setTextColour(server_, SystemColors::secondary(this));
  titles->addWidget(name_);
  titles->addWidget(server_);
  header->addLayout(titles);

  count_ = PlainLabel::inPoints(-2, this);
  PlainLabel::setTextColour(count_, SystemColors::secondary(this));
  header->addWidget(count_);
  // The stretch takes the spare width, which keeps the open button at the far edge, away from the
  // count.
  header->addStretch(1);

  open_ = new QToolButton(this);
  open_->setAutoRaise(true);
  open_->setIcon(SymbolIcon::icon(QStringLiteral("bubble.left"), openSymbolSide,
                                  palette().color(QPalette::ButtonText)));
  connect(open_, &QToolButton::clicked, this, &IRCRoomSection::openRequested);
  header->addWidget(open_);
  layout->addLayout(header);

  members_ = new IRCMemberRows(this);
  layout->addWidget(members_);
}

void IRCRoomSection::setRoom(const IRCRoom &room) {
  room_ = room;
  setTextIfChanged(name_, room.name);
  // The disclosure arrow has no text of its own; it folds the room it names.
  disclosure_->setAccessibleName(room.name);
  setTextIfChanged(server_, room.server);
  // Always the whole room, whatever the search leaves shown below.
  setTextIfChanged(count_, QString::number(room.members.size()));
  const QString openText = QStringLiteral("Open ") + room.name + QStringLiteral(" chat");
  // The accessible name holds the plain text last applied, so the new text is compared with it;
  // the tooltip has been through PlainLabel::toolTip().
  if (open_->accessibleName() != openText) {
    open_->setToolTip(PlainLabel::toolTip(openText));
    open_->setAccessibleName(openText);
  }
}

void IRCRoomSection::setUnfolded(bool unfolded) {
  unfolded_ = unfolded;
  disclosure_->setArrowType(unfolded ? Qt::DownArrow : Qt::RightArrow);
  members_->setVisible(unfolded);
  // The rows are dropped, not just hidden: unfolding again shows none until setMembers() is
  // called, while a repeated call with true leaves the present rows alone.
  if (!unfolded)
    members_->setMembers({});
}

void IRCRoomSection::setMembers(const QList<IRCMember> &members) {
  members_->setMembers(members);
}
