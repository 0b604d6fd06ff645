// A Telegram chat as a person uses it in the window, over the scripted stand-in TDLib: a reply,
// an edit and a deletion from the transcript's own message buttons, a search in the chat, a file
// dropped onto the pane and sent, a received document saved. Then, with the chat open, the
// message style is switched in the options window (an installed bundle and a built-in style)
// and night shift is turned on and off, and the transcript and the window follow.
#include "AppTestSupport.h"
#include "GateWindow.h"
#include "ScriptedTelegram.h"
#include "app/AppPalettes.h"
#include "app/NightShiftAppearanceModifier.h"
#include "app/QuorvexApplicationDelegate.h"
#include "conversation/AttachmentIntake.h"
#include "conversation/ConversationHeader.h"
#include "conversation/ConversationMessageActions.h"
#include "conversation/ConversationSearchBar.h"
#include "conversation/ConversationView.h"
#include "conversation/FileDropOverlay.h"
#include "preferences/InstalledStyleRow.h"
#include "transcript/AdiumMessageStyleManager.h"
#include "transcript/EmoticonPackManager.h"
#include "transcript/FileDropWebView.h"
#include "transcript/WebMessageTranscriptView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

constexpr qint64 annID = 61;
constexpr auto annChat = "61";
// TDLib numbers a chat's server messages in steps of 2^20.
constexpr qint64 messageStep = 1048576;
constexpr qint64 asked = 1 * messageStep;
constexpr qint64 answered = 2 * messageStep;
constexpr qint64 itinerary = 3 * messageStep;
constexpr qint64 lastWord = 4 * messageStep;
constexpr qint64 myReply = 5 * messageStep;
constexpr qint64 myFile = 6 * messageStep;
constexpr qint64 itineraryFileID = 501;
constexpr auto installedStyleID = "com.github.burlog.breeze-like-ktelepathy-message-style";
constexpr auto builtInStyle = "nightShiftSolar";
// How long a settled page is given to be drawn before a screenshot.
constexpr int shotDrawingMs = 150;

QJsonObject documentContent(const QString &name, qint64 fileID, const QString &localPath = {}) {
  const QJsonObject local{{"@type", "localFile"},
                          {"path", localPath},
                          {"is_downloading_completed", !localPath.isEmpty()}};
  return {{"@type", "messageDocument"},
          {"document",
           QJsonObject{
               {"@type", "document"},
               {"file_name", name},
               {"mime_type", "application/pdf"},
               {"document",
                QJsonObject{{"@type", "file"}, {"id", fileID}, {"size", 2048}, {"local", local}}}}},
          {"caption",
           QJsonObject{{"@type", "formattedText"}, {"text", ""}, {"entities", QJsonArray()}}}};
}

QJsonObject annsMessage(qint64 id, bool outgoing, const QJsonObject &content, int minute) {
  return {
      {"@type", "message"},
      {"id", id},
      {"chat_id", annID},
      {"sender_id", QJsonObject{{"@type", "messageSenderUser"}, {"user_id", outgoing ? 1 : annID}}},
      {"is_outgoing", outgoing},
      {"is_pinned", false},
      {"date", 1700000000 + minute * 60},
      {"edit_date", 0},
      {"content", content}};
}

QJsonObject listedChat() {
  QJsonObject chat = ScriptedTelegram::privateChat(annID, "Ann");
  chat.insert("positions", QJsonArray{QJsonObject{{"@type", "chatPosition"},
                                                  {"list", QJsonObject{{"@type", "chatListMain"}}},
                                                  {"order", "9000"},
                                                  {"is_pinned", false}}});
  return chat;
}

// The member at the end of the path through nested objects.
QJsonValue member(const QJsonObject &object, std::initializer_list<const char *> path) {
  QJsonValue value = object;
  for (const char *key : path)
    value = value.toObject().value(QLatin1String(key));
  return value;
}

