/*
 * Lays out one installed style as a clickable card and keeps its caption, highlight and active
 * mark in step with the shared MessageViewSelection. Control goes one way: clicks, Apply, Delete
 * and the variant menu write to that selection, and none of them touches the row's own look. The
 * look changes only through refresh() or setMarks(), so one of these has to be called after the
 * selection has changed. The menu is built afresh for each opening, from the variants of the row's
 * own copy of the style.
 */
#include "preferences/InstalledStyleRow.h"

#include "core/MenuButton.h"
#include "core/PlainLabel.h"
#include "core/SymbolIcon.h"
#include "core/SystemColors.h"
#include "preferences/MessageViewSelection.h"
#include "preferences/PreferencesLook.h"
#include "preferences/StyleMarks.h"
#include "preferences/SymbolTile.h"
#include "transcript/AdiumMessageStyleManager.h"
#include "transcript/AdiumOutsideStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr qreal installedRowRadius = 14;
constexpr qreal installedRowFillOpacity = 0.04;
constexpr qreal installedRowOutlineOpacity = 0.07;
constexpr int installedRowHorizontalPadding = 18;
constexpr int installedRowVerticalPadding = 16;
constexpr int installedRowSpacing = 12;
constexpr int installedRowTextSpacing = 5;
constexpr int installedRowSymbolWidth = 34;
constexpr int installedRowSymbolSize = 22;
constexpr int installedRowButtonSymbolSize = 18;
// The symbol buttons' side: the symbol with room around it. Set as the buttons' size, as a
// style sheet's padding would fix their palette and keep their hover plate in the look they
// were made in.
constexpr int installedRowButtonSide = 35;
} // namespace

InstalledStyleRow::InstalledStyleRow(const AdiumMessageStyle &style,
                                     MessageViewSelection &messageViews, QWidget *parent)
    : CardButton(installedRowRadius, tint(installedRowFillOpacity),
                 highlightOutline(installedRowOutlineOpacity), parent),
      style_(style), selection_(messageViews) {
  setObjectName(QStringLiteral("installedStyleRow"));
  setAccessibleName(style.name);
  setMinimumHeight(minimumRowHeight);

  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(installedRowHorizontalPadding, installedRowVerticalPadding,
                          installedRowHorizontalPadding, installedRowVerticalPadding);
  row->setSpacing(installedRowSpacing);
  auto *symbol = new SymbolTile(installedRowSymbolWidth, 0, installedRowSymbolSize);
  symbol->setSymbol(QStringLiteral("shippingbox.fill"));
  symbol->setColours(SystemColors::blue, Qt::transparent);
  row->addWidget(symbol);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(installedRowTextSpacing);
  texts->addWidget(PreferencesLook::plainLabel(style.name, PreferencesLook::TextStyle::body,
                                               QFont::DemiBold, QStringLiteral("nameLabel")));
  caption_ = PreferencesLook::secondary(PreferencesLook::plainLabel(
      {}, PreferencesLook::TextStyle::caption, QFont::Normal, QStringLiteral("captionLabel")));
  texts->addWidget(caption_);
  // The stretch of 1 gives the texts the spare width and pushes the mark and the buttons to the
  // right edge.
  row->addLayout(texts, 1);
  active_ = new StyleMark(StyleMark::Kind::active);
  // Hidden explicitly, so that showing the row does not show the mark too; isActive() reads this
  // same flag.
  active_->setVisible(false);
  row->addWidget(active_);

  apply_ = new QPushButton(tr("Apply"));
  apply_->setObjectName(QStringLiteral("applyButton"));
  // Inside a dialog a push button is otherwise an auto-default one, and Return could apply the
  // style.
  apply_->setAutoDefault(false);
  row->addWidget(apply_);

  auto *options = new MenuButton;
  options_ = options;
  options_->setObjectName(QStringLiteral("optionsButton"));
  options_->setAccessibleName(tr("Options"));
  options_->setAutoRaise(true);
  options_->setIcon(SymbolIcon::icon(QStringLiteral("ellipsis.circle"),
                                     installedRowButtonSymbolSize, SystemColors::blue));
  options_->setFixedSize(installedRowButtonSide, installedRowButtonSide);
  options_->setToolTip(PlainLabel::toolTip(tr("Options for %1").arg(style.name)));
  menu_ = new QMenu(options_);
  menu_->setObjectName(QStringLiteral("optionsMenu"));
  options->setMenu(menu_);
  // Filling on aboutToShow makes the check mark follow a variant that was chosen after the row was
  // built.
  connect(menu_, &QMenu::aboutToShow, this, &InstalledStyleRow::fillMenu);
  row->addWidget(options_);

  delete_ = new QToolButton;
  delete_->setObjectName(QStringLiteral("deleteButton"));
  delete_->setAccessibleName(tr("Delete"));
  delete_->setAutoRaise(true);
  delete_->setIcon(
      SymbolIcon::icon(QStringLiteral("trash"), installedRowButtonSymbolSize, SystemColors::red));
  delete_->setFixedSize(installedRowButtonSide, installedRowButtonSide);
  delete_->setToolTip(PlainLabel::toolTip(tr("Delete %1").arg(style.name)));
  row->addWidget(delete_);

  connect(this, &CardButton::clicked, this, [this] { selection_.setInspected(selection()); });
  connect(apply_, &QPushButton::clicked, this, [this] {
    selection_.setInspected(selection());
    selection_.setSelected(selection());
  });
  connect(delete_, &QToolButton::clicked, this, [this] { selection_.setToDelete(style_); });
  refresh();
}

