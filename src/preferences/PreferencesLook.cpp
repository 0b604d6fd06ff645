/*
 * Makes the labels, cards, columns and alerts from which the panes are put together. The widgets
 * and layouts mostly come back without a parent, and the caller hands them over by adding them to
 * a layout of its own. Labels get size and weight in plainLabel() and may then pass through
 * secondary() for their colour. Both kinds of alert share one private builder and differ in their
 * buttons and in how the answer is reported.
 */
#include "preferences/PreferencesLook.h"

#include "core/PaletteSymbol.h"
#include "core/PlainLabel.h"
#include "core/RoundedPlate.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <array>

namespace {

struct PreferencesTextSize {
  PreferencesLook::TextStyle style;
  int pixels;
};

// The declared size must grow with the table; a style without an entry here falls back to 13 in
// pixelSize().
constexpr std::array<PreferencesTextSize, 7> preferencesTextSizes{{
    {PreferencesLook::TextStyle::title2, 22},
    {PreferencesLook::TextStyle::title3, 20},
    {PreferencesLook::TextStyle::headline, 13},
    {PreferencesLook::TextStyle::body, 13},
    {PreferencesLook::TextStyle::callout, 12},
    {PreferencesLook::TextStyle::caption, 11},
    {PreferencesLook::TextStyle::caption2, 10},
}};

} // namespace

namespace PreferencesLook {

int pixelSize(TextStyle style) {
  for (const PreferencesTextSize &size : preferencesTextSizes)
    if (size.style == style)
      return size.pixels;
  return 13;
}

// A headline asked for in normal weight, which is also the default, comes out semi-bold; any other
// weight is used as given.
QLabel *plainLabel(const QString &text, TextStyle style, QFont::Weight weight,
                   const QString &objectName) {
  QLabel *label = PlainLabel::make(
      text, pixelSize(style),
      style == TextStyle::headline && weight == QFont::Normal ? QFont::DemiBold : weight);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  if (!objectName.isEmpty())
    label->setObjectName(objectName);
  return label;
}

QLabel *secondary(QLabel *label) {
  // Sets a palette role, not a fixed colour, so the label follows later palette changes without
  // being set again.
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QColor primaryColour(const QWidget *widget, qreal opacity) {
  return withOpacity(widget->palette().color(QPalette::WindowText), opacity);
}

// Scales the opacity the colour already has: at 0.12 an opaque colour ends at 0.12 and a half
// transparent one at 0.06.
QColor withOpacity(QColor colour, qreal opacity) {
  colour.setAlphaF(colour.alphaF() * opacity);
  return colour;
}

QVBoxLayout *scrollingColumn(QScrollArea *pane, int padding, int spacing) {
  // Lets the content follow the width of the pane; wrapped labels depend on that, as there is no
  // horizontal scroll bar to reach wider content.
  pane->setWidgetResizable(true);
  pane->setFrameShape(QFrame::NoFrame);
  pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *content = new QWidget;
  content->setObjectName(pane->objectName() + QStringLiteral("Content"));
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(padding, padding, padding, padding);
  column->setSpacing(spacing);
  // The layout has to be on the content before this call, or the scroll area would not show it.
  // The pane owns the content from here on.
  pane->setWidget(content);
  return column;
}

QVBoxLayout *paneHeader(const QString &title, const QString &introduction, int spacing) {
  auto *header = new QVBoxLayout;
  header->setSpacing(spacing);
  header->addWidget(
      plainLabel(title, TextStyle::title2, QFont::Bold, QStringLiteral("titleLabel")));
  QLabel *intro =
      plainLabel(introduction, TextStyle::callout, QFont::Normal, QStringLiteral("introLabel"));
  intro->setWordWrap(true);
  header->addWidget(secondary(intro));
  return header;
}

// The card's name is built from the toggle's, so the toggle must be named first.
QWidget *toggleCard(QCheckBox *toggle, qreal radius, qreal tint, int padding) {
  auto *card = new RoundedPlate(radius, RoundedPlate::tint(tint));
  card->setObjectName(toggle->objectName() + QStringLiteral("Card"));
  auto *layout = new QHBoxLayout(card);
  layout->setContentsMargins(padding, padding, padding, padding);
  // Starts from the toggle's own font, so that only the weight changes.
  QFont medium = toggle->font();
  medium.setWeight(QFont::Medium);
  toggle->setFont(medium);
  // The fixed size keeps the clickable area to box and text; the stretch fills the rest of the
  // card.
  toggle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  layout->addWidget(toggle);
  layout->addStretch();
  return card;
}

QWidget *divider(Qt::Orientation orientation) {
  return new SeparatorLine(orientation);
}

namespace {
// Builds the box without buttons and without showing it. Plain format keeps a name such as
// "<b>x</b>" literal, and the box deletes itself on closing, so callers must not hold on to the
// pointer.
QMessageBox *preferencesAlertBox(QWidget *parent, const QString &title, const QString &text,
                                 const QString &objectName) {
  auto *alert = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
  alert->setObjectName(objectName);
  alert->setTextFormat(Qt::PlainText);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setWindowModality(Qt::WindowModal);
  return alert;
}
} // namespace

QMessageBox *openAlert(QWidget *parent, const QString &title, const QString &text,
                       const QString &objectName) {
  QMessageBox *alert = preferencesAlertBox(parent, title, text, objectName);
  alert->addButton(QMessageBox::Ok);
  alert->open();
  return alert;
}

QMessageBox *openConfirmation(QWidget *parent, const QString &title, const QString &text,
                              const QString &objectName, const QString &confirmText,
                              std::function<void(bool confirmed)> finished) {
  QMessageBox *alert = preferencesAlertBox(parent, title, text, objectName);
  alert->addButton(QMessageBox::Cancel);
  // The text may contain a name from outside, so its "&" must be doubled before it becomes a
  // button label.
  QPushButton *confirm = alert->addButton(mnemonicSafe(confirmText), QMessageBox::DestructiveRole);
  confirm->setObjectName(QStringLiteral("confirmDeleteButton"));
  // Compares the clicked button, because the result code of a box with a custom button does not
  // say plainly which one it was. Cancel and Escape both give false.
  QObject::connect(alert, &QMessageBox::finished, alert,
                   [alert, confirm, finished = std::move(finished)] {
                     finished(alert->clickedButton() == confirm);
                   });
  alert->open();
  return alert;
}

// Turns "R&B" into "R&&B", which a button shows as "R&B". Apply it once only: a second pass would
// show two signs.
QString mnemonicSafe(QString text) {
  return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace PreferencesLook