// Ann's chat on Telegram's side: answers each history request as TDLib does (the newest page
// from the newest message, nothing older), and delivers what happens to the chat as updates.
class AnnsHistory : public QObject {
public:
  explicit AnnsHistory(ScriptedTdjson &tdlib) : tdlib_(tdlib) {
    connect(&timer_, &QTimer::timeout, this, &AnnsHistory::answerRequests);
    timer_.start(20);
  }
  void add(const QJsonObject &message) { messages_.append(message); }
  void deliver(const QJsonObject &message) {
    add(message);
    tdlib_.queue(QJsonObject{{"@type", "updateNewMessage"}, {"message", message}});
  }
  void change(qint64 id, const QJsonObject &content) {
    for (QJsonObject &message : messages_)
      if (message.value("id").toInteger() == id)
        message.insert("content", content);
    tdlib_.queue(QJsonObject{{"@type", "updateMessageContent"},
                             {"chat_id", annID},
                             {"message_id", id},
                             {"new_content", content}});
  }
  void remove(qint64 id) {
    messages_.removeIf(
        [id](const QJsonObject &message) { return message.value("id").toInteger() == id; });
    tdlib_.queue(QJsonObject{{"@type", "updateDeleteMessages"},
                             {"chat_id", annID},
                             {"message_ids", QJsonArray{id}},
                             {"is_permanent", true},
                             {"from_cache", false}});
  }

private:
  void answerRequests() {
    const QList<QJsonObject> sent = tdlib_.sentRequests();
    for (; answeredUpTo_ < sent.size(); ++answeredUpTo_) {
      const QJsonObject &request = sent[answeredUpTo_];
      if (request.value("@type") != "getChatHistory")
        continue;
      QJsonArray page;
      if (request.value("from_message_id").toInteger() == 0)
        for (auto it = messages_.crbegin(); it != messages_.crend(); ++it)
          page.append(*it);
      tdlib_.queue(QJsonObject{{"@type", "messages"},
                               {"total_count", page.size()},
                               {"messages", page},
                               {"@extra", request.value("@extra")}});
    }
  }

  ScriptedTdjson &tdlib_;
  QList<QJsonObject> messages_;
  qsizetype answeredUpTo_ = 0;
  QTimer timer_;
};

// Copies a folder and what it holds.
bool copyFolder(const QString &from, const QString &to) {
  QDir().mkpath(to);
  const QDir source(from);
  for (const QFileInfo &entry : source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
    const QString target = to + u'/' + entry.fileName();
    if (entry.isDir() ? !copyFolder(entry.filePath(), target)
                      : !QFile::copy(entry.filePath(), target))
      return false;
  }
  return true;
}

