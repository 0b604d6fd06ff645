/*
 * Hands out the page scripts, read from the application's resources and completed with values from
 * the C++ side. A script without arguments is built on its first call and kept in a function-local
 * static, so the returned reference stays valid and later calls read nothing. The doors that take
 * an argument keep a template instead and fill in a copy on each call. Markers are replaced as
 * plain text, so a marker's spelling must match in the resource and here.
 */
#include "transcript/TranscriptScripts.h"

#include "core/HtmlEscaping.h"
#include "transcript/PageSignalBudget.h"
#include "transcript/RenderProcessWatch.h"
#include "transcript/TranscriptPageContract.h"
#include "transcript/TranscriptReactions.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QString transcriptScriptsResource(const char *name) {
  QFile file(QStringLiteral(":/transcript/scripts/%1").arg(QLatin1String(name)));
  // Q_ASSERT_X disappears from release builds, and the attribute keeps the then unused variable
  // from raising a warning.
  [[maybe_unused]] const bool opened = file.open(QIODevice::ReadOnly);
  Q_ASSERT_X(opened, "TranscriptScripts", name);
  return QString::fromUtf8(file.readAll());
}

} // namespace

namespace TranscriptScripts {

const QString &documentLink() {
  static const QString script = transcriptScriptsResource("document-link.js");
  return script;
}

const QString &pageStorage() {
  static const QString script = transcriptScriptsResource("page-storage.js");
  return script;
}

const QString &scrollKeeper() {
  static const QString script = transcriptScriptsResource("scroll-keeper.js");
  return script;
}

const QString &reactions() {
  // The lambda runs once, so the choices are those of the first call. Each becomes a script string
  // and the list an array literal: two choices x and y give [x,y], none gives [].
  static const QString script = [] {
    QStringList literals;
    for (const QString &emoji : TranscriptReactions::choices())
      literals << HtmlEscaping::scriptString(emoji);
    QString text = transcriptScriptsResource("reactions.js");
    text.replace(QLatin1String("__QUORVEX_REACTION_CHOICES__"), u'[' + literals.join(u',') + u']');
    return text;
  }();
  return script;
}

const QString &domUpdate() {
  static const QString script = transcriptScriptsResource("dom-update.js");
  return script;
}

const QString &messageStyleBridge() {
  static const QString script = transcriptScriptsResource("message-style-bridge.js");
  return script;
}

const QString &desktopGuard() {
  static const QString script = transcriptScriptsResource("desktop-guard.js");
  return script;
}

const QString &signalGuard() {
  // The limits come from the constants the C++ side uses, so both sides keep the same numbers. The
  // action and bridge names go in as they stand, with no quotes or escaping added.
  static const QString script = transcriptScriptsResource("signal-guard.js")
                                    .replace(QLatin1String("__QUORVEX_ADDRESS_CAP__"),
                                             QString::number(PageSignalBudget::addressCapChars))
                                    .replace(QLatin1String("__QUORVEX_COUNT_MS__"),
                                             QString::number(PageSignalBudget::countMs))
                                    .replace(QLatin1String("__QUORVEX_COUNTS_ACTION__"),
                                             QLatin1String(PageSignalBudget::countsAction))
                                    .replace(QLatin1String("__QUORVEX_BRIDGE__"),
                                             QLatin1String(TranscriptPageContract::bridgeName));
  return script;
}

const QString &consoleCap() {
  static const QString script = transcriptScriptsResource("console-cap.js")
                                    .replace(QLatin1String("__QUORVEX_CONSOLE_CHARS__"),
                                             QString::number(PageSignalBudget::consoleChars))
                                    .replace(QLatin1String("__QUORVEX_CONSOLE_PARTS__"),
                                             QString::number(PageSignalBudget::consoleParts));
  return script;
}

const QString &permissionDoor() {
  static const QString script = transcriptScriptsResource("permission-door.js");
  return script;
}

const QString &documentOpenDoor() {
  static const QString script = transcriptScriptsResource("document-open-door.js");
  return script;
}

const QString &downloadDoor() {
  static const QString script = transcriptScriptsResource("download-door.js");
  return script;
}

namespace {

// text as a script's string literal.
QString stringLiteral(const QString &text) {
  // A QJsonDocument takes an array or an object at its top, not a bare string, so the text goes in
  // as an array's one element and the brackets are cut off. For a"b the JSON is ["a\"b"], 8 bytes,
  // of which the middle 6 are the literal.
  const QByteArray quoted = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(quoted.sliced(1, quoted.size() - 2));
}

} // namespace

QString frameDoor(const QString &guards) {
  // The template keeps its marker: replace changes a string in place, so it works on a copy and
  // the next call can write in other guards.
  static const QString script = transcriptScriptsResource("frame-door.js");
  return QString(script).replace(QLatin1String("__QUORVEX_FRAME_GUARDS__"), stringLiteral(guards));
}

// Step and budget are constants and filled in once, the token anew on each call. The frame marker
// receives an expression, not a value: it is evaluated where the script runs, so one source can
// serve every frame. The names apply, random and math must be in scope at that marker.
QString blobDoor(const QString &token) {
  static const QString script =
      transcriptScriptsResource("blob-door.js")
          .replace(QLatin1String("__QUORVEX_STEP__"),
                   QString::number(RenderProcessWatch::blobStepBytes))
          .replace(QLatin1String("__QUORVEX_BUDGET__"),
                   QString::number(RenderProcessWatch::appMemoryBudgetBytes));
  // Each frame's door names itself.
  return QString(script)
      .replace(QLatin1String("__QUORVEX_BLOB_TOKEN__"), token)
      .replace(QLatin1String("__QUORVEX_BLOB_FRAME__"),
               QStringLiteral("'' + apply(random, math, [])"));
}

} // namespace TranscriptScripts
