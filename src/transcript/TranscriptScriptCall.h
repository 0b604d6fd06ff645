#pragma once

#include <QString>
#include <QVariant>

// The web engine reports no script exceptions: a script that throws looks like one that returned
// nothing. Every script the transcript runs is wrapped so that it yields {ok, error}, and the
// answer is read back with parse().
namespace TranscriptScriptCall {

struct Result {
  bool ok = false;
  QString error;
};

// script's statements run inside a try (it yields {ok} or {ok, error}). The script goes in as it
// is, not as a string to evaluate, so its text is neither escaped nor parsed twice: a DOM update
// that carries a whole page costs once. For the application's own scripts only, whose statements
// are whole.
QString wrapStatements(const QString &script);
// The answer to a wrapped script; a missing or malformed answer (the page went away) fails.
Result parse(const QVariant &answer);

} // namespace TranscriptScriptCall
