/*
 * Builds a scrolling pane of selectable cards, one for each style from allStatusIconStyles(), and
 * ties the choice to a string preference. The constructor lays the cards out in a grid, and card()
 * records each card and its checkmark at the same index of cards_ and checks_. A click writes the
 * style's id to Preferences; the valueChanged signal then leads to refresh(), which compares the
 * stored id with each card's styleId property. The marks therefore follow the stored value and not
 * the click itself, and the cards must exist before the first refresh().
 */
#include "preferences/StatusIconSettingsView.h"

#include "core/ContactStatusIcon.h"
#include "platform/Preferences.h"
#include "preferences/CardButton.h"
#include "preferences/PreferencesLook.h"
#include "preferences/SymbolTile.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int statusIconsPadding = 22;
constexpr int statusIconsSpacing = 6;
constexpr int statusIconsGridGap = 18;
constexpr int statusIconsRowSpacing = 12;
constexpr int statusIconsColumns = 2;
constexpr int statusIconsCardPadding = 14;
constexpr int statusIconsCardSpacing = 14;
constexpr int statusIconsPreviewSpacing = 8;
constexpr int statusIconsTextSpacing = 2;
constexpr qreal statusIconsCardRadius = 13;
constexpr qreal statusIconsCardTint = 0.04;
constexpr qreal statusIconsCardOutline = 0.08;
constexpr int statusIconsCheckSide = 20;

// The circle of the window's background colour behind one state's picture.
class StatusPreviewDisc : public QWidget {
public:
  StatusPreviewDisc() {
    setFixedSize(StatusIconSettingsView::previewSide, StatusIconSettingsView::previewSide);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The palette is read at each paint, so the disc follows a change of the window colour.
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawEllipse(QRectF(rect()));
  }
};

} // namespace

StatusIconSettingsView::StatusIconSettingsView(Preferences &preferences, QString resourcesRoot,
                                               QWidget *parent)
    : QScrollArea(parent), preferences_(preferences), resourcesRoot_(std::move(resourcesRoot)) {
  setObjectName(QStringLiteral("statusIconsPane"));
  QVBoxLayout *column =
      PreferencesLook::scrollingColumn(this, statusIconsPadding, statusIconsSpacing);
  column->addLayout(PreferencesLook::paneHeader(
      tr("Contact Status Icons"),
      tr("Choose the artwork used to show whether a contact is online or offline."),
      statusIconsSpacing));
  column->addSpacing(statusIconsGridGap);
  auto *grid = new QGridLayout;
  grid->setVerticalSpacing(statusIconsRowSpacing);
  const QList<StatusIconStyle> styles = allStatusIconStyles();
  // Cards fill the grid row by row: with two columns, i = 3 lands in row 1, column 1.
  for (qsizetype i = 0; i < styles.size(); ++i)
    grid->addWidget(card(styles[i]), int(i / statusIconsColumns), int(i % statusIconsColumns));
  for (int c = 0; c < statusIconsColumns; ++c)
    grid->setColumnStretch(c, 1);
  // The cards were made without a parent; they get one when their grid joins the column.
  column->addLayout(grid);
  column->addStretch();

  connect(&preferences_, &Preferences::valueChanged, this, [this](const QString &key) {
    if (key == QLatin1String(preferenceKey))
      refresh();
  });
  refresh();
}

QWidget *StatusIconSettingsView::statusPreview(StatusIconStyle style, bool online) {
  auto *disc = new StatusPreviewDisc;
  disc->setObjectName(online ? QStringLiteral("onlinePreview") : QStringLiteral("offlinePreview"));
  auto *centre = new QHBoxLayout(disc);
  centre->setContentsMargins(0, 0, 0, 0);
  centre->addWidget(new ContactStatusIcon(online, style, nullptr, resourcesRoot_), 0,
                    Qt::AlignCenter);
  return disc;
}

QWidget *StatusIconSettingsView::card(StatusIconStyle style) {
  auto *card = new CardButton(statusIconsCardRadius, CardButton::tint(statusIconsCardTint),
                              CardButton::highlightOutline(statusIconsCardOutline));
  const QString id = statusIconStyleId(style);
  card->setObjectName(QStringLiteral("statusIconCard-") + id);
  card->setAccessibleName(statusIconStyleName(style));
  // refresh() identifies the card by this property, so it must hold the same id that the click
  // handler stores.
  card->setProperty("styleId", id);
  auto *row = new QHBoxLayout(card);
  row->setContentsMargins(statusIconsCardPadding, statusIconsCardPadding, statusIconsCardPadding,
                          statusIconsCardPadding);
  row->setSpacing(statusIconsCardSpacing);
  auto *previews = new QHBoxLayout;
  previews->setSpacing(statusIconsPreviewSpacing);
  previews->addWidget(statusPreview(style, true));
  previews->addWidget(statusPreview(style, false));
  row->addLayout(previews);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(statusIconsTextSpacing);
  texts->addWidget(PreferencesLook::plainLabel(statusIconStyleName(style),
                                               PreferencesLook::TextStyle::body, QFont::DemiBold,
                                               QStringLiteral("nameLabel")));
  texts->addWidget(PreferencesLook::secondary(PreferencesLook::plainLabel(
      tr("Online \u00B7 Offline"), PreferencesLook::TextStyle::caption)));
  // The stretch gives spare width to the texts, which keeps the check at the card's trailing edge.
  row->addLayout(texts, 1);
  SymbolTile *check = SymbolTile::checkmark(statusIconsCheckSide);
  row->addWidget(check);
  // The handler captures the id by value, since the local id is gone when a click arrives. It
  // leaves the marks alone: they change when valueChanged reports the write.
  connect(card, &CardButton::clicked, this,
          [this, id] { preferences_.setString(QLatin1String(preferenceKey), id); });
  // Both lists must grow together, because refresh() uses one index for a card and its check.
  cards_.append(card);
  checks_.append(check);
  return card;
}

void StatusIconSettingsView::refresh() {
  // defaultStyle is the fallback handed to the lookup, so without a stored value the card with the
  // id "aqua-tabs" is the one to be marked.
  const QString stored =
      preferences_.stringValue(QLatin1String(preferenceKey), QLatin1String(defaultStyle));
  for (qsizetype i = 0; i < cards_.size(); ++i) {
    const bool selected = cards_[i]->property("styleId").toString() == stored;
    cards_[i]->setHighlighted(selected);
    checks_[i]->setVisible(selected);
  }
}
