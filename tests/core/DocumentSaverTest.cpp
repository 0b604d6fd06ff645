/*
 * Follows a document from the suggested file name through the panel, the fetch and the copy to its
 * end, in success, failure and cancel. Most cases script the panel and alert through SaverFixture;
 * the last one drives the real dialogs. A save asks for a destination, then calls the given load
 * function, whose completion takes either a path or an error; the copy and the alert come after
 * that completion has returned, so the tests wait for them. The copy itself is also tested
 * directly through copyAttachment.
 */
#include "core/DocumentSaver.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

Message documentMessage(std::optional<QString> name) {
  Message message;
  message.id = QStringLiteral("5");
  message.documentName = std::move(name);
  return message;
}

// ASSERT_TRUE needs a function returning void, and a failure leaves only this helper, not the
// test. The file is closed, and so written out, when the function returns.
void writeFile(const QString &path, const QByteArray &contents) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(contents);
}

// A file that cannot be opened reads as empty, so the expectations compare with contents that are
// not empty.
QByteArray readFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList hiddenCopies(const QString &folder) {
  // Names that start with a dot are hidden on Unix and would be left out without QDir::Hidden, so
  // a leftover copy would go unnoticed.
  return QDir(folder).entryList({QStringLiteral(".quorvex-save-*")},
                                QDir::Files | QDir::Hidden | QDir::System);
}

// A saver whose panel and alert are scripted: the panel answers with `destination` (or waits
// when `holdPanel` is set) and records the suggested name; alerts are recorded, not shown.
struct SaverFixture {
  // Without a value the panel answers as if the user had cancelled it.
  std::optional<QString> destination;
  bool holdPanel = false;
  QStringList suggestions;
  DocumentSaver::DestinationCompletion heldCompletion;
  QList<QPair<QString, QString>> alerts;
  // Declared last, so it is built after the members its two callbacks use and destroyed before
  // them.
  DocumentSaver saver{
      [this](const QString &name, const DocumentSaver::DestinationCompletion &completion) {
        suggestions << name;
        if (holdPanel)
          heldCompletion = completion;
        else
          completion(destination);
      },
      [this](const QString &message, const QString &informative) {
        alerts.append({message, informative});
      }};
};

} // namespace

TEST(DocumentSaver, SuggestedNames) {
  // A colon becomes a dash, only the part after the last slash counts, and control characters go,
  // as does U+202E, which reverses the display order and can disguise an ending. If nothing usable
  // is left, as with "dir/" or "..", the name is "Document".
  const QList<QPair<QString, QString>> cases = {
      {QStringLiteral("report:2024.pdf"), QStringLiteral("report-2024.pdf")},
      {QStringLiteral("a/b/c.txt"), QStringLiteral("c.txt")},
      {QStringLiteral("\x01\x02\n\t"), QStringLiteral("Document")},
      {QStringLiteral(".."), QStringLiteral("Document")},
      {QStringLiteral("."), QStringLiteral("Document")},
      {QStringLiteral("dir/"), QStringLiteral("Document")},
      {QStringLiteral(""), QStringLiteral("Document")},
      {QStringLiteral("in\nvoice\u202Etxt.exe"), QStringLiteral("invoicetxt.exe")},
      {QStringLiteral(" spaced name .tar.gz"), QStringLiteral(" spaced name .tar.gz")},
      {QStringLiteral("\U0001F4C4 notes.md"), QStringLiteral("\U0001F4C4 notes.md")},
  };
  for (const auto &[input, expected] : cases)
    EXPECT_EQ(DocumentSaver::suggestedName(input), expected) << input.toStdString();
}

