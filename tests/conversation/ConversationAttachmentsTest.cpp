#include "ConversationPaneFixture.h"
#include "conversation/AttachmentStrip.h"
#include "conversation/ComposerTextField.h"
#include "conversation/ComposerView.h"
#include "conversation/ConversationHeader.h"
#include "conversation/FileDropOverlay.h"
#include "transcript/FileDropWebView.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

namespace {

using panetest::chat;
using panetest::ConversationPaneTest;
using panetest::messages;

// Real files of every kind the pane tells apart.
class ConversationAttachmentsTest : public ConversationPaneTest {
protected:
  ConversationAttachmentsTest() {
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.save(path("photo.png"));
    // A picture without an extension is known by its content.
    picture.save(path("snapshot"), "PNG");
    write("report.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n");
    write("notes", "plain words, no extension");
    write("song.mp3", "ID3");
    write("clip.mp4", "....ftypisom");
    QDir(folder.path()).mkdir(QStringLiteral("folder"));
  }

  QString path(const QString &name) const { return folder.filePath(name); }
  QUrl url(const QString &name) const { return QUrl::fromLocalFile(path(name)); }
  void write(const QString &name, const QByteArray &bytes) {
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  bool waitForIntake() {
    return testsupport::waitUntil([this] { return pane->attachmentIntake().isIdle(); });
  }
  // Sends the drag's events as the desktop does for a drop on target; whether it was taken.
  bool drop(QWidget &target, QMimeData &data, bool *overlayWhileDragging = nullptr) {
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &enter);
    if (overlayWhileDragging)
      *overlayWhileDragging = pane->isFileDropTargeted() && pane->dropOverlay().isVisible();
    if (!enter.isAccepted())
      return false;
    QDropEvent dropped(QPointF(20, 20), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                       Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &dropped);
    return dropped.isAccepted();
  }

