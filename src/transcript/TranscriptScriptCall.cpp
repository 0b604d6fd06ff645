/*
 * Wraps a script so that its outcome comes back as a value, and turns that value into a Result.
 */
#include "transcript/TranscriptScriptCall.h"

#include <QVariantMap>

namespace TranscriptScriptCall {

QString wrapStatements(const QString &script) {
  static const QString before = QStringLiteral("(() => { try {\n");
  // The leading newline ends a line comment on the script's last line, which would otherwise
  // swallow the closing code; the semicolon ends a last statement written without one.
  static const QString after =
      QStringLiteral("\n; return {ok: true}; } catch (error) { return {ok: false, error:"
                     " String(error && error.message !== undefined ? error.message : error)}; }"
                     " })()");
  return before + script + after;
}

Result parse(const QVariant &answer) {
  if (answer.typeId() != QMetaType::QVariantMap)
    return {false, QStringLiteral("The script gave no answer")};
  const QVariantMap map = answer.toMap();
  if (map.value(QStringLiteral("ok")).toBool())
    return {true, {}};
  return {false, map.value(QStringLiteral("error")).toString()};
}

} // namespace TranscriptScriptCall
