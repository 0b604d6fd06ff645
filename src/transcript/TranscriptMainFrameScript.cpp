/*
 * Fills in a script for one world and injection point; a caller that wants it in sub-frames too
 * switches that on in the returned copy.
 */
#include "transcript/TranscriptMainFrameScript.h"

namespace TranscriptScripts {

QWebEngineScript mainFrameScript(const char *name, const QString &source,
                                 QWebEngineScript::InjectionPoint injectionPoint, quint32 world) {
  QWebEngineScript script;
  script.setName(QLatin1String(name));
  script.setSourceCode(source);
  script.setInjectionPoint(injectionPoint);
  script.setWorldId(world);
  script.setRunsOnSubFrames(false);
  return script;
}

} // namespace TranscriptScripts
