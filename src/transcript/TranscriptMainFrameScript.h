#pragma once

#include <QString>
#include <QWebEngineScript>

namespace TranscriptScripts {

// A script as the transcript's page runs it: in the main frame alone, at injectionPoint, in the
// world with that id.
QWebEngineScript mainFrameScript(const char *name, const QString &source,
                                 QWebEngineScript::InjectionPoint injectionPoint, quint32 world);

} // namespace TranscriptScripts