  QTemporaryDir folder;
};

// "Send Photo…" sorts by type and skips what is no file; the other panels take every file as
// their kind, in the panel's order; a cancelled panel queues nothing.
TEST_F(ConversationAttachmentsTest, OpenPanelsQueueTheChosenFilesInOrder) {
  show({chat("100", "Ada", messages(2))}, "100");
  ConversationHeader &header = pane->header();
  header.moreMenu()->actions().at(0)->trigger();
  ASSERT_EQ(panels.size(), 1);
  EXPECT_EQ(panels[0].request.title, "Choose Attachments");
  EXPECT_EQ(panels[0].request.types, AttachmentPanel::Types::any);
  panels[0].done({url("photo.png"), url("report.pdf"), url("folder"), url("missing.png"),
                  QUrl("https://example.org/a.png"), url("snapshot"), url("notes")});
  ASSERT_TRUE(waitForIntake());
  EXPECT_EQ(queued(), (QStringList{"photo:photo.png", "document:report.pdf", "photo:snapshot",
                                   "document:notes"}));

  header.moreMenu()->actions().at(1)->trigger();
  QTest::mouseClick(header.audioButton(), Qt::LeftButton);
  QTest::mouseClick(header.videoButton(), Qt::LeftButton);
  ASSERT_EQ(panels.size(), 4);
  EXPECT_EQ(panels[1].request.title, "Choose a File");
  EXPECT_EQ(panels[2].request.title, "Choose Audio");
  EXPECT_EQ(panels[2].request.types, AttachmentPanel::Types::audio);
  EXPECT_EQ(panels[3].request.title, "Choose a Video");
  EXPECT_EQ(panels[3].request.types, AttachmentPanel::Types::movie);
  EXPECT_TRUE(AttachmentPanel::nameFilter(AttachmentPanel::Types::audio).contains("*.mp3"));
  EXPECT_TRUE(AttachmentPanel::nameFilter(AttachmentPanel::Types::movie).contains("*.mp4"));
  viewModel.setComposerText({});
  const qsizetype before = viewModel.pendingAttachments().size();
  // A URL that is no local file has no path to send.
  panels[1].done({url("photo.png"), QUrl("https://example.org/x.pdf"), url("notes")});
  panels[2].done({url("song.mp3")});
  panels[3].done({url("clip.mp4")});
  ASSERT_TRUE(waitForIntake());
  EXPECT_EQ(queued().mid(before), (QStringList{"document:photo.png", "document:notes",
                                               "audio:song.mp3", "video:clip.mp4"}));

  panels[0].done({});
  ASSERT_TRUE(waitForIntake());
  EXPECT_EQ(queued().size(), before + 4);
}

TEST_F(ConversationAttachmentsTest, JabberAndIrcChatsQueueNothing) {
  for (const char *id : {"jabber:me@x.org:ada@x.org", "irc:acct:#chan"}) {
    SCOPED_TRACE(id);
    show({chat(id, "Chat", messages(2))}, id);
    pane->choosePhoto();
    panels.last().done({url("photo.png")});
    QMimeData data;
    data.setUrls({url("report.pdf")});
    drop(pane->header(), data);
    ASSERT_TRUE(waitForIntake());
    EXPECT_TRUE(queued().isEmpty());
  }
}

// Files dropped on the pane and on the transcript queue in drop order; folders, missing paths
// and other URLs are skipped without stopping the rest; a drop without files is refused.
TEST_F(ConversationAttachmentsTest, DropsQueueTheirFilesInOrderAndRefuseOtherDrags) {
  show({chat("100", "Ada", messages(2))}, "100");
  ASSERT_TRUE(settle());
  QMimeData files;
  files.setUrls({url("photo.png"), url("folder"), QUrl("https://example.org/x.pdf"),
                 url("missing.pdf"), url("report.pdf"), url("notes")});
  bool overlay = false;
  EXPECT_TRUE(drop(pane->header(), files, &overlay));
  EXPECT_TRUE(overlay);
  EXPECT_FALSE(pane->dropOverlay().isVisible());
  EXPECT_TRUE(pane->dropOverlay().testAttribute(Qt::WA_TransparentForMouseEvents));
  ASSERT_TRUE(waitForIntake());
  EXPECT_EQ(queued(), (QStringList{"photo:photo.png", "document:report.pdf", "document:notes"}));

  QMimeData onTranscript;
  onTranscript.setUrls({url("snapshot"), url("report.pdf")});
  EXPECT_TRUE(drop(pane->transcriptView()->webView(), onTranscript, &overlay));
  EXPECT_TRUE(overlay);
  EXPECT_FALSE(pane->isFileDropTargeted());
  ASSERT_TRUE(waitForIntake());
  EXPECT_EQ(queued().mid(3), (QStringList{"photo:snapshot", "document:report.pdf"}));

  QMimeData text;
  text.setText(path("photo.png"));
  text.setUrls({QUrl("https://example.org/photo.png")});
  EXPECT_FALSE(drop(pane->header(), text, &overlay));
  EXPECT_FALSE(overlay);
  QDropEvent textDrop(QPointF(20, 20), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  EXPECT_FALSE(pane->handleFileDrop(&textDrop));
  ASSERT_TRUE(waitForIntake());
  EXPECT_EQ(queued().size(), 5);

  // A drag that leaves without dropping takes the overlay with it.
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(pane.get(), &enter);
  EXPECT_TRUE(pane->dropOverlay().isVisible());
  QDragLeaveEvent leave;
  QCoreApplication::sendEvent(pane.get(), &leave);
  EXPECT_FALSE(pane->dropOverlay().isVisible());
}

// Whatever the page's scripts post over the bridge (a style's or a message's script), no local
// file reaches the attachment queue: only a real drop does.
TEST_F(ConversationAttachmentsTest, PageScriptsCannotQueueFiles) {
  show({chat("100", "Ada", messages(2))}, "100");
  ASSERT_TRUE(settle());
  const QString file = url("report.pdf").toString();
  for (const QString &body : {QStringLiteral("{action: 'fileDrop', url: '%1'}"),
                              QStringLiteral("{action: 'drop', id: '%1'}"),
                              QStringLiteral("{action: 'onFileDrop', id: '1', url: '%1'}")}) {
    SCOPED_TRACE(body.toStdString());
    ASSERT_TRUE(postAndWait(body.arg(file)));
  }
  // A drop event made by the page itself is the page's business.
  run(QStringLiteral("(() => { const t = new DataTransfer();"
                     " t.setData('text/uri-list', '%1');"
                     " document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: t,"
                     " bubbles: true})); })()")
          .arg(file));
  ASSERT_TRUE(postAndWait(QStringLiteral("{action: 'noop'}")));
  ASSERT_TRUE(waitForIntake());
  EXPECT_TRUE(queued().isEmpty());
}

} // namespace

// Files dropped on the composer's text field take the pane's one way: the overlay while
// dragging, then the attachment queue, or nothing at all in a chat without attachments. Their
// paths never become text in the field. Plain text dropped on the field is inserted.
TEST_F(ConversationAttachmentsTest, FilesDroppedOnTheTextFieldAreAttachedNeverTyped) {
  struct Case {
    const char *chatID;
    QStringList queued;
  };
  const Case cases[] = {
      {"100", {"document:report.pdf"}}, {"jabber:me@x.org:ada@x.org", {}}, {"irc:acct:#chan", {}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.chatID);
    const QList<ComposerAttachment> earlier = viewModel.pendingAttachments();
    for (const ComposerAttachment &attachment : earlier)
      viewModel.removePendingAttachment(attachment.id);
    show({chat(c.chatID, "Chat", messages(2))}, c.chatID);
    auto *field = pane->findChild<ComposerTextField *>("composerTextField");
    ASSERT_TRUE(field);
    QMimeData files;
    files.setUrls({url("report.pdf")});
    bool overlay = false;
    EXPECT_TRUE(drop(*field->viewport(), files, &overlay));
    EXPECT_TRUE(overlay);
    ASSERT_TRUE(waitForIntake());
    EXPECT_EQ(queued(), c.queued);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(viewModel.composerText(), QString());

    QMimeData words;
    words.setText("dropped words");
    EXPECT_TRUE(drop(*field->viewport(), words, &overlay));
    EXPECT_FALSE(overlay);
    EXPECT_EQ(field->text(), "dropped words");
    viewModel.setComposerText({});
  }
}

// A drop of many files at once is queued in slices over several turns, in drop order; the strip
// grows to its bound and scrolls from there, and the pane keeps its size.
TEST_F(ConversationAttachmentsTest, ManyDroppedFilesQueueInSlicesInABoundedScrollingStrip) {
  constexpr int fileCount = 100;
  show({chat("100", "Ada", messages(2))}, "100");
  ASSERT_TRUE(settle());
  QList<QUrl> urls;
  QStringList expected;
  for (int n = 0; n < fileCount; ++n) {
    const QString name = QStringLiteral("file-%1.txt").arg(n, 3, 10, QLatin1Char('0'));
    write(name, "words");
    urls << url(name);
    expected << "document:" + name;
  }
  const QSize paneSize = pane->size();
  QSignalSpy changes(&viewModel, &ChatViewModel::pendingAttachmentsChanged);
  QMimeData files;
  files.setUrls(urls);
  EXPECT_TRUE(drop(pane->header(), files));
  ASSERT_TRUE(waitForIntake());
  EXPECT_EQ(queued(), expected);
  EXPECT_GE(changes.count(), fileCount / AttachmentIntake::filesPerTurn);
  QTest::qWait(50);

  auto *composer = qobject_cast<ComposerView *>(pane->composer());
  ASSERT_TRUE(composer);
  AttachmentStrip &strip = composer->attachmentStrip();
  EXPECT_EQ(strip.tiles().size(), fileCount);
  EXPECT_LE(strip.height(), strip.maximumStripHeight());
  EXPECT_GT(strip.height(), 0);
  EXPECT_GT(strip.scrollArea().verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(pane->size(), paneSize);
  EXPECT_GT(pane->transcriptView()->height(), paneSize.height() / 3);
}
