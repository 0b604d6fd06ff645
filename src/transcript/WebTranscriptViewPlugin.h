#pragma once

#include "transcript/TranscriptViewFactory.h"

#include <QObject>

// The transcript module's entry: web-engine transcript views. The "quorvex-media" scheme is
// registered as the module is made, before any web engine object exists.
class WebTranscriptViewPlugin : public QObject, public TranscriptViewFactory {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QuorvexTranscriptViewFactory_iid)
  Q_INTERFACES(TranscriptViewFactory)
public:
  WebTranscriptViewPlugin();

  TranscriptView *createView(TranscriptPageWriter writer, TranscriptViewInput input,
                             TranscriptCallbacks callbacks, QWidget *parent) override;
};