TEST(DocumentSaver, SavesFetchedFileAndReportsEachStep) {
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("fetched.bin"));
  writeFile(source, "payload");
  SaverFixture f;
  f.destination = dir.filePath(QStringLiteral("out/report-2024.pdf"));
  // The folder is made by the test; only the file inside it is the saver's to create.
  QDir(dir.path()).mkdir(QStringLiteral("out"));

  QList<std::optional<QString>> statuses;
  QObject::connect(&f.saver, &DocumentSaver::statusChanged, [&] { statuses << f.saver.status(); });
  DocumentSaver::LoadCompletion pendingLoad;
  // The completion is kept rather than called, which holds the save in its download stage for the
  // checks below.
  f.saver.save(documentMessage(QStringLiteral("report:2024.pdf")),
               [&](const DocumentSaver::LoadCompletion &done) { pendingLoad = done; });

  EXPECT_EQ(f.suggestions, QStringList{QStringLiteral("report-2024.pdf")});
  EXPECT_TRUE(f.saver.isBusy());
  EXPECT_EQ(f.saver.status(), QStringLiteral("Downloading report-2024.pdf\u2026"));
  ASSERT_TRUE(pendingLoad);

  pendingLoad(source);
  EXPECT_EQ(f.saver.status(), QStringLiteral("Saving report-2024.pdf\u2026"));
  // Still busy although the completion has returned: the copy ends later, while waitUntil runs.
  EXPECT_TRUE(f.saver.isBusy());
  ASSERT_TRUE(testsupport::waitUntil([&] { return !f.saver.isBusy(); }));

  EXPECT_EQ(f.saver.status(), std::nullopt);
  // One change each for "Downloading", "Saving" and the final clearing.
  EXPECT_EQ(statuses.size(), 3);
  EXPECT_EQ(readFile(*f.destination), "payload");
  // The fetched file is copied, not moved.
  EXPECT_EQ(readFile(source), "payload");
  EXPECT_TRUE(hiddenCopies(dir.filePath(QStringLiteral("out"))).isEmpty());
  EXPECT_TRUE(f.alerts.isEmpty());
}

TEST(DocumentSaver, SecondSaveWhileBusyDoesNothing) {
  SaverFixture f;
  f.destination = QStringLiteral("/tmp/unused");
  int loads = 0;
  // Never answers, so the first save stays busy and nothing is written to the destination.
  auto load = [&](const DocumentSaver::LoadCompletion &) { ++loads; };
  f.saver.save(documentMessage(QStringLiteral("a.txt")), load);
  // Made after the first save, so it counts only what the second one emits.
  QSignalSpy statusSpy(&f.saver, &DocumentSaver::statusChanged);
  f.saver.save(documentMessage(QStringLiteral("b.txt")), load);

  EXPECT_EQ(f.suggestions, QStringList{QStringLiteral("a.txt")});
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(statusSpy.count(), 0);
  EXPECT_TRUE(f.saver.isBusy());
}

TEST(DocumentSaver, FetchFailureEndsWithStatusAndAlertAndCancelKeepsIt) {
  SaverFixture f;
  // The folder need not exist, since the fetch fails before anything is copied.
  f.destination = QStringLiteral("/tmp/x/notes.txt");
  const QString sentence = QStringLiteral("Connect to Telegram before downloading this file.");
  bool stateSetWhenCompletionReturned = false;
  f.saver.save(documentMessage(QStringLiteral("notes.txt")),
               [&](const DocumentSaver::LoadCompletion &done) {
                 done(DocumentSaveError{sentence});
                 done(QStringLiteral("/tmp/ignored-second-answer")); // a second answer is ignored
                 // Read inside the load function, right after the answers, to show that the busy
                 // flag and the status are settled before the completion returns.
                 stateSetWhenCompletionReturned = !f.saver.isBusy() && f.saver.status();
               });

  // The completion returns before the user has to answer the alert.
  EXPECT_TRUE(stateSetWhenCompletionReturned);
  EXPECT_TRUE(f.alerts.isEmpty());
  EXPECT_FALSE(f.saver.isBusy());
  EXPECT_EQ(f.saver.status(), QStringLiteral("Could not save attachment: ") + sentence);
  // The alert comes from a later turn of the event loop, so it has to be waited for.
  ASSERT_TRUE(testsupport::waitUntil([&] { return !f.alerts.isEmpty(); }));
  ASSERT_EQ(f.alerts.size(), 1);
  EXPECT_EQ(f.alerts[0].first, QStringLiteral("Could not save attachment"));
  EXPECT_EQ(f.alerts[0].second, sentence);

  // Cancelling the next panel changes nothing but the busy flag.
  f.destination.reset();
  // Made after the failure, so a count of 0 means that the cancelled save did not touch the
  // status.
  QSignalSpy statusSpy(&f.saver, &DocumentSaver::statusChanged);
  bool loadCalled = false;
  f.saver.save(documentMessage(QStringLiteral("notes.txt")),
               [&](const DocumentSaver::LoadCompletion &) { loadCalled = true; });
  EXPECT_FALSE(loadCalled);
  EXPECT_FALSE(f.saver.isBusy());
  EXPECT_EQ(statusSpy.count(), 0);
  EXPECT_EQ(f.saver.status(), QStringLiteral("Could not save attachment: ") + sentence);
  EXPECT_EQ(f.alerts.size(), 1);
}

