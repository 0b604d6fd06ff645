#include "conversation/VoiceCapture.h"

#include <atomic>
#include <gst/gst.h>

namespace {

// Sources in order of preference: PulseAudio (also PipeWire's PulseAudio service), then
// whatever GStreamer picks for the desktop.
constexpr const char *voiceSourceFactories[] = {"pulsesrc", "autoaudiosrc"};
constexpr auto voiceEncoderFactory = "voaacenc";
constexpr auto voiceMuxerFactory = "mp4mux";
// The encoder's bit rate for speech in one channel ("high" quality).
constexpr int voiceBitRate = 96000;

enum VoiceBusMessage { voiceBusEndOfStream, voiceBusError };

bool gstreamerReady() {
  static const bool ready = gst_init_check(nullptr, nullptr, nullptr);
  return ready;
}

GstElement *makeVoiceSource() {
  for (const char *factory : voiceSourceFactories) {
    if (GstElement *element = gst_element_factory_make(factory, nullptr))
      return element;
  }
  return nullptr;
}

} // namespace

// The pipeline and what its threads touch. Shared with the bus handler, which runs on
// GStreamer's threads until the pipeline is stopped.
struct VoiceCapture::Pipeline {
  GstElement *element = nullptr;
  std::atomic<qint64> encodedBuffers{0};

  ~Pipeline() {
    if (!element)
      return;
    // Stopping joins the streaming threads: no bus message is relayed after this.
    gst_element_set_state(element, GST_STATE_NULL);
    GstBus *bus = gst_element_get_bus(element);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(element);
  }
};

VoiceCapture::VoiceCapture(QObject *parent) : QObject(parent) {
  finishWait_.setSingleShot(true);
  finishWait_.setInterval(finishWaitMs);
  connect(&finishWait_, &QTimer::timeout, this, [this] { end(false); });
}

VoiceCapture::~VoiceCapture() = default;

bool VoiceCapture::start(const QString &path) {
  if (pipeline_ || !gstreamerReady())
    return false;
  auto pipeline = std::make_shared<Pipeline>();
  pipeline->element = gst_pipeline_new("voice-note");
  GstElement *source = makeVoiceSource();
  GstElement *convert = gst_element_factory_make("audioconvert", nullptr);
  GstElement *resample = gst_element_factory_make("audioresample", nullptr);
  GstElement *caps = gst_element_factory_make("capsfilter", nullptr);
  GstElement *encoder = gst_element_factory_make(voiceEncoderFactory, nullptr);
  GstElement *muxer = gst_element_factory_make(voiceMuxerFactory, nullptr);
  GstElement *sink = gst_element_factory_make("filesink", nullptr);
  GstElement *elements[] = {source, convert, resample, caps, encoder, muxer, sink};
  bool complete = pipeline->element != nullptr;
  for (GstElement *element : elements)
    complete = complete && element != nullptr;
  if (!complete) {
    for (GstElement *element : elements) {
      if (element)
        gst_object_unref(element);
    }
    return false;
  }

  // The mono, 44.1 kHz format is forced before the encoder: the source may offer anything.
  GstCaps *format = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, sampleRate, "channels",
                                        G_TYPE_INT, channelCount, nullptr);
  g_object_set(caps, "caps", format, nullptr);
  gst_caps_unref(format);
  g_object_set(encoder, "bitrate", voiceBitRate, nullptr);
  // The location is a property, never part of a parsed pipeline description.
  g_object_set(sink, "location", path.toLocal8Bit().constData(), nullptr);

  gst_bin_add_many(GST_BIN(pipeline->element), source, convert, resample, caps, encoder, muxer,
                   sink, nullptr);
  if (!gst_element_link_many(source, convert, resample, caps, encoder, muxer, sink, nullptr))
    return false;

  // Counting encoded buffers tells a file with audio from one that only has a header.
  GstPad *encoded = gst_element_get_static_pad(encoder, "src");
  gst_pad_add_probe(
      encoded, GST_PAD_PROBE_TYPE_BUFFER,
      [](GstPad *, GstPadProbeInfo *, gpointer data) {
        static_cast<Pipeline *>(data)->encodedBuffers.fetch_add(1, std::memory_order_relaxed);
        return GST_PAD_PROBE_OK;
      },
      pipeline.get(), nullptr);
  gst_object_unref(encoded);

  // Bus messages arrive on GStreamer's threads; the two that matter go to the main thread,
  // where they are dropped if this object is gone by then.
  GstBus *bus = gst_element_get_bus(pipeline->element);
  gst_bus_set_sync_handler(
      bus,
      [](GstBus *, GstMessage *message, gpointer data) {
        auto *self = static_cast<VoiceCapture *>(data);
        int kind = -1;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
          kind = voiceBusEndOfStream;
        else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
          kind = voiceBusError;
        if (kind >= 0)
          QMetaObject::invokeMethod(
              self, [self, kind] { self->handleBusMessage(kind); }, Qt::QueuedConnection);
        gst_message_unref(message);
        return GST_BUS_DROP;
      },
      this, nullptr);
  gst_object_unref(bus);

  pipeline_ = pipeline;
  if (gst_element_set_state(pipeline_->element, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    pipeline_.reset();
    return false;
  }
  finishing_ = false;
  return true;
}

void VoiceCapture::finish() {
  if (!pipeline_ || finishing_)
    return;
  finishing_ = true;
  finishWait_.start();
  // End of stream from the source lets the muxer write its index before the file closes.
  gst_element_send_event(pipeline_->element, gst_event_new_eos());
}

void VoiceCapture::handleBusMessage(int kind) {
  if (!pipeline_)
    return;
  if (kind == voiceBusError) {
    if (finishing_) {
      end(false);
      return;
    }
    finishWait_.stop();
    pipeline_.reset();
    emit failed();
    return;
  }
  if (finishing_)
    end(pipeline_->encodedBuffers.load() > 0);
}

void VoiceCapture::end(bool ok) {
  if (!pipeline_)
    return;
  finishWait_.stop();
  pipeline_.reset();
  finishing_ = false;
  emit finished(ok);
}
