/*
 * Builds the picker's column of widgets and links it to the feed in both directions. The search
 * field and the source buttons set query_ and source_, and keyChanged restarts a single-shot timer
 * whose timeout asks the feed to load them. Answers come back through the feed's changed signal:
 * refresh rereads the error, the list and the loaded flag and picks one of three pages. Building
 * the picker loads nothing; its first show starts the timer.
 */
#include "conversation/StickerPickerView.h"

#include "conversation/StickerFeed.h"
#include "conversation/StickerGrid.h"
#include "core/SymbolIcon.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int pickerPadding = 14;
constexpr int pickerSpacing = 12;
constexpr int loadingMinimumHeight = 100;
constexpr int refreshSymbolSide = 16;
const QColor stickerErrorColor(0xD7, 0x2C, 0x2C);

// These are the page indexes of states_: the constructor must insert the pages in this order, as
// refresh selects them by number.
enum StickerState { loadingState, emptyState, gridState };

// Plain format keeps text such as an error message from being read as markup.
QLabel *stickerLabel(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

} // namespace

// The feed has to outlive the picker, which is why StickerMenuButton::setSession deletes a
// replaced feed only once the open picker is destroyed.
StickerPickerView::StickerPickerView(StickerFeed &feed, PictureLoader &pictures,
                                     std::function<void(const StickerChoice &)> choose,
                                     QWidget *parent)
    : QWidget(parent), feed_(feed), choose_(std::move(choose)) {
  setObjectName(QStringLiteral("stickerPicker"));
  setFixedSize(pickerWidth, pickerHeight);
  setAutoFillBackground(true);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(pickerPadding, pickerPadding, pickerPadding, pickerPadding);
  column->setSpacing(pickerSpacing);

  auto *header = new QHBoxLayout;
  QLabel *title = stickerLabel(tr("Stickers"), this);
  QFont headline = title->font();
  headline.setBold(true);
  title->setFont(headline);
  header->addWidget(title);
  header->addStretch();
  auto *refreshButton = new QToolButton(this);
  refreshButton->setObjectName(QStringLiteral("refreshStickersButton"));
  refreshButton->setAutoRaise(true);
  refreshButton->setToolTip(tr("Refresh stickers"));
  refreshButton->setAccessibleName(tr("Refresh stickers"));
  refreshButton->setIcon(SymbolIcon::icon(QStringLiteral("arrow.clockwise"), refreshSymbolSide,
                                          palette().color(QPalette::WindowText)));
  // Without an icon the button would be blank, so an arrow character stands in.
  if (refreshButton->icon().isNull())
    refreshButton->setText(QStringLiteral("\u21BB"));
  // Goes past the timer and the key comparison, so the same search can be loaded again at once.
  connect(refreshButton, &QToolButton::clicked, this, &StickerPickerView::loadNow);
  header->addWidget(refreshButton);
  column->addLayout(header);

  // The collection choice: four segments under one (unshown) title.
  auto *collection = new QWidget(this);
  collection->setObjectName(QStringLiteral("stickerCollection"));
  collection->setAccessibleName(tr("Sticker collection"));
  auto *segmentRow = new QHBoxLayout(collection);
  segmentRow->setContentsMargins(0, 0, 0, 0);
  segmentRow->setSpacing(0);
  segments_ = new QButtonGroup(this);
  int index = 0;
  for (const Source &entry : sources) {
    auto *segment = new QPushButton(tr(entry.label), collection);
    segment->setObjectName(QStringLiteral("stickerSource-%1").arg(QLatin1String(entry.value)));
    segment->setCheckable(true);
    segment->setChecked(source_ == QLatin1String(entry.value));
    // The id is the entry's index in sources, which the click handler below uses to find its
    // value.
    segments_->addButton(segment, index++);
    segmentRow->addWidget(segment);
  }
  segments_->setExclusive(true);
  // A click on the segment already checked arrives here too; keyChanged drops it because the key
  // is the same.
  connect(segments_, &QButtonGroup::idClicked, this, [this](int id) {
    source_ = QString::fromLatin1(sources[id].value);
    keyChanged();
  });
  column->addWidget(collection);

  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("stickerSearch"));
  search_->setPlaceholderText(tr("Search stickers by emoji or keyword"));
  search_->setAccessibleName(tr("Search stickers by emoji or keyword"));
  connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) {
    query_ = text;
    keyChanged();
  });
  column->addWidget(search_);

  error_ = stickerLabel({}, this);
  error_->setObjectName(QStringLiteral("stickerError"));
  QPalette errorPalette = error_->palette();
  errorPalette.setColor(QPalette::WindowText, stickerErrorColor);
  error_->setPalette(errorPalette);
  column->addWidget(error_);

  states_ = new QStackedWidget(this);
  auto *loading = new QWidget(states_);
  loading->setObjectName(QStringLiteral("stickersLoading"));
  loading->setMinimumHeight(loadingMinimumHeight);
  auto *loadingColumn = new QVBoxLayout(loading);
  auto *spinner = new QProgressBar(loading);
  // An equal minimum and maximum of zero make the bar a busy indicator with no percentage.
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  loadingColumn->addStretch();
  loadingColumn->addWidget(spinner);
  loadingColumn->addWidget(stickerLabel(tr(loadingText), loading), 0, Qt::AlignHCenter);
  loadingColumn->addStretch();
  states_->insertWidget(loadingState, loading);
  QLabel *empty = stickerLabel(tr(emptyText), states_);
  empty->setObjectName(QStringLiteral("stickersEmpty"));
  empty->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  empty->setForegroundRole(QPalette::PlaceholderText);
  states_->insertWidget(emptyState, empty);
  grid_ = new StickerGridView(pictures, states_);
  grid_->setObjectName(QStringLiteral("stickerGrid"));
  // The picker does not close itself. The callback from StickerMenuButton closes the popover,
  // which removes the picker with deleteLater, so it still exists when this handler returns.
  connect(grid_, &StickerGridView::chosen, this, [this](const StickerChoice &sticker) {
    if (choose_)
      choose_(sticker);
  });
  states_->insertWidget(gridState, grid_);
  column->addWidget(states_, 1);

  QLabel *hint = stickerLabel(tr(hintText), this);
  hint->setObjectName(QStringLiteral("stickerHint"));
  hint->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(hint);

  debounce_.setSingleShot(true);
  debounce_.setInterval(debounceMs);
  connect(&debounce_, &QTimer::timeout, this, &StickerPickerView::loadNow);
  connect(&feed_, &StickerFeed::changed, this, &StickerPickerView::refresh);
  // The feed signals only changes, so the values it already holds have to be read once here.
  refresh();
}

