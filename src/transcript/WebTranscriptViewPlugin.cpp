#include "transcript/WebTranscriptViewPlugin.h"

#include "platform/MediaScheme.h"
#include "transcript/WebMessageTranscriptView.h"

WebTranscriptViewPlugin::WebTranscriptViewPlugin() {
  MediaScheme::registerScheme();
}

TranscriptView *WebTranscriptViewPlugin::createView(TranscriptPageWriter writer,
                                                    TranscriptViewInput input,
                                                    TranscriptCallbacks callbacks,
                                                    QWidget *parent) {
  return new WebMessageTranscriptView(std::move(writer), std::move(input), std::move(callbacks),
                                      parent);
}
