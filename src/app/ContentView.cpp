/*
 * Lays out the main window's content: a toolbar and Jabber request banner above a side drawer, a
 * list column and the conversation. The list column follows sidebarSelection_ through
 * showLeftColumn(), and the conversation follows the message style through rebuildConversation();
 * each keeps its view while it still fits and otherwise deletes it and makes another. observe()
 * ties both to changes in the models and preferences. Requests left by installs are taken up by
 * the observers while the layout is visible, or by showEvent() when it comes on screen, and are
 * cleared once preferences have been asked for.
 */
#include "app/ContentView.h"

#include "app/ChangeObserver.h"
#include "app/ChatDeletion.h"
#include "app/ChatListView.h"
#include "app/IconSidebarView.h"
#include "core/PaletteSymbol.h"
#include "core/PlainLabel.h"
#include "core/SymbolIcon.h"
#include "core/SystemColors.h"
#include "irc/IRCConnectionManager.h"
#include "irc/IRCGroupListView.h"
#include "jabber/JabberRequestBanner.h"
#include "jabber/JabberRequestsView.h"
#include "jabber/JabberSession.h"
#include "platform/AppEvents.h"
#include "platform/Preferences.h"
#include "transcript/AdiumMessageStyleManager.h"
#include "transcript/EmoticonPackManager.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

constexpr int toolbarSymbolSide = 18;

// Fills a column when the seam that would make its real view holds no function.
QWidget *placeholder(const QString &text, const QString &objectName, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setObjectName(objectName);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  PlainLabel::setSecondary(label);
  return label;
}

} // namespace

ContentView::ContentView(Models models, Seams seams, QWidget *parent)
    : QWidget(parent), models_(models), seams_(std::move(seams)),
      observers_(new ChangeObserver(this)) {
  setObjectName(QStringLiteral("contentView"));
  // The height has no least of its own: the main window's least height holds the menu bar as well,
  // and what is left of it must hold the layout down to the composer's bottom.
  setMinimumWidth(minimumContentWidth);
  // Must exist before showLeftColumn() runs, which dereferences it for the contacts pane and the
  // chat list.
  deletion_ = new ChatDeletion(
      {models_.viewModel, models_.telegram, models_.jabber, models_.irc, models_.ircStore}, this,
      this);

  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(buildToolbar());
  auto *banner = new JabberRequestBanner(
      models_.jabber, [this] { showJabberRequests(); }, this);
  banner->setObjectName(QStringLiteral("jabberRequestBanner"));
  outer->addWidget(banner);

  auto *row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The drawer reads the selection through the first function and changes it through the second,
  // so its choices take the same path as any other and the list column follows.
  drawer_ = new IconSidebarView(
      {[this] { return sidebarSelection_; },
       [this](const QString &selection) { setSidebarSelection(selection); }},
      [this] { openPreferences(std::nullopt, true); },
      [this] { openPreferences(std::nullopt, false); }, models_.preferences, this);
  drawer_->setFixedWidth(drawerWidth);
  row->addWidget(drawer_);
  auto *divider = new SeparatorLine(Qt::Vertical, this);
  divider->setObjectName(QStringLiteral("sideDrawerDivider"));
  drawerDivider_ = divider;
  row->addWidget(divider);

  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setObjectName(QStringLiteral("mainSplitter"));
  // Otherwise dragging the handle far enough would collapse a column to nothing in spite of its
  // minimum width.
  splitter_->setChildrenCollapsible(false);
  leftHolder_ = new QWidget(splitter_);
  leftHolder_->setObjectName(QStringLiteral("leftColumn"));
  leftHolder_->setMinimumWidth(columnMinimumWidth);
  leftHolder_->setMaximumWidth(columnMaximumWidth);
  leftLayout_ = new QVBoxLayout(leftHolder_);
  leftLayout_->setContentsMargins(0, 0, 0, 0);
  conversationHolder_ = new QWidget(splitter_);
  conversationHolder_->setObjectName(QStringLiteral("conversationColumn"));
  conversationHolder_->setMinimumWidth(conversationMinimumWidth);
  conversationLayout_ = new QVBoxLayout(conversationHolder_);
  conversationLayout_->setContentsMargins(0, 0, 0, 0);
  splitter_->addWidget(leftHolder_);
  splitter_->addWidget(conversationHolder_);
  // With factors 0 and 1 a wider window gives the new room to the conversation, and the list
  // column keeps its width.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({columnPreferredWidth, conversationPreferredWidth});
  row->addWidget(splitter_, 1);
  outer->addLayout(row, 1);

  showLeftColumn();
  // The conversationRebuilt signal of this first build goes out inside the constructor, before the
  // creator can connect to it.
  rebuildConversation();
  observe();
  updateToolbar();
}

