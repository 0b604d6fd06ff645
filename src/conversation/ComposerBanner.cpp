/*
 * Builds the banner's widgets once and afterwards only refills them from the view model. Both of
 * the view model's change signals lead to refresh(), which reads the edit and the reply afresh and
 * decides what to show. The close button changes nothing here: it asks the view model to cancel,
 * and the banner follows when the signals come back.
 */
#include "conversation/ComposerBanner.h"

#include "conversation/ConversationViewSupport.h"

#include "conversation/EmojiLineLabel.h"
#include "core/ChatViewModel.h"
#include "core/PaletteSymbol.h"
#include "core/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int bannerItemSpacing = 9;
constexpr int bannerSideMargin = 22;
constexpr int bannerVerticalMargin = 7;
constexpr int bannerLineSpacing = 1;
constexpr int bannerSymbolSide = 16;
const QColor bannerBlue(0x0A, 0x84, 0xFF);

} // namespace

ComposerBanner::ComposerBanner(ChatViewModel &viewModel, QWidget *parent)
    : QWidget(parent), viewModel_(viewModel) {
  setObjectName(QStringLiteral("composerBanner"));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(bannerSideMargin, bannerVerticalMargin, bannerSideMargin,
                          bannerVerticalMargin);
  row->setSpacing(bannerItemSpacing);

  icon_ = new QLabel(this);
  icon_->setObjectName(QStringLiteral("bannerSymbol"));
  row->addWidget(icon_, 0, Qt::AlignVCenter);

  auto *lines = new QVBoxLayout;
  lines->setSpacing(bannerLineSpacing);
  heading_ = new QLabel(this);
  heading_->setObjectName(QStringLiteral("bannerHeading"));
  // A sender's name with markup characters in it shows as typed.
  heading_->setTextFormat(Qt::PlainText);
  const QFont caption = ConversationViewSupport::captionFont(heading_->font());
  QFont boldCaption = caption;
  boldCaption.setBold(true);
  heading_->setFont(boldCaption);
  QPalette blue = heading_->palette();
  blue.setColor(QPalette::WindowText, bannerBlue);
  heading_->setPalette(blue);
  // The message's own text: its emoji in colour, as the transcript shows them.
  quote_ = new EmojiLineLabel(this);
  quote_->setObjectName(QStringLiteral("bannerQuote"));
  quote_->setFont(caption);
  quote_->setWordWrap(false);
  // Ignored width: a long quote is cut at the row's edge and does not widen the composer.
  quote_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  lines->addWidget(heading_);
  lines->addWidget(quote_);
  row->addLayout(lines, 1);

  auto *close = new QToolButton(this);
  close->setObjectName(QStringLiteral("bannerCloseButton"));
  close->setAutoRaise(true);
  close->setAccessibleName(tr("Cancel"));
  close->setIcon(
      PaletteSymbol::icon(QStringLiteral("xmark"), bannerSymbolSide, QPalette::WindowText));
  if (close->icon().isNull())
    close->setText(QStringLiteral("\u2715"));
  connect(close, &QToolButton::clicked, &viewModel_, &ChatViewModel::cancelMessageAction);
  row->addWidget(close, 0, Qt::AlignVCenter);

  // Each signal runs the same full refresh, because what is shown depends on both values; their
  // order does not matter.
  connect(&viewModel_, &ChatViewModel::replyToMessageChanged, this, &ComposerBanner::refresh);
  connect(&viewModel_, &ChatViewModel::editingMessageChanged, this, &ComposerBanner::refresh);
  // Sets the starting state, and needs the labels made above.
  refresh();
}

void ComposerBanner::refresh() {
  const std::optional<Message> &editing = viewModel_.editingMessage();
  const std::optional<Message> &reply = viewModel_.replyToMessage();
  // Both sides are references of one type, so this picks one without copying the message.
  const std::optional<Message> &shown = editing ? editing : reply;
  setVisible(shown.has_value());
  if (!shown) {
    // The labels keep their old content while hidden; the next message shown overwrites it.
    symbol_.clear();
    return;
  }
  symbol_ = QString::fromLatin1(editing ? editSymbol : replySymbol);
  // With no edit, the shown message is the reply, so reply holds a value here.
  heading_->setText(editing ? tr("Editing message") : tr("Replying to ") + reply->sender.name);
  // One line: the first line of the message.
  quote_->setText(shown->text.section(QLatin1Char('\n'), 0, 0));
  const QIcon icon = SymbolIcon::icon(symbol_, bannerSymbolSide, bannerBlue);
  // An empty pixmap clears the symbol of the message shown before.
  icon_->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(bannerSymbolSide, bannerSymbolSide));
}