// The window as main() makes it, signed in to Telegram through the stand-in, with Ann's chat
// selected and its four messages shown.
class ScenarioConversation : public ::testing::Test {
protected:
  void SetUp() override {
    world.preferences->setBool(PreferenceKeys::telegramEnabled, true);
    world.preferences->setString(PreferenceKeys::initialProtocolChoice, "telegram");
    tdlib.queue(ScriptedTelegram::authorization("authorizationStateWaitTdlibParameters"));
    tdlib.queue(ScriptedTelegram::authorization("authorizationStateReady"));
    tdlib.queue(QJsonObject{{"@type", "updateUser"},
                            {"user", ScriptedTelegram::user(annID, "Ann", "Lee")}});
    tdlib.queue(QJsonObject{{"@type", "updateNewChat"}, {"chat", listedChat()}});
    ann.add(annsMessage(asked, false, textContent("How was the trip?"), 1));
    ann.add(annsMessage(answered, true, textContent("Long, but worth it"), 2));
    ann.add(annsMessage(itinerary, false, documentContent("itinerary.pdf", itineraryFileID), 3));
    ann.add(annsMessage(lastWord, false, textContent("Send me the trip photos!"), 4));

    g.adjust = [](AppRootParts &parts) {
      parts.prepareTelegram = [](TelegramSession &session) {
        session.setLibraryFolder(ScriptedTdjson::folder());
        session.setReceiveInterval(10);
      };
    };
    g.open();
    ASSERT_TRUE(testsupport::waitUntil([&] { return g.chatTitled("Ann").has_value(); }, 15000))
        << g.root().session().step().reason().toStdString();
    g.selectChat(annChat);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shownMessageIDs().size() == 4; }, 20000))
        << shownMessageIDs().join(',').toStdString();
  }
  void TearDown() override {
    if (g.window)
      g.root().session().shutDown();
    AppPalettes::apply(false);
  }

  ChatViewModel &model() { return g.root().chatViewModel(); }
  ConversationView *pane() {
    return qobject_cast<ConversationView *>(g.root().content().conversation());
  }
  QWidget *window() { return g.window.get(); }
  // Whether the pane's page shows the chat as it stands, with nothing on its way.
  bool settled() {
    ConversationView *shown = pane();
    return shown && shown->transcriptView() && shown->transcriptView()->isSettled() &&
           shown->attachmentIntake().isIdle();
  }
  // The value of a script run in the pane's page once it has settled (invalid if it never
  // answers).
  QVariant inPage(const QString &script) {
    if (!testsupport::waitUntil([&] { return settled(); }, 20000))
      return {};
    auto result = std::make_shared<std::optional<QVariant>>();
    pane()->transcriptView()->page().runJavaScript(
        script, [result](const QVariant &value) { *result = value; });
    testsupport::waitUntil([&] { return result->has_value(); });
    return result->value_or(QVariant());
  }
  QStringList shownMessageIDs() {
    return inPage("[...document.querySelectorAll('[id^=\"m-\"]')].map(e => e.id.slice(2))"
                  ".join(',')")
        .toString()
        .split(u',', Qt::SkipEmptyParts);
  }
  bool pageHas(const QString &selector) {
    return inPage(QStringLiteral("!!document.querySelector(%1)").arg(quoted(selector))).toBool();
  }
  QString pageText(const QString &selector) {
    return inPage(QStringLiteral("document.querySelector(%1)?.textContent ?? ''")
                      .arg(quoted(selector)))
        .toString();
  }
  // Waits until what selector finds in the page holds the text.
  bool pageShows(const QString &selector, const QString &text) {
    return testsupport::waitUntil([&] { return pageText(selector).contains(text); }, 10000);
  }
  // The page's colours: its text and its background.
  QString pageLook() {
    return inPage("(() => { const s = getComputedStyle(document.body);"
                  " return s.color + ' ' + s.backgroundColor + ' ' + s.backgroundImage; })()")
        .toString();
  }
  static QString quoted(const QString &text) {
    return u'\'' +
           QString(text)
               .replace(u'\\', QStringLiteral("\\\\"))
               .replace(u'\'', QStringLiteral("\\'")) +
           u'\'';
  }
  // The centre of what selector finds, in the view's coordinates; none when it has no size (not
  // shown) or lies outside the view.
  std::optional<QPoint> centreOf(const QString &selector) {
    const QVariantList point =
        inPage(QStringLiteral("(() => { const e = document.querySelector(%1); if (!e) return null;"
                              " const r = e.getBoundingClientRect(); if (!r.width) return null;"
                              " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                   .arg(quoted(selector)))
            .toList();
    if (point.size() != 2)
      return std::nullopt;
    const QPoint at(qRound(point[0].toDouble()), qRound(point[1].toDouble()));
    if (!pane()->transcriptView()->webView().rect().contains(at))
      return std::nullopt;
    return at;
  }
  // Points at the message as the reader's mouse does, so that its buttons show, and clicks
  // what target finds in it.
  void clickInMessage(qint64 id, const QString &target) {
    const QString message = QStringLiteral("#m-%1").arg(id);
    inPage(QStringLiteral("document.querySelector(%1).scrollIntoView({block: 'center'})")
               .arg(quoted(message)));
    QWebEngineView &view = pane()->transcriptView()->webView();
    QWidget *surface = view.focusProxy();
    ASSERT_NE(surface, nullptr);
    std::optional<QPoint> at;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
          if (const std::optional<QPoint> over = centreOf(message)) {
            QMouseEvent move(QEvent::MouseMove, *over, surface->mapToGlobal(*over), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(surface, &move);
          }
          at = centreOf(message + u' ' + target);
          return at.has_value();
        },
        10000))
        << (message + u' ' + target).toStdString();
    QTest::mouseClick(surface, Qt::LeftButton, {}, *at);
  }
  // Whether the window shows the palette: the application's reaches shown widgets on a later
  // turn.
  bool windowLooks(const QPalette &palette) {
    return testsupport::waitUntil([&] {
      return window()->palette().color(QPalette::Window) == palette.color(QPalette::Window) &&
             pane()->palette().color(QPalette::Base) == palette.color(QPalette::Base);
    });
  }
  // Saves what the widget's window shows once the page has settled and been drawn.
  void take(apptest::ScenarioShots &shots, QWidget *widget, const QString &step) {
    EXPECT_TRUE(testsupport::waitUntil([&] { return settled(); }, 20000)) << step.toStdString();
    QTest::qWait(shotDrawingMs);
    shots.take(widget, step);
  }
  ComposerTextField *composer() { return g.composer(); }
  static bool activate(QWidget *shown) { return testsupport::activate(*shown); }
  void sendLine(const QString &text) {
    ComposerTextField *field = composer();
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
  }
  // Waits for a request of that type after the given number of them, and returns it.
  QJsonObject nextSent(const QString &type, int before) {
    EXPECT_TRUE(testsupport::waitUntil([&] { return sentCount(type) > before; }, 10000))
        << type.toStdString();
    return lastSent(tdlib, type);
  }
  int sentCount(const QString &type) {
    int found = 0;
    for (const QJsonObject &request : tdlib.sentRequests())
      found += request.value("@type").toString() == type;
    return found;
  }
  // The options window from the drawer's "Settings", at the section whose sidebar row is
  // clicked.
  MessageStyleSettingsView *openOptionsAt(const char *sectionTitle) {
    auto *options = window()->findChild<MessageStyleSettingsView *>();
    if (!options || !options->isVisible()) {
      QTest::mouseClick(apptest::child<QAbstractButton>(*window(), "drawer.Settings"),
                        Qt::LeftButton);
      EXPECT_TRUE(testsupport::waitUntil([&] {
        options = window()->findChild<MessageStyleSettingsView *>();
        return options && options->isVisible();
      }));
    }
    if (!options)
      return nullptr;
    auto *row = options->findChild<QWidget *>(QStringLiteral("sidebarRow-") + sectionTitle);
    EXPECT_NE(row, nullptr) << sectionTitle;
    if (row)
      QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
    EXPECT_TRUE(testsupport::waitUntil([&] { return apptest::shown(options->pane()); }));
    return options;
  }
  QString selection() { return world.preferences->stringValue(PreferenceKeys::messageViewStyle); }

  approot::RootWorld world;
  // Made before the window and gone after it: its Telegram session reads the stand-in to the end.
  ScriptedTdjson tdlib;
  AnnsHistory ann{tdlib};
  apptest::GateWindow g{world, approot::bundleWithCredentials()};
  QTemporaryDir files;
};

} // namespace

