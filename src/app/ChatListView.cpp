/*
 * Builds the chat column (search box, new-chat button, status row, painted rows) and turns clicks,
 * key steps and typing into calls on the view model. Neither the selection nor the search text is
 * stored here: both are written to the view model, and the rows are read back through the list
 * model. The status row is worked out anew when a signal that bears on it arrives. Around a model
 * reset the scroll position is noted first and put back after the new layout.
 */
#include "app/ChatListView.h"

#include "app/ChatActionMenu.h"
#include "app/ChatDeletion.h"
#include "app/ChatListModel.h"
#include "app/ChatRowDelegate.h"
#include "app/ChatRowsView.h"
#include "app/JabberAddContactSheet.h"
#include "conversation/LineEditEmoji.h"
#include "core/ChatViewModel.h"
#include "core/MenuButton.h"
#include "core/PaletteSymbol.h"
#include "core/RoundedPlate.h"
#include "core/SymbolIcon.h"
#include "core/SystemColors.h"
#include "platform/Preferences.h"
#include "telegram/CredentialStore.h"
#include "telegram/TelegramChatList.h"
#include "telegram/TelegramSession.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int columnSpacing = 10;
// Shared by the header's sides, the inside of the search box and the sides of the status row, so a
// change moves all three.
constexpr int headerSide = 12;
constexpr int headerTop = 16;
constexpr int searchHeight = 40;
constexpr int searchSpacing = 9;
constexpr qreal plateRadius = 13;
constexpr qreal plateOpacity = 0.055;
constexpr int newChatSymbolSize = 17;
constexpr int searchSymbolSide = 16;
constexpr int listSide = 8;
constexpr int listBottom = 12;
constexpr int statusSpacing = 5;

QLabel *symbolLabel(const QString &symbol, int side, const QColor &color, QWidget *parent) {
  auto *label = new QLabel(parent);
  label->setPixmap(SymbolIcon::icon(symbol, side, color).pixmap(side, side));
  label->setFixedSize(side, side);
  return label;
}

} // namespace