ContentView::~ContentView() = default;

MessageViewStyle ContentView::effectiveStyle(const QString &selection) {
  if (selection.startsWith(QLatin1String(MessageViewStyles::installedPrefix)))
    return MessageViewStyle::adiumMessageStyle;
  const std::optional<MessageViewStyle> named = MessageViewStyles::fromRawValue(selection);
  // A name that can be parsed but is not among the offered styles falls through to the default
  // too. Only the returned style is affected; the stored preference stays as it is.
  if (named && MessageViewStyles::allCases().contains(*named))
    return *named;
  return MessageViewStyle::nightShiftMoonstone;
}

QString ContentView::messageViewSelection() const {
  return models_.preferences.stringValue(QLatin1String(PreferenceKeys::messageViewStyle),
                                         QLatin1String(MessageViewStyles::defaultSelection));
}

// Names what the conversation is drawn with: selection "x" at variant revision 3 gives "x-3". A
// change of variant within one style therefore also makes rebuildConversation() build anew.
QString ContentView::conversationIdentity() const {
  return messageViewSelection() + QLatin1Char('-') +
         QString::number(models_.adiumStyles.variantRevision());
}

QWidget *ContentView::buildToolbar() {
  auto *toolbar = new QToolBar(this);
  toolbar->setObjectName(QStringLiteral("mainToolbar"));
  toolbar->setMovable(false);
  toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // The expanding spacer takes the free width and pushes the actions to the toolbar's trailing
  // end.
  auto *spacer = new QWidget(toolbar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  toolbar->addWidget(spacer);
  // Created without text; updateToolbar() fills in the title with the number of requests.
  requestsAction_ = toolbar->addAction(PaletteSymbol::icon(QStringLiteral("person.badge.clock"),
                                                           toolbarSymbolSide, QPalette::WindowText),
                                       QString());
  requestsAction_->setObjectName(QStringLiteral("jabberRequestsAction"));
  connect(requestsAction_, &QAction::triggered, this, &ContentView::showJabberRequests);
  drawerAction_ = toolbar->addAction(
      PaletteSymbol::icon(QStringLiteral("sidebar.left"), toolbarSymbolSide, QPalette::WindowText),
      QString());
  drawerAction_->setObjectName(QStringLiteral("sideDrawerAction"));
  connect(drawerAction_, &QAction::triggered, this,
          [this] { setSideDrawerVisible(!drawerShown_); });
  // The toolbar makes its own button for an action, so the button is named after it, such as
  // "sideDrawerActionButton".
  for (QAction *action : {requestsAction_, drawerAction_})
    if (QWidget *button = toolbar->widgetForAction(action))
      button->setObjectName(action->objectName() + QStringLiteral("Button"));
  return toolbar;
}

void ContentView::updateToolbar() {
  requestsAction_->setText(
      QStringLiteral("Jabber Requests (%1)").arg(models_.jabber.requests().size()));
  const QString drawerTitle =
      drawerShown_ ? QStringLiteral("Hide Side Drawer") : QStringLiteral("Show Side Drawer");
  drawerAction_->setText(drawerTitle);
  drawerAction_->setToolTip(drawerTitle);
}

void ContentView::setSidebarSelection(const QString &selection) {
  // Stored first, because both the drawer's getter and showLeftColumn() read this field.
  sidebarSelection_ = selection;
  drawer_->selectionChanged();
  showLeftColumn();
  emit sidebarSelectionChanged();
}

void ContentView::setSideDrawerVisible(bool visible) {
  // Kept as a flag of its own, since isVisible() would also be false while the whole window is
  // hidden.
  drawerShown_ = visible;
  drawer_->setVisible(visible);
  drawerDivider_->setVisible(visible);
  updateToolbar();
}

// The column's view is made anew when it turns to another kind: the one that goes takes its
// search text, sheets and confirmations with it.
void ContentView::showLeftColumn() {
  // Any selection other than contacts or groups counts as chats, so moving between two such
  // selections keeps the same chat list with its state.
  QString kind = QString::fromLatin1(chatsSelection);
  if (sidebarSelection_ == QLatin1String(contactsSelection) ||
      sidebarSelection_ == QLatin1String(groupsSelection))
    kind = sidebarSelection_;
  if (leftView_ && kind == leftKind_)
    return;
  delete leftView_;
  leftKind_ = kind;
  if (kind == QLatin1String(contactsSelection)) {
    leftView_ = seams_.makeContactDirectory
                    ? seams_.makeContactDirectory(*deletion_, leftHolder_)
                    : placeholder(QStringLiteral("Contacts"),
                                  QStringLiteral("contactDirectoryPlaceholder"), leftHolder_);
  } else if (kind == QLatin1String(groupsSelection)) {
    leftView_ = new IRCGroupListView(models_.irc, leftHolder_);
  } else {
    auto *chats = new ChatListView({models_.viewModel, models_.telegram, models_.jabber,
                                    models_.credentialStore, models_.preferences, *deletion_,
                                    models_.emoticons, seams_.openNewConversation},
                                   leftHolder_);
    connect(chats, &ChatListView::chatClicked, this, &ContentView::focusConversation);
    leftView_ = chats;
  }
  leftLayout_->addWidget(leftView_);
}

ChatListView *ContentView::chatList() const {
  // Null while the column shows the contacts or the groups, so callers have to check.
  return qobject_cast<ChatListView *>(leftView_);
}

void ContentView::rebuildConversation() {
  const QString identity = conversationIdentity();
  // Several signals lead here; when neither the selection nor the revision differs, the
  // conversation and its state are left alone.
  if (conversation_ && identity == shownIdentity_)
    return;
  shownIdentity_ = identity;
  delete conversation_;
  const MessageViewStyle style = effectiveStyle(messageViewSelection());
  conversation_ = seams_.makeConversation
                      ? seams_.makeConversation(style, conversationHolder_)
                      : placeholder(QString::fromLatin1(emptyConversationText),
                                    QStringLiteral("conversationPlaceholder"), conversationHolder_);
  conversationLayout_->addWidget(conversation_);
  emit conversationRebuilt();
}

void ContentView::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // A show event can come many times in the layout's life. Each of these three steps returns early
  // when it has nothing to do, so repeating them does no harm.
  repairMessageViewSelection();
  consumePendingMessageViewInstall();
  consumePendingEmoticonInstall();
}