void StickerPickerView::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // The first load waits like any other; what the session still holds shows meanwhile.
  if (scheduledKey_.isNull()) {
    // Recording the key keeps a later show from scheduling another load, and lets keyChanged
    // ignore edits that leave it the same.
    scheduledKey_ = loadKey();
    debounce_.start();
  }
}

// Each new key restarts the wait, so typing three letters quickly gives one load, debounceMs after
// the last. The comparison is with the key last scheduled, whether or not its load has run yet.
void StickerPickerView::keyChanged() {
  const QString key = loadKey();
  if (key == scheduledKey_)
    return;
  scheduledKey_ = key;
  debounce_.start();
}

void StickerPickerView::loadNow() {
  // Reads the fields when the timer fires, so the load uses the latest text and source.
  feed_.load(query_, source_);
}

// Runs on any change of the feed and rereads all three values, so it need not know which one
// changed. The error has its own label above the pages and can show together with any of them.
void StickerPickerView::refresh() {
  const std::optional<QString> error = feed_.error();
  error_->setText(error.value_or(QString()));
  error_->setVisible(error.has_value());
  const QList<StickerChoice> stickers = feed_.stickers();
  grid_->gridModel().setStickers(stickers);
  // The loaded flag goes first: an empty list means no stickers only after a load has ended. Until
  // then the loading page shows, even if the list still has entries.
  if (!feed_.isLoaded())
    states_->setCurrentIndex(loadingState);
  else
    states_->setCurrentIndex(stickers.isEmpty() ? emptyState : gridState);
}
