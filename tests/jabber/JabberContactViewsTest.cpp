#include "ScriptedJabberTransport.h"
#include "core/SystemColors.h"
#include "jabber/JabberAddContactView.h"
#include "jabber/JabberContactAdditions.h"
#include "jabber/JabberContactViewSupport.h"
#include "jabber/JabberRequestBanner.h"
#include "jabber/JabberRequestsView.h"
#include "jabber/JabberRoster.h"
#include "jabber/JabberSession.h"
#include "jabber/JabberXml.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>

// The three contact views on a real session whose transport the test drives: the session
// decides, the views show what it published and hand it what the user did.
namespace {

using ViewStateKind = JabberSession::State::Kind;

const JabberAccount kViewsAccount{"alice@example.com", "", 5222, "secret"};
const QString kViewsHintTail =
    QStringLiteral(". Connect in Options → Jabber and wait for your contacts to load.");

// Where the session is on its way to being usable.
enum class ViewsReadiness { notConfigured, connecting, connectedWithoutRoster, ready, failed };

struct ViewsReadinessCase {
  const char *name;
  ViewsReadiness readiness;
  QString stateLabel; // empty: no hint or status line
};

void PrintTo(const ViewsReadinessCase &c, std::ostream *out) {
  *out << c.name;
}

const ViewsReadinessCase kViewsReadinessCases[] = {
    {"NotConfigured", ViewsReadiness::notConfigured, QStringLiteral("Not configured")},
    {"Connecting", ViewsReadiness::connecting, QStringLiteral("Connecting…")},
    {"ConnectedBeforeRoster", ViewsReadiness::connectedWithoutRoster, QStringLiteral("Connected")},
    {"Ready", ViewsReadiness::ready, QString()},
    {"Failed", ViewsReadiness::failed, QStringLiteral("Connection failed")},
};

template <typename T> T *viewsChild(const QObject &view, const char *name) {
  T *child = view.findChild<T *>(QLatin1String(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

bool viewsShown(const QWidget *widget) {
  return widget && widget->isVisibleTo(widget->window());
}

QList<QPushButton *> viewsAnswerButtons(const QWidget &view) {
  return view.findChildren<QPushButton *>(QRegularExpression("^(deny|confirm)Button$"));
}

QLabel *viewsRowLabel(QWidget *row, const char *name) {
  return row ? row->findChild<QLabel *>(QLatin1String(name)) : nullptr;
}

// The card of the request of this address in the requests sheet.
QWidget *viewsRequestRow(const QWidget &sheet, const QString &jid) {
  for (QWidget *row : sheet.findChildren<QWidget *>(QStringLiteral("requestRow")))
    if (const QLabel *address = viewsRowLabel(row, "requestAddress");
        address && address->text() == jid)
      return row;
  return nullptr;
}

// The addresses of the rows, top to bottom.
QStringList viewsShownRequests(const QWidget &sheet) {
  // A new row is shown, and then placed by the layout, from the event loop.
  QCoreApplication::processEvents();
  QList<QWidget *> rows = sheet.findChildren<QWidget *>(QStringLiteral("requestRow"));
  std::sort(rows.begin(), rows.end(),
            [](const QWidget *a, const QWidget *b) { return a->y() < b->y(); });
  QStringList addresses;
  for (QWidget *row : rows)
    addresses.append(viewsRowLabel(row, "requestAddress")->text());
  return addresses;
}

void viewsClickRowButton(const QWidget &sheet, const QString &jid, const char *button) {
  QWidget *row = viewsRequestRow(sheet, jid);
  ASSERT_NE(row, nullptr) << jid.toStdString();
  QTest::mouseClick(viewsChild<QPushButton>(*row, button), Qt::LeftButton);
}

bool viewsRowUsable(const QWidget &sheet, const QString &jid) {
  QWidget *row = viewsRequestRow(sheet, jid);
  EXPECT_NE(row, nullptr) << jid.toStdString();
  if (!row)
    return false;
  const bool deny = viewsChild<QPushButton>(*row, "denyButton")->isEnabled();
  EXPECT_EQ(viewsChild<QPushButton>(*row, "confirmButton")->isEnabled(), deny);
  return deny;
}

// The banner along the top of a window, made first and then placed, as a window may do.
struct ViewsBannerWindow : QWidget {
  int reviews = 0;
  JabberRequestBanner *banner;
  explicit ViewsBannerWindow(JabberSession &session)
      : banner(new JabberRequestBanner(session, [this] { ++reviews; })) {
    EXPECT_TRUE(banner->isHidden()) << "a banner without a window opened one";
    auto *column = new QVBoxLayout(this);
    column->addWidget(banner);
    column->addStretch();
    resize(700, 300);
  }
};

// Every label of a view, whatever it shows, reads its text as plain characters.
void expectViewsPlainLabels(const QWidget &view) {
  for (const QLabel *label : view.findChildren<QLabel *>())
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
}

class JabberContactViews : public ::testing::Test {
protected:
  testsupport::TempPreferences preferences;
  ScriptedTransports transports;
  JabberSession session{*preferences, transports.factory(), nullptr, JabberSession::Timing{}};

  void reach(ViewsReadiness readiness) {
    switch (readiness) {
    case ViewsReadiness::notConfigured:
      return;
    case ViewsReadiness::failed:
      // A refused sign-in is not retried; its sentence is the session's, not the views'.
      session.connect(kViewsAccount);
      transports.last().report(
          JabberTransportEvent::disconnected(QStringLiteral("Not authorized."), false));
      ASSERT_EQ(session.state().kind, ViewStateKind::failed);
      return;
    case ViewsReadiness::connecting:
      session.connect(kViewsAccount);
      return;
    case ViewsReadiness::connectedWithoutRoster:
      session.connect(kViewsAccount);
      transports.last().report(JabberTransportEvent::connected());
      ASSERT_EQ(session.state().kind, ViewStateKind::connected);
      ASSERT_FALSE(session.rosterLoaded());
      return;
    case ViewsReadiness::ready:
      goOnline();
      return;
    }
  }

  // Connected, with the server's (empty) roster loaded and the initial presence written.
  void goOnline() {
    session.connect(kViewsAccount);
    transports.last().report(JabberTransportEvent::connected());
    const QStringList sent = transports.last().sent;
    transports.last().sent.clear();
    for (const QString &xml : sent) {
      const XmlElement stanza = parsed(xml);
      if (stanza.name == "iq" && stanza.attribute("type") == "get" &&
          JabberSession::rosterQuery(stanza))
        reply(stanza.attribute("id"), "<query xmlns='jabber:iq:roster'/>");
      else if (stanza.name == "presence" && !stanza.attribute("id").isEmpty())
        transports.last().report(JabberTransportEvent::sent(stanza.attribute("id")));
    }
    ASSERT_EQ(session.state().kind, ViewStateKind::connected);
    ASSERT_TRUE(session.rosterLoaded());
  }
  static XmlElement parsed(const QString &xml) {
    const std::optional<XmlElement> element = JabberXml::parse(xml);
    EXPECT_TRUE(element.has_value()) << xml.toStdString();
    return element.value_or(XmlElement());
  }
  void reply(const QString &id, const QString &content = {}) {
    session.receive("<iq type='result' id='" + id + "'>" + content + "</iq>");
  }
  // The last stanza sent, taken off the record.
  XmlElement takeLastSent() {
    if (transports.last().sent.isEmpty()) {
      ADD_FAILURE() << "nothing was sent";
      return {};
    }
    return parsed(transports.last().sent.takeLast());
  }
  // The server answers the last iq (a roster change) with success.
  void acceptLastIQ() { reply(takeLastSent().attribute("id")); }
  // The stream reports the last stanza written, or that it could not write it.
  void reportLastWritten() {
    transports.last().report(JabberTransportEvent::sent(takeLastSent().attribute("id")));
  }
  void reportLastFailed(const QString &reason) {
    transports.last().report(
        JabberTransportEvent::sendFailed(takeLastSent().attribute("id"), reason));
  }
  // A request as the server hands it on; the address and message are written as XML text.
  void receiveRequest(const QString &jid, const QString &message = {}) {
    session.receive(
        "<presence from='" + jid.toHtmlEscaped() + "/home' type='subscribe'>" +
        (message.isEmpty() ? QString() : "<status>" + message.toHtmlEscaped() + "</status>") +
        "</presence>");
  }
  void storeRequests(const QStringList &jids) {
    QList<JabberSubscriptionRequest> requests;
    for (const QString &jid : jids)
      requests.append({jid, QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC), {}});
    preferences->setBytes(QLatin1String(JabberRoster::requestsKeyPrefix) + kViewsAccount.jid,
                          JabberRosterCodec::encodeRequests(requests));
  }
  QStringList requestAddresses() const {
    QStringList addresses;
    for (const JabberSubscriptionRequest &request : session.requests())
      addresses.append(request.jid);
    return addresses;
  }

  template <typename View> void present(View &view) {
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  }
};

// The add-contact sheet.

class JabberAddContactReadiness : public JabberContactViews,
                                  public ::testing::WithParamInterface<ViewsReadinessCase> {};

TEST_P(JabberAddContactReadiness, HintLineAndAddButtonFollowTheSession) {
  const ViewsReadinessCase &c = GetParam();
  reach(c.readiness);
  JabberAddContactView sheet(session);
  present(sheet);
  auto *hint = viewsChild<QLabel>(sheet, "hintLabel");
  auto *add = viewsChild<QPushButton>(sheet, "addButton");
  EXPECT_EQ(viewsShown(hint), !c.stateLabel.isEmpty());
  if (!c.stateLabel.isEmpty()) {
    EXPECT_EQ(hint->text(), c.stateLabel + kViewsHintTail);
  }
  EXPECT_EQ(add->isEnabled(), c.stateLabel.isEmpty());
  EXPECT_EQ(add->text(), "Add Contact");
  EXPECT_TRUE(viewsChild<QLineEdit>(sheet, "addressField")->hasFocus());
}

INSTANTIATE_TEST_SUITE_P(States, JabberAddContactReadiness,
                         ::testing::ValuesIn(kViewsReadinessCases),
                         [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(JabberContactViews, AddSheetHandsOverTheTextsAsTypedAndShowsTheRefusalInRed) {
  goOnline();
  JabberAddContactView sheet(session);
  present(sheet);
  QTest::keyClicks(viewsChild<QLineEdit>(sheet, "addressField"), "not an address");
  // Return in the field presses Add even for a malformed address: the session judges it.
  QTest::keyClick(viewsChild<QLineEdit>(sheet, "addressField"), Qt::Key_Return);
  auto *error = viewsChild<QLabel>(sheet, "errorLabel");
  EXPECT_TRUE(viewsShown(error));
  EXPECT_EQ(error->text(), JabberContactAdditions::invalidAddressText);
  EXPECT_EQ(error->palette().color(QPalette::WindowText), SystemColors::errorRed);
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_EQ(viewsChild<QLineEdit>(sheet, "addressField")->text(), "not an address");
  EXPECT_TRUE(transports.last().sent.isEmpty());
}

TEST_F(JabberContactViews, AddSheetOpensTheNewContactsChatAndClosesOnceAdded) {
  goOnline();
  JabberAddContactView sheet(session);
  present(sheet);
  QTest::keyClicks(viewsChild<QLineEdit>(sheet, "addressField"), "Bob@Example.com");
  QTest::keyClicks(viewsChild<QLineEdit>(sheet, "nameField"), "  Bob  ");
  QTest::mouseClick(viewsChild<QPushButton>(sheet, "addButton"), Qt::LeftButton);

  ASSERT_TRUE(session.addingContact());
  EXPECT_FALSE(viewsChild<QWidget>(sheet, "fieldGroup")->isEnabled());
  EXPECT_FALSE(viewsChild<QPushButton>(sheet, "addButton")->isEnabled());
  EXPECT_EQ(viewsChild<QPushButton>(sheet, "addButton")->text(), "Adding…");
  // The window's close is refused while the addition is in flight.
  EXPECT_FALSE(sheet.close());
  EXPECT_TRUE(sheet.isVisible());

  acceptLastIQ();
  reportLastWritten();
  EXPECT_EQ(session.lastAddedJID(), "bob@example.com");
  EXPECT_EQ(session.newlyOpenedChatID(), "jabber:alice@example.com:bob@example.com");
  EXPECT_FALSE(sheet.isVisible());
}

TEST_F(JabberContactViews, AddSheetStaysOpenWithTheSessionsTextWhenTheRequestFailsAfterTheSave) {
  goOnline();
  JabberAddContactView sheet(session);
  present(sheet);
  QTest::keyClicks(viewsChild<QLineEdit>(sheet, "addressField"), "bob@example.com");
  QTest::keyClick(viewsChild<QLineEdit>(sheet, "addressField"), Qt::Key_Return);
  acceptLastIQ();
  // The reason comes from the network: it is shown as the characters it is.
  reportLastFailed("<b>x</b>");

  auto *error = viewsChild<QLabel>(sheet, "errorLabel");
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_TRUE(viewsShown(error));
  EXPECT_EQ(error->text(),
            QLatin1String(JabberContactAdditions::subscribeFailedPrefix) + "<b>x</b>");
  EXPECT_EQ(session.newlyOpenedChatID(), std::nullopt);
  EXPECT_TRUE(viewsChild<QPushButton>(sheet, "addButton")->isEnabled());
  expectViewsPlainLabels(sheet);
}

TEST_F(JabberContactViews, AddSheetClosedDuringAnAdditionOpensNoChatAndTheNextSheetStartsClean) {
  goOnline();
  {
    JabberAddContactView sheet(session);
    present(sheet);
    QTest::keyClicks(viewsChild<QLineEdit>(sheet, "addressField"), "bob@example.com");
    QTest::keyClick(viewsChild<QLineEdit>(sheet, "addressField"), Qt::Key_Return);
    ASSERT_TRUE(session.addingContact());
    // Escape belongs to the close button, which closes the sheet even now.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
  }
  acceptLastIQ();
  reportLastWritten();
  ASSERT_EQ(session.lastAddedJID(), "bob@example.com");
  EXPECT_EQ(session.newlyOpenedChatID(), std::nullopt);

  JabberAddContactView next(session);
  present(next);
  EXPECT_EQ(session.lastAddedJID(), std::nullopt);
  EXPECT_TRUE(next.isVisible());
  EXPECT_EQ(viewsChild<QLineEdit>(next, "addressField")->text(), "");
  QTest::mouseClick(viewsChild<QToolButton>(next, "closeButton"), Qt::LeftButton);
  EXPECT_FALSE(next.isVisible());
}

TEST_F(JabberContactViews, AddSheetClearsAnEarlierErrorWhenShown) {
  goOnline();
  session.addContact("", "");
  ASSERT_TRUE(session.contactError().has_value());
  JabberAddContactView sheet(session);
  present(sheet);
  EXPECT_EQ(session.contactError(), std::nullopt);
  EXPECT_FALSE(viewsShown(viewsChild<QLabel>(sheet, "errorLabel")));
}

// The requests sheet.

class JabberRequestsReadiness : public JabberContactViews,
                                public ::testing::WithParamInterface<ViewsReadinessCase> {};

TEST_P(JabberRequestsReadiness, StatusLineAndAnswerButtonsFollowTheSession) {
  const ViewsReadinessCase &c = GetParam();
  // Requests stored by an earlier connection show before this one is ready.
  storeRequests({"bob@example.com", "carol@example.com"});
  reach(c.readiness);
  JabberRequestsView sheet(session);
  present(sheet);

  auto *status = viewsChild<QWidget>(sheet, "statusLine");
  const bool connected =
      c.readiness == ViewsReadiness::connectedWithoutRoster || c.readiness == ViewsReadiness::ready;
  EXPECT_EQ(viewsShown(status), !connected);
  if (!connected) {
    EXPECT_EQ(viewsChild<QLabel>(sheet, "statusLabel")->text(), c.stateLabel);
    EXPECT_TRUE(viewsChild<QPushButton>(sheet, "reconnectButton")->isEnabled());
  }
  const QList<QPushButton *> answers = viewsAnswerButtons(sheet);
  EXPECT_EQ(answers.size(), c.readiness == ViewsReadiness::notConfigured ? 0 : 4);
  for (const QPushButton *button : answers)
    EXPECT_EQ(button->isEnabled(), c.readiness == ViewsReadiness::ready)
        << button->text().toStdString();

  // The banner answers by the same rule; reviewing is always possible.
  ViewsBannerWindow window(session);
  present(window);
  EXPECT_EQ(viewsShown(window.banner), c.readiness != ViewsReadiness::notConfigured);
  if (c.readiness != ViewsReadiness::notConfigured) {
    for (const QPushButton *button : viewsAnswerButtons(*window.banner))
      EXPECT_EQ(button->isEnabled(), c.readiness == ViewsReadiness::ready);
    EXPECT_TRUE(viewsChild<QPushButton>(*window.banner, "reviewButton")->isEnabled());
  }
}

INSTANTIATE_TEST_SUITE_P(States, JabberRequestsReadiness, ::testing::ValuesIn(kViewsReadinessCases),
                         [](const auto &caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(JabberContactViews, RequestsSheetListsTheRequestsAndKeepsOtherRowsUsableWhileOneIsAnswered) {
  goOnline();
  receiveRequest("bob@example.com", "<b>x</b>");
  receiveRequest("carol@example.com");
  receiveRequest("dave@example.com", "   ");
  JabberRequestsView sheet(session);
  present(sheet);

  EXPECT_EQ(viewsShownRequests(sheet),
            QStringList({"bob@example.com", "carol@example.com", "dave@example.com"}));
  EXPECT_FALSE(viewsShown(viewsChild<QWidget>(sheet, "placeholder")));
  EXPECT_FALSE(viewsShown(viewsChild<QWidget>(sheet, "statusLine")));
  // A message of blanks is a message; an empty one shows no line.
  EXPECT_EQ(viewsRowLabel(viewsRequestRow(sheet, "bob@example.com"), "requestMessage")->text(),
            "<b>x</b>");
  EXPECT_EQ(viewsRowLabel(viewsRequestRow(sheet, "carol@example.com"), "requestMessage"), nullptr);
  EXPECT_EQ(viewsRowLabel(viewsRequestRow(sheet, "dave@example.com"), "requestMessage")->text(),
            "   ");
  expectViewsPlainLabels(sheet);

  QWidget *const bobRow = viewsRequestRow(sheet, "bob@example.com");
  viewsClickRowButton(sheet, "carol@example.com", "confirmButton");
  ASSERT_TRUE(session.respondingJIDs().contains("carol@example.com"));
  EXPECT_FALSE(viewsRowUsable(sheet, "carol@example.com"));
  EXPECT_TRUE(viewsRowUsable(sheet, "bob@example.com"));
  EXPECT_TRUE(viewsRowUsable(sheet, "dave@example.com"));

  // Confirming someone not on the roster saves them first, then says yes.
  const XmlElement save = takeLastSent();
  EXPECT_EQ(save.name, "iq");
  reply(save.attribute("id"));
  const XmlElement answer = takeLastSent();
  EXPECT_EQ(answer.attribute("type"), "subscribed");
  EXPECT_EQ(answer.attribute("to"), "carol@example.com");
  transports.last().report(JabberTransportEvent::sent(answer.attribute("id")));
  EXPECT_EQ(viewsShownRequests(sheet), QStringList({"bob@example.com", "dave@example.com"}));
  EXPECT_TRUE(viewsRowUsable(sheet, "bob@example.com"));
  // Rows are kept by address: what the user selected in one stays while others change.
  EXPECT_EQ(viewsRequestRow(sheet, "bob@example.com"), bobRow);
  receiveRequest("erin@example.com");
  EXPECT_EQ(viewsShownRequests(sheet),
            QStringList({"bob@example.com", "dave@example.com", "erin@example.com"}));
  EXPECT_EQ(viewsRequestRow(sheet, "bob@example.com"), bobRow);
}

TEST_F(JabberContactViews, RequestsSheetShowsTheFailureInRedAndStaysOpenWhenNoneAreLeft) {
  goOnline();
  receiveRequest("bob@example.com");
  JabberRequestsView sheet(session);
  present(sheet);

  viewsClickRowButton(sheet, "bob@example.com", "denyButton");
  ASSERT_EQ(parsed(transports.last().sent.last()).attribute("type"), "unsubscribed");
  reportLastFailed("<b>refused</b>");
  auto *error = viewsChild<QLabel>(sheet, "errorLabel");
  EXPECT_TRUE(viewsShown(error));
  EXPECT_EQ(error->text(), "<b>refused</b>");
  EXPECT_EQ(error->textFormat(), Qt::PlainText);
  EXPECT_EQ(error->palette().color(QPalette::WindowText), SystemColors::errorRed);
  EXPECT_TRUE(error->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_TRUE(viewsRowUsable(sheet, "bob@example.com"));

  viewsClickRowButton(sheet, "bob@example.com", "denyButton");
  reportLastWritten();
  EXPECT_FALSE(viewsShown(error));
  EXPECT_EQ(viewsShownRequests(sheet), QStringList());
  EXPECT_TRUE(viewsShown(viewsChild<QWidget>(sheet, "placeholder")));
  EXPECT_FALSE(viewsShown(viewsChild<QWidget>(sheet, "requestList")));
  EXPECT_TRUE(sheet.isVisible());
  QTest::keyClick(&sheet, Qt::Key_Escape);
  EXPECT_FALSE(sheet.isVisible());
}

TEST_F(JabberContactViews, RequestsSheetReconnectsAFailedSessionAndClosesByDone) {
  reach(ViewsReadiness::failed);
  JabberRequestsView sheet(session);
  present(sheet);
  QTest::mouseClick(viewsChild<QPushButton>(sheet, "reconnectButton"), Qt::LeftButton);
  EXPECT_EQ(transports.made.size(), 2u);
  EXPECT_EQ(viewsChild<QLabel>(sheet, "statusLabel")->text(), "Connecting…");
  transports.last().report(JabberTransportEvent::connected());
  EXPECT_FALSE(viewsShown(viewsChild<QWidget>(sheet, "statusLine")));
  QTest::mouseClick(viewsChild<QPushButton>(sheet, "doneButton"), Qt::LeftButton);
  EXPECT_FALSE(sheet.isVisible());
}

// The banner.

TEST_F(JabberContactViews, BannerNamesTheFirstRequestAndCountsThemAllInReview) {
  goOnline();
  ViewsBannerWindow window(session);
  present(window);
  // Without requests the banner is hidden, so it takes no room in the window's layout.
  EXPECT_TRUE(window.banner->isHidden());

  const struct {
    const char *jid;
    const char *review;
  } steps[] = {
      {"bob@example.com", "Review 1"},
      {"carol@example.com", "Review 2"},
      {"dave@example.com", "Review 3"},
  };
  for (const auto &step : steps) {
    receiveRequest(step.jid);
    EXPECT_TRUE(viewsShown(window.banner)) << step.jid;
    EXPECT_EQ(viewsChild<QLabel>(*window.banner, "bannerText")->text(),
              "bob@example.com wants to add you on Jabber.")
        << step.jid;
    EXPECT_EQ(viewsChild<QPushButton>(*window.banner, "reviewButton")->text(), step.review);
  }
  QTest::mouseClick(viewsChild<QPushButton>(*window.banner, "reviewButton"), Qt::LeftButton);
  EXPECT_EQ(window.reviews, 1);
  expectViewsPlainLabels(*window.banner);
}

TEST_F(JabberContactViews, BannerAnswersTheFirstRequestAndMovesOnToTheNext) {
  goOnline();
  receiveRequest("bob@example.com");
  receiveRequest("carol@example.com");
  ViewsBannerWindow window(session);
  present(window);

  QTest::mouseClick(viewsChild<QPushButton>(*window.banner, "denyButton"), Qt::LeftButton);
  const XmlElement answer = takeLastSent();
  EXPECT_EQ(answer.attribute("type"), "unsubscribed");
  EXPECT_EQ(answer.attribute("to"), "bob@example.com");
  for (const QPushButton *button : viewsAnswerButtons(*window.banner))
    EXPECT_FALSE(button->isEnabled());
  EXPECT_TRUE(viewsChild<QPushButton>(*window.banner, "reviewButton")->isEnabled());

  transports.last().report(JabberTransportEvent::sent(answer.attribute("id")));
  EXPECT_EQ(viewsChild<QLabel>(*window.banner, "bannerText")->text(),
            "carol@example.com wants to add you on Jabber.");
  EXPECT_EQ(viewsChild<QPushButton>(*window.banner, "reviewButton")->text(), "Review 1");
  for (const QPushButton *button : viewsAnswerButtons(*window.banner))
    EXPECT_TRUE(button->isEnabled());

  QTest::mouseClick(viewsChild<QPushButton>(*window.banner, "confirmButton"), Qt::LeftButton);
  EXPECT_TRUE(session.respondingJIDs().contains("carol@example.com"));
}

TEST_F(JabberContactViews, AStrangersMarkupShowsAsTheCharactersItIs) {
  goOnline();
  // The session takes this address as it comes: whatever it holds must not become formatting.
  receiveRequest("mallory@<b>x", "<b>x</b>");
  ASSERT_EQ(requestAddresses(), QStringList({"mallory@<b>x"}));
  JabberRequestsView sheet(session);
  present(sheet);
  ViewsBannerWindow window(session);
  present(window);

  EXPECT_EQ(viewsShownRequests(sheet), QStringList({"mallory@<b>x"}));
  EXPECT_EQ(viewsRowLabel(viewsRequestRow(sheet, "mallory@<b>x"), "requestMessage")->text(),
            "<b>x</b>");
  EXPECT_EQ(viewsChild<QLabel>(*window.banner, "bannerText")->text(),
            "mallory@<b>x wants to add you on Jabber.");
  expectViewsPlainLabels(sheet);
  expectViewsPlainLabels(*window.banner);
}

} // namespace