// An offered style's name or an installed style's selection stays (also when no such style is
// installed); anything else becomes the default. A missing value is left unwritten.
void ContentView::repairMessageViewSelection() {
  const QString key = QLatin1String(PreferenceKeys::messageViewStyle);
  if (!models_.preferences.contains(key))
    return;
  const QString stored = messageViewSelection();
  const QString kept = MessageViewStyles::keptSelection(stored);
  if (kept != stored)
    models_.preferences.setString(key, kept);
}

void ContentView::consumePendingMessageViewInstall() {
  const std::optional<QString> selection = models_.adiumStyles.pendingInstalledSelection();
  if (!selection)
    return;
  models_.preferences.setString(QLatin1String(PreferenceKeys::messageViewStyle), *selection);
  openPreferences(std::nullopt, false);
  // Cleared last. The observer that hears of it gets an empty value and does nothing, so this does
  // not start a second round.
  models_.adiumStyles.setPendingInstalledSelection(std::nullopt);
}

void ContentView::consumePendingEmoticonInstall() {
  const std::optional<QUuid> request = models_.emoticons.pendingPreferencesRequest();
  if (!request)
    return;
  openPreferences(request, false);
  // openPreferences() has put its own copy in emoticonRequest_, so clearing the manager's request
  // does not take it from the preferences just opened.
  models_.emoticons.setPendingPreferencesRequest(std::nullopt);
}

