#pragma once

#include "transcript/WebMessageTranscriptView.h"

#include <QStringList>

// A transcript view's callbacks that note each action in calls, as "<action>:<message id>"
// ("reply:2", "loadOlder:1", "saveDocument:3"), "react:<emoji>:<message id>" and "drop:<path>".
// calls must outlive the callbacks.
TranscriptCallbacks recordingTranscriptCallbacks(QStringList &calls);