QString InstalledStyleRow::selection() const {
  return MessageViewSelection::selectionOf(style_);
}

void InstalledStyleRow::refresh() {
  // A style with no selected variant shows the prefix alone; with a variant named Dark the caption
  // reads "Quorvex MessageView · Dark".
  const std::optional<QString> variant = selection_.styles().selectedVariant(style_);
  caption_->setText(variant ? QLatin1String(captionPrefix) + QStringLiteral(" \u00B7 ") + *variant
                            : QLatin1String(captionPrefix));
  setMarks(selection_.inspected() == selection(), selection_.selected() == selection());
}

// The two marks are independent: a row may be inspected without being active. An active row
// disables Apply, and the tool tip then says why.
void InstalledStyleRow::setMarks(bool inspected, bool active) {
  setHighlighted(inspected);
  active_->setVisible(active);
  apply_->setEnabled(!active);
  apply_->setToolTip(PlainLabel::toolTip(active ? tr("%1 is active").arg(style_.name)
                                                : tr("Apply %1").arg(style_.name)));
}

bool InstalledStyleRow::isActive() const {
  // isHidden() looks at the mark's own flag; isVisible() would be false whenever the row or its
  // window is not on screen.
  return !active_->isHidden();
}

QMenu *InstalledStyleRow::optionsMenu() {
  fillMenu();
  return menu_;
}

void InstalledStyleRow::fillMenu() {
  // clear() deletes the actions the menu owns, so a pointer to an item from an earlier filling
  // must not be kept.
  menu_->clear();
  const QStringList variants = AdiumMessageStyleBundle::variants(style_);
  if (variants.isEmpty()) {
    QAction *none = menu_->addAction(tr("No variations"));
    none->setEnabled(false);
    return;
  }
  menu_->addSection(AdiumOutsideStyles::isEvenMoreJuice(style_.id) ? tr("Background")
                                                                   : tr("Variation"));
  // Without a chosen variant no item is checked, as an empty optional equals no string.
  const std::optional<QString> chosen = selection_.styles().selectedVariant(style_);
  for (const QString &variant : variants) {
    QAction *item = menu_->addAction(PreferencesLook::mnemonicSafe(variant));
    item->setObjectName(QStringLiteral("variant:") + variant);
    item->setCheckable(true);
    item->setChecked(chosen == variant);
    // The raw variant name is captured by value and stored, not the label made safe for the menu.
    // Choosing a variant also inspects the style, but setSelected() is left to the Apply button.
    connect(item, &QAction::triggered, this, [this, variant] {
      selection_.styles().setVariant(variant, style_);
      selection_.setInspected(selection());
    });
  }
}
