#pragma once

#include <QString>
#include <QVariant>

// The web engine reports no script exceptions: a script that throws looks like one that returned
// nothing. Every script the transcript evaluates is wrapped so that it yields
// {ok, value, error}, and the answer is read back with parse().
namespace TranscriptScriptCall {

struct Result {
  bool ok = false;
  QVariant value;
  QString error;
};

// script evaluated unchanged (its completion value becomes "value"), inside a try.
QString wrap(const QString &script);
// The answer to a wrapped script; a missing or malformed answer (the page went away) fails.
Result parse(const QVariant &answer);

} // namespace TranscriptScriptCall