TEST(DocumentSaver, CopyFailureLeavesExistingDestinationAndNoHiddenFile) {
  QTemporaryDir dir;
  const QString destination = dir.filePath(QStringLiteral("kept.txt"));
  // The file already at the destination must survive a copy that fails.
  writeFile(destination, "original");
  SaverFixture f;
  f.destination = destination;
  f.saver.save(documentMessage(QStringLiteral("kept.txt")),
               [&](const DocumentSaver::LoadCompletion &done) {
                 // No such file was ever made, so the fetch looks successful and the failure comes
                 // in the copy.
                 done(dir.filePath(QStringLiteral("vanished-before-copy")));
               });
  ASSERT_TRUE(testsupport::waitUntil([&] { return !f.alerts.isEmpty(); }));

  ASSERT_EQ(f.alerts.size(), 1);
  // The wording is not fixed here; it only must not be empty, and the status must carry the same
  // words.
  EXPECT_FALSE(f.alerts[0].second.isEmpty());
  EXPECT_EQ(f.saver.status(), QStringLiteral("Could not save attachment: ") + f.alerts[0].second);
  EXPECT_EQ(readFile(destination), "original");
  EXPECT_TRUE(hiddenCopies(dir.path()).isEmpty());
}

TEST(DocumentSaver, CopyReplacesExistingFile) {
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("new.txt"));
  const QString destination = dir.filePath(QStringLiteral("old.txt"));
  writeFile(source, "new contents");
  // Longer than the new contents, 28 bytes against 12, so a write over the old file without
  // cutting it would leave a tail that the check below finds.
  writeFile(destination, "old contents that are longer");

  EXPECT_EQ(DocumentSaver::copyAttachment(source, destination), std::nullopt);
  EXPECT_EQ(readFile(destination), "new contents");
  EXPECT_EQ(readFile(source), "new contents");
  EXPECT_TRUE(hiddenCopies(dir.path()).isEmpty());
}

TEST(DocumentSaver, FailedReplaceRemovesHiddenCopy) {
  // A non-empty folder in the way: the hidden copy is made, then cannot take its place.
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("new.txt"));
  writeFile(source, "new contents");
  const QString destination = dir.filePath(QStringLiteral("taken"));
  // Makes both folders; "inside" keeps "taken" from being empty, so a file cannot take its place.
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("taken/inside")));

  const auto failure = DocumentSaver::copyAttachment(source, destination);
  ASSERT_TRUE(failure.has_value());
  EXPECT_TRUE(failure->contains(QStringLiteral("could not be replaced")));
  // The folder in the way keeps its contents after the failure.
  EXPECT_TRUE(QFileInfo(destination + QStringLiteral("/inside")).isDir());
  EXPECT_TRUE(hiddenCopies(dir.path()).isEmpty());
}

TEST(DocumentSaver, SavingTheFetchedFileOntoItselfSucceedsUntouched) {
  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("doc.txt"));
  writeFile(source, "same");
  const QString link = dir.filePath(QStringLiteral("link.txt"));
  ASSERT_TRUE(QFile::link(source, link));

  // Three ways to name one file: its own path, a symbolic link to it, and a path with a detour.
  // The folder "sub" is never made, so the last leads to doc.txt only once its ".." is worked out
  // on the text.
  for (const QString &destination :
       {source, link, dir.filePath(QStringLiteral("./sub/../doc.txt"))}) {
    EXPECT_EQ(DocumentSaver::copyAttachment(source, destination), std::nullopt);
    EXPECT_EQ(readFile(source), "same");
    // Putting a copy in place of the link would turn it into an ordinary file.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
  }
  EXPECT_TRUE(hiddenCopies(dir.path()).isEmpty());
}