TEST_F(ScenarioConversation, ReplyEditDeleteSearchDropAFileAndSaveADocument) {
  apptest::ScenarioShots shots("conversation");
  take(shots, window(), "chat-open");

  // Reply: the message's "Reply" button, then the answer in the composer.
  clickInMessage(asked, ".actions button:nth-child(1)");
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return model().replyToMessage() && model().replyToMessage()->id == QString::number(asked);
  }));
  take(shots, window(), "replying");
  int sends = sentCount("sendMessage");
  sendLine("Sunny all week");
  QJsonObject sent = nextSent("sendMessage", sends);
  EXPECT_EQ(member(sent, {"reply_to", "message_id"}).toInteger(), asked);
  EXPECT_EQ(member(sent, {"input_message_content", "text", "text"}).toString(), "Sunny all week");
  EXPECT_FALSE(model().replyToMessage());
  QJsonObject reply = annsMessage(myReply, true, textContent("Sunny all week"), 5);
  reply.insert(
      "reply_to",
      QJsonObject{{"@type", "messageReplyToMessage"}, {"chat_id", annID}, {"message_id", asked}});
  ann.deliver(reply);
  // The answer quotes the question.
  ASSERT_TRUE(pageShows(QStringLiteral("#m-%1 .quorvex-reply").arg(myReply), "How was the trip?"));
  take(shots, window(), "replied");

  // Edit: the own message's "Edit" button puts its text in the composer; the changed text goes
  // out as an edit of that message.
  clickInMessage(myReply, ".actions button:nth-child(3)");
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return model().editingMessage() && model().editingMessage()->id == QString::number(myReply);
  }));
  ComposerTextField *field = composer();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->toPlainText(), "Sunny all week");
  take(shots, window(), "editing");
  const int edits = sentCount("editMessageText");
  sends = sentCount("sendMessage");
  QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
  sendLine(", and warm");
  sent = nextSent("editMessageText", edits);
  EXPECT_EQ(sent.value("message_id").toInteger(), myReply);
  EXPECT_EQ(member(sent, {"input_message_content", "text", "text"}).toString(),
            "Sunny all week, and warm");
  EXPECT_EQ(sentCount("sendMessage"), sends);
  ann.change(myReply, textContent("Sunny all week, and warm"));
  ASSERT_TRUE(pageShows(QStringLiteral("#m-%1 .text").arg(myReply), "and warm"));
  take(shots, window(), "edited");

  // Delete: asked first; confirmed, the message goes from Telegram and from the transcript.
  clickInMessage(answered, ".actions .danger");
  QMessageBox *confirmation = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    confirmation = pane()->messageActions().deleteConfirmation();
    return confirmation && confirmation->isVisible();
  }));
  take(shots, confirmation, "delete-asked");
  const int deletions = sentCount("deleteMessages");
  QTest::mouseClick(confirmation->findChild<QPushButton *>("deleteConfirmButton"), Qt::LeftButton);
  sent = nextSent("deleteMessages", deletions);
  EXPECT_EQ(sent.value("message_ids").toArray(), QJsonArray{answered});
  ann.remove(answered);
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return !shownMessageIDs().contains(QString::number(answered)); }, 10000));
  take(shots, window(), "deleted");

  // Search: the header's search button, a query, the match marked in the page. The bar's keys
  // reach it in the active window.
  ASSERT_TRUE(activate(window()));
  QTest::mouseClick(pane()->header().searchButton(), Qt::LeftButton);
  ConversationSearchBar &bar = pane()->searchBar();
  ASSERT_TRUE(testsupport::waitUntil([&] { return bar.field()->hasFocus(); }));
  QTest::keyClicks(bar.field(), "trip");
  ASSERT_TRUE(testsupport::waitUntil([&] { return bar.countLabel()->text() == "1 of 2"; }))
      << bar.countLabel()->text().toStdString();
  const auto marked = [&] {
    return inPage("document.querySelector('.selected')?.id ?? ''").toString();
  };
  const QStringList matches = {QStringLiteral("m-%1").arg(asked),
                               QStringLiteral("m-%1").arg(lastWord)};
  ASSERT_TRUE(testsupport::waitUntil([&] { return matches.contains(marked()); }, 10000));
  const QString first = marked();
  take(shots, window(), "searching");
  QTest::keyClick(bar.field(), Qt::Key_Return);
  ASSERT_TRUE(testsupport::waitUntil(
      [&] { return matches.contains(marked()) && marked() != first; }, 10000));
  EXPECT_EQ(bar.countLabel()->text(), "2 of 2");
  // Escape is the pane's shortcut: it reaches the bar in the active window only.
  ASSERT_TRUE(activate(window()));
  QTest::keyClick(bar.field(), Qt::Key_Escape);
  EXPECT_FALSE(pane()->search().isSearching());
  ASSERT_TRUE(testsupport::waitUntil([&] { return !pageHas(".selected"); }, 10000));

  // A file dragged from the file manager onto the transcript becomes an attachment, sent with
  // Return.
  const QString notes = files.filePath("packing-list.txt");
  {
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("boots\nmap\n");
  }
  QMimeData dragged;
  dragged.setUrls({QUrl::fromLocalFile(notes)});
  QWidget &target = pane()->transcriptView()->webView();
  QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &enter);
  ASSERT_TRUE(enter.isAccepted());
  EXPECT_TRUE(pane()->dropOverlay().isVisible());
  take(shots, window(), "dragging-a-file");
  QDropEvent dropped(QPointF(40, 40), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&target, &dropped);
  ASSERT_TRUE(dropped.isAccepted());
  ASSERT_TRUE(testsupport::waitUntil([&] {
    return pane()->attachmentIntake().isIdle() && model().pendingAttachments().size() == 1;
  }));
  EXPECT_FALSE(pane()->dropOverlay().isVisible());
  take(shots, window(), "file-attached");
  sends = sentCount("sendMessage");
  field = composer();
  ASSERT_NE(field, nullptr);
  QTest::keyClick(field, Qt::Key_Return);
  sent = nextSent("sendMessage", sends);
  const QJsonObject content = sent.value("input_message_content").toObject();
  EXPECT_EQ(content.value("@type").toString(), "inputMessageDocument");
  EXPECT_EQ(QFileInfo(member(content, {"document", "document", "path"}).toString()).fileName(),
            "packing-list.txt");
  EXPECT_TRUE(model().pendingAttachments().isEmpty());
  ann.deliver(annsMessage(myFile, true, documentContent("packing-list.txt", 502, notes), 6));
  ASSERT_TRUE(pageShows(QStringLiteral("#m-%1").arg(myFile), "packing-list.txt"));
  take(shots, window(), "file-sent");

  // Saving Ann's document: its link, the save panel, and the file fetched from Telegram where
  // the user put it.
  clickInMessage(itinerary, "[data-quorvex-document]");
  QFileDialog *panel = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    for (QWidget *top : QApplication::topLevelWidgets())
      if (auto *dialog = qobject_cast<QFileDialog *>(top); dialog && dialog->isVisible())
        panel = dialog;
    return panel != nullptr;
  }));
  take(shots, panel, "save-panel");
  const QString destination = files.filePath("saved-itinerary.pdf");
  auto *name = panel->findChild<QLineEdit *>("fileNameEdit");
  ASSERT_NE(name, nullptr);
  // The whole path at once, as pasted: typed a letter at a time on a loaded machine, the panel's
  // completion selects each folder of the path in its list as it loads them, and a stale
  // selection of folders keeps Save disabled.
  name->setText(destination);
  const int downloads = sentCount("downloadFile");
  // The panel's own button: Return may go to the completion list the typed path opened.
  auto *buttons = panel->findChild<QDialogButtonBox *>("buttonBox");
  ASSERT_NE(buttons, nullptr);
  QPushButton *save = nullptr;
  for (QAbstractButton *button : buttons->buttons())
    if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
      save = qobject_cast<QPushButton *>(button);
  // The panel enables Save once it has taken in the typed name.
  ASSERT_TRUE(testsupport::waitUntil([&] { return save && save->isEnabled(); }, 20000));
  EXPECT_EQ(save->text(), "Save");
  QTest::mouseClick(save, Qt::LeftButton);
  const QPointer<QFileDialog> closing(panel);
  EXPECT_TRUE(testsupport::waitUntil([&] { return !closing || !closing->isVisible(); }));
  sent = nextSent("downloadFile", downloads);
  EXPECT_EQ(sent.value("file_id").toInteger(), itineraryFileID);
  const QString fetched = files.filePath("tdlib-itinerary.pdf");
  {
    QFile file(fetched);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 day one: the coast\n");
  }
  tdlib.queue(QJsonObject{
      {"@type", "file"},
      {"id", itineraryFileID},
      {"size", 28},
      {"local",
       QJsonObject{{"@type", "localFile"}, {"path", fetched}, {"is_downloading_completed", true}}},
      {"@extra", sent.value("@extra")}});
  ASSERT_TRUE(testsupport::waitUntil([&] { return QFileInfo(destination).isFile(); }, 10000));
  QFile saved(destination);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), "%PDF-1.4 day one: the coast\n");
  EXPECT_TRUE(testsupport::waitUntil([&] { return !pane()->documentSaver().isBusy(); }));
  take(shots, window(), "document-saved");
}

