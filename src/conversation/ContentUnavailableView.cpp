/*
 * Lays out a centred column of symbol, title and optional description, either directly on the
 * widget or on a plate inside it. The constructor builds the labels once; later only the
 * description and the colours change. The symbol is a pixmap with its colour painted in, so
 * updateAppearance() draws it again after each palette change.
 */
#include "conversation/ContentUnavailableView.h"

#include "conversation/ConversationViewSupport.h"
#include "core/PlainLabel.h"
#include "core/RoundedPlate.h"
#include "core/SymbolIcon.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int unavailableTitleSize = 20;
constexpr int unavailableSpacing = 8;
constexpr qreal plateRadius = 14;
constexpr int platePadding = 20;
constexpr int plateMaximumWidth = 420;
} // namespace

using namespace ConversationViewSupport;

ContentUnavailableView::ContentUnavailableView(const QString &title, const QString &symbol,
                                               Backing backing, QWidget *parent)
    : QWidget(parent), symbol_(symbol) {
  QVBoxLayout *column = nullptr;
  if (backing == Backing::plate) {
    // The plate gets a function instead of a fixed colour, so the colour can be read from the
    // palette of the widget being shown.
    auto *plate = new RoundedPlate(
        plateRadius, [](const QWidget *shown) { return shown->palette().color(QPalette::Window); },
        this);
    plate->setObjectName(QStringLiteral("unavailablePlate"));
    plate->setMaximumWidth(plateMaximumWidth);
    // Maximum makes the size hint the upper limit, so the plate wraps its content instead of
    // filling the pane. At the full width of 420, the padding leaves 420 - 40 = 380 pixels for
    // text.
    plate->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    auto *centred = new QGridLayout(this);
    centred->addWidget(plate, 0, 0, Qt::AlignCenter);
    column = new QVBoxLayout(plate);
    column->setContentsMargins(platePadding, platePadding, platePadding, platePadding);
  } else {
    column = new QVBoxLayout(this);
  }
  column->setSpacing(unavailableSpacing);
  // This stretch and the one at the end share the spare height, which keeps the labels centred
  // vertically.
  column->addStretch();
  symbolLabel_ = PlainLabel::named(QStringLiteral("unavailableSymbol"));
  symbolLabel_->setAlignment(Qt::AlignCenter);
  column->addWidget(symbolLabel_);
  titleLabel_ =
      PlainLabel::named(QStringLiteral("unavailableTitle"), unavailableTitleSize, QFont::Bold);
  titleLabel_->setAlignment(Qt::AlignCenter);
  titleLabel_->setText(title);
  column->addWidget(titleLabel_);
  descriptionLabel_ = PlainLabel::named(QStringLiteral("unavailableDescription"));
  descriptionLabel_->setAlignment(Qt::AlignCenter);
  descriptionLabel_->setWordWrap(true);
  // Hidden until setDescription() brings text, so an empty line adds no height or spacing.
  descriptionLabel_->hide();
  column->addWidget(descriptionLabel_);
  column->addStretch();
  setAccessibleName(title);
  updateAppearance();
}

QString ContentUnavailableView::title() const {
  return titleLabel_->text();
}

QString ContentUnavailableView::description() const {
  return descriptionLabel_->text();
}

void ContentUnavailableView::setDescription(const QString &description) {
  descriptionLabel_->setText(description);
  descriptionLabel_->setVisible(!description.isEmpty());
}

void ContentUnavailableView::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange)
    updateAppearance();
}

void ContentUnavailableView::updateAppearance() {
  const QColor secondary = secondaryColour(this);
  // Needs symbolLabel_ and descriptionLabel_, so the constructor calls this only after creating
  // both.
  symbolLabel_->setPixmap(
      SymbolIcon::icon(symbol_, symbolSide, secondary).pixmap(symbolSide, symbolSide));
  PlainLabel::setTextColour(descriptionLabel_, secondary);
}
