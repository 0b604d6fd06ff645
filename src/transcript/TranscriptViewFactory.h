/*
 * Declares the interface through which TranscriptViewModule obtains views from a plugin, whether
 * linked in or loaded.
 */
#pragma once

#include "transcript/TranscriptView.h"

#include <QtPlugin>

// Makes transcript views: what the transcript module offers its host.
class TranscriptViewFactory {
public:
  virtual ~TranscriptViewFactory() = default;
  virtual TranscriptView *createView(TranscriptPageWriter writer, TranscriptViewInput input,
                                     TranscriptCallbacks callbacks, QWidget *parent) = 0;
};

// TranscriptViewModule compares this string with the module's metadata before loading it, so both
// must be built with the same one.
#define QuorvexTranscriptViewFactory_iid "org.quorvex.Quorvex5.TranscriptViewFactory/1"
Q_DECLARE_INTERFACE(TranscriptViewFactory, QuorvexTranscriptViewFactory_iid)