void ContentView::openPreferences(const std::optional<QUuid> &emoticonRequest, bool avatar) {
  // The fields are set before the seam is called, and also when there is none, so they describe
  // the latest request either way.
  emoticonRequest_ = emoticonRequest;
  shouldOpenAvatarSettings_ = avatar;
  showingPreferences_ = true;
  if (seams_.openPreferences)
    seams_.openPreferences({emoticonRequest_, shouldOpenAvatarSettings_});
}

void ContentView::preferencesClosed() {
  showingPreferences_ = false;
  // Closing preferences brings the list column back to the chats. The avatar flag needs no reset,
  // as each openPreferences() sets it.
  setSidebarSelection(QString::fromLatin1(chatsSelection));
  emoticonRequest_.reset();
}

void ContentView::focusConversation() {
  // Only a conversation that names a focus proxy takes the keyboard; the placeholder label has
  // none, so focus stays where it was.
  if (conversation_ && conversation_->focusProxy())
    conversation_->setFocus(Qt::OtherFocusReason);
}

void ContentView::showJabberRequests() {
  auto *sheet = new JabberRequestsView(models_.jabber, this);
  // The sheet is a child of this view, so without this each opening would leave a closed sheet
  // behind until the view itself goes. open() returns at once, and the sheet lives on after this
  // method.
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->open();
}

void ContentView::observe() {
  // The getters below capture the models as plain pointers, so the models must outlive the
  // observers.
  IRCConnectionManager *irc = &models_.irc;
  JabberSession *jabber = &models_.jabber;
  // The id can also change to nothing; only a chat that was really opened turns the column back.
  const auto backToChats = [this](const std::optional<QString> &chatID) {
    if (chatID)
      setSidebarSelection(QString::fromLatin1(chatsSelection));
  };
  observers_->observe(
      irc, &IRCConnectionManager::newlyOpenedChatIDChanged,
      [irc] { return irc->newlyOpenedChatID(); }, backToChats);
  observers_->observe(
      jabber, &JabberSession::newlyOpenedChatIDChanged,
      [jabber] { return jabber->newlyOpenedChatID(); }, backToChats);
  EmoticonPackManager *emoticons = &models_.emoticons;
  observers_->observe(
      emoticons, &EmoticonPackManager::pendingPreferencesRequestChanged,
      [emoticons] { return emoticons->pendingPreferencesRequest(); },
      [this](const std::optional<QUuid> &request) {
        // Off screen it waits for the layout to come on screen.
        if (request && isVisible())
          consumePendingEmoticonInstall();
      });
  AdiumMessageStyleManager *styles = &models_.adiumStyles;
  observers_->observe(
      styles, &AdiumMessageStyleManager::pendingInstalledSelectionChanged,
      [styles] { return styles->pendingInstalledSelection(); },
      [this](const std::optional<QString> &selection) {
        if (selection && isVisible())
          consumePendingMessageViewInstall();
      });
  // Passing this as the context ends the connection with the view, which matters because the
  // sender is shared and may live longer.
  connect(&AppEvents::shared(), &AppEvents::showQuorvexOptions, this,
          [this] { openPreferences(std::nullopt, false); });
  connect(jabber, &JabberSession::requestsChanged, this, &ContentView::updateToolbar);
  connect(&models_.preferences, &Preferences::changed, this, [this](const QString &key) {
    if (key == QLatin1String(PreferenceKeys::messageViewStyle))
      rebuildConversation();
  });
  connect(styles, &AdiumMessageStyleManager::variantRevisionChanged, this,
          &ContentView::rebuildConversation);
}