TEST(DocumentSaver, DefaultPanelAndAlertShowTheirTexts) {
  QTemporaryDir dir;
  // Built without callbacks, so it shows the real file panel and message box.
  DocumentSaver saver;
  QString loadedDestinationStatus;
  saver.save(documentMessage(QStringLiteral("notes:1.txt")),
             [&](const DocumentSaver::LoadCompletion &done) {
               loadedDestinationStatus = saver.status().value_or(QString());
               done(DocumentSaveError{QStringLiteral("<i>No</i> such file.")});
             });

  QFileDialog *panel = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    // The saver does not hand out its panel, so it is looked for among the application's visible
    // top-level windows.
    for (QWidget *widget : QApplication::topLevelWidgets())
      if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
        panel = dialog;
    return panel != nullptr;
  }));
  EXPECT_EQ(panel->windowTitle(), QStringLiteral("Save Attachment"));
  EXPECT_EQ(panel->labelText(QFileDialog::Accept), QStringLiteral("Save"));
  EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_FALSE(panel->testOption(QFileDialog::ReadOnly));
  // value(0) gives an empty string when nothing is selected, so the check fails instead of reading
  // past the end.
  EXPECT_EQ(QFileInfo(panel->selectedFiles().value(0)).fileName(), QStringLiteral("notes-1.txt"));

  // The alert is a modal box: find it once it shows and dismiss it.
  QString alertText, alertInformative;
  Qt::TextFormat informativeFormat = Qt::AutoText;
  QTimer alertWatch;
  // Looks every 10 ms. The timer also fires while the modal box runs its own event loop, where the
  // test's code could not otherwise reach it.
  alertWatch.setInterval(10);
  QObject::connect(&alertWatch, &QTimer::timeout, [&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box)
      return;
    alertWatch.stop();
    alertText = box->text();
    alertInformative = box->informativeText();
    // This is the name Qt gives the label inside the box. If it is not found, the format stays
    // AutoText and the check for plain text fails.
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
      informativeFormat = label->textFormat();
    // Done last, after the texts have been read, because the click closes the box.
    box->button(QMessageBox::Ok)->click();
  });
  // Started before the panel is accepted, so that it is running when the alert appears.
  alertWatch.start();
  panel->selectFile(dir.filePath(QStringLiteral("chosen.txt")));
  // QFileDialog makes accept protected; through QDialog it is public, and being virtual it still
  // runs the file dialog's version.
  static_cast<QDialog *>(panel)->accept();

  // Accepting returned without waiting for the alert's answer.
  EXPECT_TRUE(alertText.isEmpty());
  EXPECT_FALSE(saver.isBusy());
  ASSERT_TRUE(testsupport::waitUntil([&] { return !alertText.isEmpty(); }));
  // The status names the file chosen in the panel, not the suggested notes-1.txt.
  EXPECT_EQ(loadedDestinationStatus, QStringLiteral("Downloading chosen.txt\u2026"));
  EXPECT_EQ(alertText, QStringLiteral("Could not save attachment"));
  EXPECT_EQ(alertInformative, QStringLiteral("<i>No</i> such file."));
  // Plain text makes the box show "<i>" as written instead of as italics.
  EXPECT_EQ(informativeFormat, Qt::PlainText);
  EXPECT_FALSE(saver.isBusy());

  // Cancelling the panel leaves the failure line.
  saver.save(documentMessage(std::nullopt), [](const DocumentSaver::LoadCompletion &) {});
  // Cleared so that the wait below has to find a visible panel again; the old pointer would end it
  // at once.
  panel = nullptr;
  ASSERT_TRUE(testsupport::waitUntil([&] {
    for (QWidget *widget : QApplication::topLevelWidgets())
      if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
        panel = dialog;
    return panel != nullptr;
  }));
  // The message has no document name, so the panel suggests "Document".
  EXPECT_EQ(QFileInfo(panel->selectedFiles().value(0)).fileName(), QStringLiteral("Document"));
  panel->reject();
  EXPECT_FALSE(saver.isBusy());
  EXPECT_EQ(saver.status(), QStringLiteral("Could not save attachment: <i>No</i> such file."));
}
