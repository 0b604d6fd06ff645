#include "transcript/TranscriptScriptCall.h"

#include "core/HtmlEscaping.h"

#include <QVariantMap>

namespace TranscriptScriptCall {

QString wrap(const QString &script) {
  // Indirect eval runs the text as a global script and yields its completion value, so scripts
  // made of several statements keep working unchanged.
  return QStringLiteral("(() => { try { return {ok: true, value: (0, eval)(%1)}; }"
                        " catch (error) { return {ok: false, error: String(error && error.message"
                        " !== undefined ? error.message : error)}; } })()")
      .arg(HtmlEscaping::scriptString(script));
}

Result parse(const QVariant &answer) {
  if (answer.typeId() != QMetaType::QVariantMap)
    return {false, {}, QStringLiteral("The script gave no answer")};
  const QVariantMap map = answer.toMap();
  if (map.value(QStringLiteral("ok")).toBool())
    return {true, map.value(QStringLiteral("value")), {}};
  return {false, {}, map.value(QStringLiteral("error")).toString()};
}

} // namespace TranscriptScriptCall
