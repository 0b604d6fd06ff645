/*
 * Lays out the search row and forwards what the user does in it as the bar's own signals. State
 * flows the other way through setText() and showCount(), which the pane calls on each refresh that
 * shows a chat. Colours are not settled for good at construction: updateAppearance() sets them
 * once the row is built and again on each palette change.
 */
#include "conversation/ConversationSearchBar.h"

#include "conversation/ConversationViewSupport.h"
#include "core/PlainLabel.h"
#include "core/SymbolIcon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

constexpr int searchBarSpacing = 10;
constexpr int searchBarButtonSide = 26;
constexpr int searchBarSymbolSize = 14;
// The thin material: the window's colour, slightly see-through.
constexpr qreal searchBarMaterialOpacity = 0.85;

constexpr auto searchBarSearchSymbol = "magnifyingglass";
constexpr auto searchBarPreviousSymbol = "chevron.up";
constexpr auto searchBarNextSymbol = "chevron.down";
constexpr auto searchBarCloseSymbol = "xmark";

} // namespace

using namespace ConversationViewSupport;

ConversationSearchBar::ConversationSearchBar(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("searchBar"));
  setFixedHeight(height);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(horizontalInset, 0, horizontalInset, 0);
  row->setSpacing(searchBarSpacing);

  symbolLabel_ = PlainLabel::named(QStringLiteral("searchSymbol"));
  row->addWidget(symbolLabel_);
  field_ = new QLineEdit;
  field_->setObjectName(QStringLiteral("searchField"));
  field_->setAccessibleName(tr("Search this conversation"));
  field_->setPlaceholderText(tr("Search this conversation"));
  field_->setFrame(false);
  // Lets the material painted by paintEvent() show through the field.
  field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  // Stretch 1 gives the field all the width the other items leave.
  row->addWidget(field_, 1);
  countLabel_ = PlainLabel::named(QStringLiteral("searchCount"), captionSize);
  // While the text fits this width, the field does not shift as the count goes from, say, "1 of 9"
  // to "10 of 12".
  countLabel_->setMinimumWidth(countMinimumWidth);
  countLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(countLabel_);
  previousButton_ =
      symbolButton(QLatin1String(searchBarPreviousSymbol), QStringLiteral("previousMatchButton"),
                   tr("Previous match"), searchBarButtonSide, searchBarSymbolSize);
  nextButton_ = symbolButton(QLatin1String(searchBarNextSymbol), QStringLiteral("nextMatchButton"),
                             tr("Next match"), searchBarButtonSide, searchBarSymbolSize);
  closeButton_ =
      symbolButton(QLatin1String(searchBarCloseSymbol), QStringLiteral("closeSearchButton"),
                   tr("Close search"), searchBarButtonSide, searchBarSymbolSize);
  for (QToolButton *button : {previousButton_, nextButton_, closeButton_})
    row->addWidget(button);

  // textEdited reports only the user's own edits, unlike textChanged, so a query written by
  // setText() does not come back as typed.
  connect(field_, &QLineEdit::textEdited, this, &ConversationSearchBar::textEdited);
  connect(field_, &QLineEdit::returnPressed, this, &ConversationSearchBar::submitted);
  connect(previousButton_, &QToolButton::clicked, this, &ConversationSearchBar::previousClicked);
  connect(nextButton_, &QToolButton::clicked, this, &ConversationSearchBar::nextClicked);
  connect(closeButton_, &QToolButton::clicked, this, &ConversationSearchBar::closeClicked);
  updateAppearance();
}

void ConversationSearchBar::setText(const QString &text) {
  // The pane also calls this after each keystroke; writing the same text again would move the
  // caret to the end and drop the undo history.
  if (field_->text() == text)
    return;
  const QSignalBlocker blocker(field_);
  field_->setText(text);
}

void ConversationSearchBar::showCount(const QString &text, bool hasMatches) {
  countLabel_->setText(text);
  // Stepping through zero matches would change nothing, so both buttons are off then.
  previousButton_->setEnabled(hasMatches);
  nextButton_->setEnabled(hasMatches);
}

void ConversationSearchBar::focusField() {
  field_->setFocus(Qt::OtherFocusReason);
}

void ConversationSearchBar::paintEvent(QPaintEvent *) {
  paintMaterial(*this, searchBarMaterialOpacity);
}

void ConversationSearchBar::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange)
    updateAppearance();
}

void ConversationSearchBar::updateAppearance() {
  const QColor secondary = secondaryColour(this);
  // The pixmap is a finished image with its colour drawn in, so a palette change needs a new one.
  symbolLabel_->setPixmap(
      SymbolIcon::icon(QLatin1String(searchBarSearchSymbol), searchBarSymbolSize, secondary)
          .pixmap(searchBarSymbolSize, searchBarSymbolSize));
  PlainLabel::setTextColour(countLabel_, secondary);
  refreshSymbol(previousButton_, QLatin1String(searchBarPreviousSymbol), searchBarSymbolSize);
  refreshSymbol(nextButton_, QLatin1String(searchBarNextSymbol), searchBarSymbolSize);
  refreshSymbol(closeButton_, QLatin1String(searchBarCloseSymbol), searchBarSymbolSize);
}