// Members are initialised in the order the class declares them, so viewModel_ is bound before the
// model is made from it.
ChatListView::ChatListView(Parts parts, QWidget *parent)
    : QWidget(parent), viewModel_(parts.viewModel), telegram_(parts.telegram),
      jabber_(parts.jabber), credentialStore_(parts.credentialStore),
      preferences_(parts.preferences), deletion_(parts.deletion),
      openNewConversation_(std::move(parts.openNewConversation)),
      model_(new ChatListModel(viewModel_, this)),
      delegate_(new ChatRowDelegate(parts.emoticons, this)), list_(new ChatRowsView(this)) {
  setObjectName(QStringLiteral("chatList"));
  setAccessibleName(QStringLiteral("Chats"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(columnSpacing);
  column->addWidget(buildHeader());
  // Makes the labels and buttons that updateStatusRow writes to, so it has to come before that
  // first call.
  column->addWidget(buildStatusRow());

  list_->setObjectName(QStringLiteral("chatRows"));
  list_->setAccessibleName(QStringLiteral("Chats"));
  list_->setModel(model_);
  // A view does not own its delegate; this one lives as a child of the widget.
  list_->setItemDelegate(delegate_);
  list_->setFrameShape(QFrame::NoFrame);
  // The selected chat is the view model's, painted through the model's selected role; a selection
  // kept by the view could disagree with it.
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  // Tab reaches the list, whose Up and Down keys step through the chats; a click selects a chat
  // and leaves the keyboard to that chat's composer (chatClicked).
  list_->setFocusPolicy(Qt::TabFocus);
  // With this mode the scroll bar counts pixels, which scrollAnchor and restoreScroll rely on when
  // they add row offsets to its value.
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->setMouseTracking(false);
  list_->viewport()->setAutoFillBackground(false);
  auto *listBox = new QVBoxLayout();
  listBox->setContentsMargins(listSide, 0, listSide, listBottom);
  listBox->addWidget(list_);
  column->addLayout(listBox, 1);
  // The list is made before the header, which would put it ahead of the search field in the
  // window's Tab order: one Tab from the search field reaches the list, where a user looks for it.
  QWidget::setTabOrder(search_, list_);

  // The header row has no chat, so a click on it does nothing. The selection is set before the
  // signal, so that a listener to chatClicked already finds the new chat selected.
  connect(list_, &QListView::clicked, this, [this](const QModelIndex &index) {
    if (const Chat *chat = model_->chatAt(index.row())) {
      viewModel_.setSelectedChatID(chat->id);
      emit chatClicked();
    }
  });
  connect(static_cast<ChatRowsView *>(list_), &ChatRowsView::stepRequested, this,
          &ChatListView::selectNeighbour);
  connect(list_, &QListView::customContextMenuRequested, this, &ChatListView::openMenu);
  // A new order keeps the list where the user had scrolled it, and a selected chat that was in
  // view where it was on screen: chats that load later and sort in above it do not push it out
  // of sight.
  auto anchor = std::make_shared<ScrollAnchor>();
  // Taken while the old rows are still laid out; after the reset their positions are gone. Both
  // lambdas share the one anchor, which lives as long as the connections.
  connect(model_, &QAbstractItemModel::modelAboutToBeReset, this,
          [this, anchor] { *anchor = scrollAnchor(); });
  // After a reset the view puts off its layout. Doing it at once gives the new rows their places
  // and the scroll bar its new range, both of which restoreScroll needs.
  connect(model_, &QAbstractItemModel::modelReset, this, [this, anchor] {
    list_->doItemsLayout();
    restoreScroll(*anchor);
  });

  for (const auto signal : {&TelegramSession::errorMessageChanged, &TelegramSession::stepChanged})
    connect(&telegram_, signal, this, &ChatListView::updateStatusRow);
  for (const auto signal :
       {&CredentialStore::requiresSetupChanged, &CredentialStore::isLoadingChanged})
    connect(&credentialStore_, signal, this, &ChatListView::updateStatusRow);
  // These are the two preferences updateStatusRow reads; another one read there has to be added
  // here.
  connect(&preferences_, &Preferences::changed, this, [this](const QString &key) {
    if (key == QLatin1String(PreferenceKeys::telegramEnabled) ||
        key == QLatin1String(PreferenceKeys::initialProtocolChoice))
      updateStatusRow();
  });
  // Without this first call every part of the row would show until some signal came.
  updateStatusRow();
}

ChatListView::~ChatListView() = default;

QWidget *ChatListView::buildHeader() {
  auto *header = new QWidget(this);
  auto *row = new QHBoxLayout(header);
  row->setContentsMargins(headerSide, headerTop, headerSide, 0);
  row->setSpacing(columnSpacing);

  auto *searchBox = new RoundedPlate(plateRadius, RoundedPlate::tint(plateOpacity), header);
  searchBox->setObjectName(QStringLiteral("chatSearchBox"));
  searchBox->setFixedHeight(searchHeight);
  auto *searchRow = new QHBoxLayout(searchBox);
  searchRow->setContentsMargins(headerSide, 0, headerSide, 0);
  searchRow->setSpacing(searchSpacing);
  auto *glass = new SymbolView(QStringLiteral("magnifyingglass"), searchSymbolSide,
                               QPalette::PlaceholderText, searchBox);
  glass->setObjectName(QStringLiteral("chatSearchSymbol"));
  searchRow->addWidget(glass);
  search_ = new QLineEdit(searchBox);
  search_->setObjectName(QStringLiteral("chatSearchField"));
  search_->setAccessibleName(QStringLiteral("Search"));
  search_->setPlaceholderText(QStringLiteral("Search"));
  search_->setFrame(false);
  search_->setAttribute(Qt::WA_MacShowFocusRect, false);
  search_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  search_->setText(viewModel_.searchText());
  LineEditEmoji::install(search_);
  searchRow->addWidget(search_, 1);
  // textEdited comes only from the user's editing, not from setText, so a text put in by the view
  // model is not sent back to it.
  connect(search_, &QLineEdit::textEdited, &viewModel_, &ChatViewModel::setSearchText);
  // Setting the text moves the cursor to the end, so an equal text is left alone: typing inside a
  // word would otherwise throw the cursor out of it at each key.
  connect(&viewModel_, &ChatViewModel::searchTextChanged, this, [this] {
    if (search_->text() != viewModel_.searchText())
      search_->setText(viewModel_.searchText());
  });
  row->addWidget(searchBox, 1);

  auto *newChatPlate = new RoundedPlate(plateRadius, RoundedPlate::tint(plateOpacity), header);
  newChatPlate->setFixedSize(searchHeight, searchHeight);
  auto *plateLayout = new QHBoxLayout(newChatPlate);
  plateLayout->setContentsMargins(0, 0, 0, 0);
  auto *newChat = new MenuButton(newChatPlate);
  newChat_ = newChat;
  newChat_->setObjectName(QStringLiteral("newChatMenu"));
  newChat_->setAccessibleName(QStringLiteral("New Chat"));
  newChat_->setToolTip(QStringLiteral("New Chat"));
  newChat_->setAutoRaise(true);
  newChat_->setIcon(PaletteSymbol::icon(QStringLiteral("square.and.pencil"), newChatSymbolSize,
                                        QPalette::WindowText));
  newChat_->setIconSize(QSize(newChatSymbolSize + 3, newChatSymbolSize + 3));
  newChat_->setFixedSize(searchHeight, searchHeight);
  auto *menu = new QMenu(newChat_);
  menu->setObjectName(QStringLiteral("newChatItems"));
  QAction *telegramChat = menu->addAction(QStringLiteral("New Telegram Chat…"));
  telegramChat->setObjectName(QStringLiteral("newTelegramChatAction"));
  connect(telegramChat, &QAction::triggered, this, [this] {
    if (openNewConversation_)
      openNewConversation_();
  });
  QAction *jabberContact = menu->addAction(QStringLiteral("Add Jabber Contact…"));
  jabberContact->setObjectName(QStringLiteral("addJabberContactAction"));
  connect(jabberContact, &QAction::triggered, this, &ChatListView::openJabberContactSheet);
  newChat->setMenu(menu);
  plateLayout->addWidget(newChat_);
  row->addWidget(newChatPlate);
  return header;
}

QWidget *ChatListView::buildStatusRow() {
  statusRow_ = new QWidget(this);
  statusRow_->setObjectName(QStringLiteral("telegramStatusRow"));
  auto *column = new QVBoxLayout(statusRow_);
  column->setContentsMargins(headerSide, 0, headerSide, 0);
  column->setSpacing(statusSpacing);
  auto *line = new QHBoxLayout();
  statusSymbol_ =
      symbolLabel(QStringLiteral("exclamationmark.triangle"), 14, SystemColors::orange, statusRow_);
  statusSymbol_->setObjectName(QStringLiteral("telegramStatusSymbol"));
  line->addWidget(statusSymbol_, 0, Qt::AlignTop);
  statusText_ = new QLabel(statusRow_);
  statusText_->setObjectName(QStringLiteral("telegramStatusText"));
  // An error text that holds tags is shown as it is, not read as markup.
  statusText_->setTextFormat(Qt::PlainText);
  statusText_->setWordWrap(true);
  QFont caption = statusText_->font();
  caption.setPixelSize(12);
  statusText_->setFont(caption);
  line->addWidget(statusText_, 1);
  enableTelegram_ = new QPushButton(QStringLiteral("Enable Telegram"), statusRow_);
  enableTelegram_->setObjectName(QStringLiteral("enableTelegramButton"));
  connect(enableTelegram_, &QPushButton::clicked, this,
          [this] { preferences_.setBool(QLatin1String(PreferenceKeys::telegramEnabled), true); });
  line->addWidget(enableTelegram_);
  column->addLayout(line);
  reloadTelegram_ = new QPushButton(QStringLiteral("Reload Telegram Chats"), statusRow_);
  reloadTelegram_->setObjectName(QStringLiteral("reloadTelegramButton"));
  connect(reloadTelegram_, &QPushButton::clicked, this,
          [this] { telegram_.chatList().refreshChatLists(); });
  column->addWidget(reloadTelegram_, 0, Qt::AlignLeft);
  return statusRow_;
}

// The first case that holds decides the row: with Telegram enabled, setup missing and an error
// present, only the missing setup is told. When none holds, the text stays empty and the row is
// hidden.
void ChatListView::updateStatusRow() {
  const bool enabled =
      preferences_.boolValue(QLatin1String(PreferenceKeys::telegramEnabled), false);
  const QString choice =
      preferences_.stringValue(QLatin1String(PreferenceKeys::initialProtocolChoice));
  QString text;
  bool cannotStart = false;
  bool warning = true;
  bool offerEnable = false;
  bool offerReload = false;
  // Nothing is known to be missing until the keyring has answered.
  if (enabled && credentialStore_.requiresSetup() && !credentialStore_.isLoading()) {
    text = QString::fromLatin1(cannotStartText);
    cannotStart = true;
  } else if (!enabled && choice == QLatin1String("telegram")) {
    text = QString::fromLatin1(turnedOffText);
    warning = false;
    offerEnable = true;
  } else if (enabled && telegram_.errorMessage()) {
    text = QString::fromLatin1(errorPrefix) + *telegram_.errorMessage();
    // An error before the session is ready is shown without the reload button.
    offerReload = telegram_.isReady();
  }
  QPalette palette = statusText_->palette();
  palette.setColor(QPalette::WindowText, warning
                                             ? SystemColors::orange
                                             : this->palette().color(QPalette::PlaceholderText));
  statusText_->setPalette(palette);
  statusText_->setText(text);
  statusSymbol_->setVisible(cannotStart);
  enableTelegram_->setVisible(offerEnable);
  reloadTelegram_->setVisible(offerReload);
  // A hidden row takes no room in the column.
  statusRow_->setVisible(!text.isEmpty());
}

void ChatListView::openMenu(const QPoint &viewportPosition) {
  const QModelIndex index = list_->indexAt(viewportPosition);
  // Off the rows the index is invalid and its row is -1, which gives no chat and so no menu.
  const Chat *chat = model_->chatAt(index.row());
  if (!chat)
    return;
  // popup returns at once, so the menu outlives this call and deletes itself when closed; the
  // callback is handed its chat rather than keeping the pointer found here.
  auto *menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("chatRowMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  ChatActionMenu::populate(*menu, ChatActionMenu::items(*chat, telegram_.deletingChatIDs(),
                                                        viewModel_, [this](const Chat &chosen) {
                                                          deletion_.confirm(chosen, this);
                                                        }));
  menu->popup(list_->viewport()->mapToGlobal(viewportPosition));
}

void ChatListView::selectNeighbour(int step) {
  // By the rows as shown.
  const int rows = model_->rowCount();
  const std::optional<QString> selected = viewModel_.selectedChatID();
  const int from = selected ? model_->rowOf(*selected) : -1;
  // With chats in rows 0 and 1, the header in 2 and archived chats in 3 and 4, a step of 1 from
  // row 1 lands on 2 and moves on to 3. With no selected row the search starts at 0 and goes down,
  // which finds row 1 when the header is first.
  int row = from < 0 ? 0 : from + step;
  // The header is never selected: the step goes on past it.
  while (row >= 0 && row < rows && !model_->chatAt(row))
    row += from < 0 ? 1 : step;
  // Past either end there is no chat, so the selection stays as it was.
  const Chat *chat = row >= 0 && row < rows ? model_->chatAt(row) : nullptr;
  if (!chat)
    return;
  viewModel_.setSelectedChatID(chat->id);
  list_->scrollTo(model_->index(row));
}

void ChatListView::openJabberContactSheet() {
  JabberAddContactSheet::open(jabber_, this);
}

ChatListView::ScrollAnchor ChatListView::scrollAnchor() const {
  ScrollAnchor anchor{list_->verticalScrollBar()->value(), std::nullopt, 0};
  const std::optional<QString> selected = viewModel_.selectedChatID();
  const int row = selected ? model_->rowOf(*selected) : -1;
  if (row < 0)
    return anchor;
  const QRect shown = list_->visualRect(model_->index(row));
  // A row partly in view counts; its top may then be negative and is restored as such.
  if (shown.intersects(list_->viewport()->rect())) {
    anchor.chatID = selected;
    anchor.top = shown.top();
  }
  return anchor;
}

void ChatListView::restoreScroll(const ScrollAnchor &anchor) {
  QScrollBar *bar = list_->verticalScrollBar();
  // Comes first because visualRect depends on the scroll position. The bar keeps the value within
  // its range, which is why value() is read back below. Say 300 was scrolled with the chat at 120,
  // and 50 pixels of rows came in above: the chat now shows at 170, and the bar goes to 300 + 170
  // - 120 = 350.
  bar->setValue(anchor.scrolled);
  const int row = anchor.chatID ? model_->rowOf(*anchor.chatID) : -1;
  if (row >= 0)
    bar->setValue(bar->value() + list_->visualRect(model_->index(row)).top() - anchor.top);
}