TEST_F(ScenarioConversation, StylesAndNightShiftFollowWhileTheChatIsOpen) {
  apptest::ScenarioShots shots("conversation-looks");
  // As the application runs it next to its window.
  NightShiftAppearanceModifier nightShift(*world.preferences);
  nightShift.start();
  ASSERT_TRUE(pageHas("article.message"));
  take(shots, window(), "built-in-default");

  // A style bundle opened with the application is installed, shown at once, and the options
  // window opens on it.
  const QString bundle = files.filePath("BreezeLike.quorvexview");
  ASSERT_TRUE(
      copyFolder(QStringLiteral(QUORVEX_SOURCE_DIR
                                "/tests/transcript/fixtures/styles/BreezeLike.AdiumMessageStyle"),
                 bundle));
  QuorvexApplicationDelegate documents(EmoticonPackManager::shared(),
                                       AdiumMessageStyleManager::shared(), *world.preferences,
                                       window(), [] {});
  documents.open({bundle});
  ASSERT_TRUE(testsupport::waitUntil([&] { return !documents.isInstalling(); }, 20000));
  EXPECT_EQ(documents.alert(), nullptr);
  const QString installed = QLatin1String(QuorvexApplicationDelegate::adiumSelectionPrefix) +
                            QLatin1String(installedStyleID);
  ASSERT_EQ(selection(), installed);
  ASSERT_TRUE(testsupport::waitUntil([&] { return pageHas("span.message"); }, 20000));
  EXPECT_FALSE(pageHas("article.message"));
  EXPECT_TRUE(inPage("document.body.textContent").toString().contains("Send me the trip photos!"));
  take(shots, window(), "installed-style");

  // A built-in style picked in Chat Views and applied.
  MessageStyleSettingsView *options = openOptionsAt("Chat Views");
  ASSERT_NE(options, nullptr);
  auto *card = options->findChild<QWidget *>(QStringLiteral("styleCard-") + builtInStyle);
  ASSERT_NE(card, nullptr);
  QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
  auto *header = options->findChild<QWidget *>("selectionHeader");
  ASSERT_NE(header, nullptr);
  auto *apply = header->findChild<QPushButton *>("applyButton");
  ASSERT_TRUE(apply && apply->isEnabled());
  take(shots, options, "built-in-chosen");
  QTest::mouseClick(apply, Qt::LeftButton);
  EXPECT_EQ(selection(), builtInStyle);
  ASSERT_TRUE(testsupport::waitUntil([&] { return pageHas("article.message"); }, 20000));
  EXPECT_FALSE(pageHas("span.message"));
  EXPECT_EQ(shownMessageIDs().size(), 4);
  const QString lightLook = pageLook();
  take(shots, window(), "built-in-style");

  // Night shift, turned on for all day: the window and the transcript go dark, and back.
  options = openOptionsAt("Night Shift");
  ASSERT_NE(options, nullptr);
  auto *enabled = apptest::child<QCheckBox>(*options, "enabledToggle");
  auto *alwaysOn = apptest::child<QCheckBox>(*options, "alwaysOnToggle");
  ASSERT_TRUE(enabled && alwaysOn);
  QTest::mouseClick(enabled, Qt::LeftButton, {}, QPoint(4, enabled->height() / 2));
  ASSERT_TRUE(
      testsupport::waitUntil([&] { return alwaysOn->isEnabled() && alwaysOn->isVisible(); }));
  QTest::mouseClick(alwaysOn, Qt::LeftButton, {}, QPoint(4, alwaysOn->height() / 2));
  ASSERT_TRUE(testsupport::waitUntil([&] { return nightShift.isActive(); }));
  EXPECT_TRUE(windowLooks(AppPalettes::dark()));
  ASSERT_TRUE(testsupport::waitUntil([&] { return pageLook() != lightLook; }, 20000))
      << lightLook.toStdString();
  const QString darkLook = pageLook();
  take(shots, options, "night-shift-options");
  take(shots, window(), "night-shift-on");

  QTest::mouseClick(enabled, Qt::LeftButton, {}, QPoint(4, enabled->height() / 2));
  ASSERT_TRUE(testsupport::waitUntil([&] { return !nightShift.isActive(); }));
  EXPECT_TRUE(windowLooks(AppPalettes::light()));
  ASSERT_TRUE(testsupport::waitUntil([&] { return pageLook() == lightLook; }, 20000))
      << darkLook.toStdString();
  take(shots, window(), "night-shift-off");

  // The installed bundle again, from its row in Chat Views.
  options = openOptionsAt("Chat Views");
  ASSERT_NE(options, nullptr);
  auto *row = options->findChild<InstalledStyleRow *>("installedStyleRow");
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(testsupport::waitUntil([&] { return apptest::shown(row->applyButton()); }));
  QTest::mouseClick(row->applyButton(), Qt::LeftButton);
  EXPECT_EQ(selection(), installed);
  ASSERT_TRUE(testsupport::waitUntil([&] { return pageHas("span.message"); }, 20000));
  take(shots, window(), "installed-style-again");
  options->close();
}
