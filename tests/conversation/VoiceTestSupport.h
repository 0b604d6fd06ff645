#pragma once

#include "conversation/VoiceCapture.h"
#include "conversation/VoiceRecorder.h"
#include "support/PulseAudioServer.h"
#include "support/TestSupport.h"

#include <gst/gst.h>

namespace voicetest {

// How long a recording's steps may take on a starved machine (its audio server and GStreamer's
// threads waiting for a processor): a bound on waiting for an event, never a time waited.
constexpr int recordingStepWaitMs = 60000;

// Readies GStreamer in this process before a recorder counts its start: the first start
// otherwise scans the plugin registry of the test's fresh home and loads the pipeline's
// plugins, which on a starved machine takes longer than the recorder's start bound.
inline bool readyGStreamer() {
  static const bool ready = [] {
    if (!gst_init_check(nullptr, nullptr, nullptr))
      return false;
    for (const char *factory : {"pulsesrc", "audioconvert", "audioresample", "capsfilter",
                                "voaacenc", "mp4mux", "filesink"}) {
      GstElement *element = gst_element_factory_make(factory, nullptr);
      if (!element)
        return false;
      gst_object_unref(element);
    }
    return true;
  }();
  return ready;
}

// The recorder's pipeline plays: its start has been answered, the server has the recording
// stream running, and a second has been counted since, so that audio has reached the encoder
// (the file itself is written in large blocks and shows nothing earlier). On a starved machine
// the answer can come seconds after the server runs the stream.
inline bool waitForAudio(VoiceRecorder &recorder, PulseAudioServer &pulse) {
  const auto started = [&recorder] {
    const auto *capture = recorder.findChild<VoiceCapture *>();
    return capture && capture->hasStarted();
  };
  if (!testsupport::waitUntil(started, recordingStepWaitMs) ||
      !testsupport::waitUntil([&] { return pulse.hasRunningRecording(); }, recordingStepWaitMs))
    return false;
  const qint64 from = recorder.elapsedSeconds();
  return testsupport::waitUntil([&] { return recorder.elapsedSeconds() > from; },
                                recordingStepWaitMs);
}

} // namespace voicetest
