/*
 * Builds two small widgets wholly in their constructors, as nested Qt layouts whose child widgets
 * Qt's parent ownership frees. The search bar keeps its inner row, so that controls can still join
 * it after construction. The empty state keeps its two labels, whose text and look the owner can
 * change through the accessors.
 */
#include "core/ListColumnParts.h"

#include "core/PaletteSymbol.h"
#include "core/RoundedPlate.h"
#include "core/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

ListSearchBar::ListSearchBar(const QString &prompt, QWidget *parent) : QWidget(parent) {
  auto *outerLayout = new QHBoxLayout(this);
  outerLayout->setContentsMargins(outerPadding, topPadding, outerPadding, 0);

  auto *bar = new RoundedPlate(cornerRadius, RoundedPlate::tint(fillOpacity), this);
  bar->setFixedHeight(barHeight);
  row_ = new QHBoxLayout(bar);
  row_->setContentsMargins(innerPadding, 0, innerPadding, 0);
  row_->setSpacing(itemSpacing);

  auto *symbol = new SymbolView(QStringLiteral("magnifyingglass"), int(symbolSide),
                                QPalette::PlaceholderText, bar);
  symbol->setObjectName(QStringLiteral("listSearchSymbol"));
  row_->addWidget(symbol);

  field_ = new QLineEdit(bar);
  field_->setFrame(false);
  field_->setPlaceholderText(prompt);
  field_->setAccessibleName(prompt);
  // The field sits on the bar's own tint.
  QPalette fieldPalette = field_->palette();
  fieldPalette.setColor(QPalette::Base, Qt::transparent);
  field_->setPalette(fieldPalette);
  // The stretch gives the field the row's spare width; the symbol and later controls have none.
  row_->addWidget(field_, 1);

  outerLayout->addWidget(bar);
}

// Controls stand in the order of the calls, and the layout makes the bar their parent.
void ListSearchBar::addTrailing(QWidget *control) {
  row_->addWidget(control);
}

EmptyListState::EmptyListState(const QString &symbol, const QString &title, QWidget *parent)
    : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  // This stretch and the equal one at the end share the spare height, which keeps the group
  // centred vertically.
  layout->addStretch(1);

  const QColor secondary = palette().color(QPalette::PlaceholderText);
  auto *picture = new SymbolView(symbol, int(symbolSide), QPalette::PlaceholderText, this);
  layout->addWidget(picture, 0, Qt::AlignHCenter);

  title_ = new QLabel(title, this);
  title_->setTextFormat(Qt::PlainText);
  QFont titleFont = title_->font();
  // Relative to the label's own font: 10 points become 14.
  titleFont.setPointSizeF(titleFont.pointSizeF() + titleSizeDelta);
  titleFont.setWeight(QFont::Bold);
  title_->setFont(titleFont);
  title_->setAlignment(Qt::AlignCenter);
  layout->addWidget(title_);

  // Starts without text; the owner sets it through descriptionLabel().
  description_ = new QLabel(this);
  description_->setTextFormat(Qt::PlainText);
  QPalette descriptionPalette = description_->palette();
  descriptionPalette.setColor(QPalette::WindowText, secondary);
  description_->setPalette(descriptionPalette);
  description_->setAlignment(Qt::AlignCenter);
  description_->setWordWrap(true);
  layout->addWidget(description_);
  layout->addStretch(1);
}
