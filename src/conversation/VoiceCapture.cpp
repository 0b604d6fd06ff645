#include "conversation/VoiceCapture.h"

#include "platform/BlockingCallThread.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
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

// The first call may scan the plugin registry, which takes seconds when it is empty.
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

// The pipeline and what the capture's thread and GStreamer's threads touch. Only the capture's
// thread calls into GStreamer: it holds the last reference, so the pipeline is also stopped
// there.
struct VoiceCapture::Pipeline {
  // Set on the main thread before the pipeline is handed over, never changed afterwards.
  QPointer<VoiceCapture> owner;
  GstElement *element = nullptr;
  std::atomic<qint64> encodedBuffers{0};
  // Buffers the muxer handed to the file: with the encoded ones, what finishing has got done.
  std::atomic<qint64> writtenBuffers{0};

  qint64 progress() const {
    return encodedBuffers.load(std::memory_order_relaxed) +
           writtenBuffers.load(std::memory_order_relaxed);
  }

  ~Pipeline() { stop(); }

  // A step for the owner on the main thread, dropped when the owner is gone by then.
  template <class Step> void relay(Step step) const {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [owner = owner, step = std::move(step)] {
          if (owner)
            step(*owner);
        },
        Qt::QueuedConnection);
  }

  bool play(const QString &path) {
    if (!gstreamerReady() || !build(path))
      return false;
    if (gst_element_set_state(element, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE)
      return true;
    stop();
    return false;
  }

  void stop() {
    if (!element)
      return;
    // Stopping joins the streaming threads: no bus message is relayed after this.
    gst_element_set_state(element, GST_STATE_NULL);
    GstBus *bus = gst_element_get_bus(element);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(element);
    element = nullptr;
  }

  static void countBuffers(GstElement *element, const char *padName, std::atomic<qint64> *counter) {
    GstPad *pad = gst_element_get_static_pad(element, padName);
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *, gpointer data) {
          static_cast<std::atomic<qint64> *>(data)->fetch_add(1, std::memory_order_relaxed);
          return GST_PAD_PROBE_OK;
        },
        counter, nullptr);
    gst_object_unref(pad);
  }

  bool build(const QString &path) {
    element = gst_pipeline_new("voice-note");
    GstElement *source = makeVoiceSource();
    GstElement *convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement *resample = gst_element_factory_make("audioresample", nullptr);
    GstElement *caps = gst_element_factory_make("capsfilter", nullptr);
    GstElement *encoder = gst_element_factory_make(voiceEncoderFactory, nullptr);
    GstElement *muxer = gst_element_factory_make(voiceMuxerFactory, nullptr);
    GstElement *sink = gst_element_factory_make("filesink", nullptr);
    GstElement *elements[] = {source, convert, resample, caps, encoder, muxer, sink};
    bool complete = element != nullptr;
    for (GstElement *made : elements)
      complete = complete && made != nullptr;
    if (!complete) {
      for (GstElement *made : elements) {
        if (made)
          gst_object_unref(made);
      }
      stop();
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

    gst_bin_add_many(GST_BIN(element), source, convert, resample, caps, encoder, muxer, sink,
                     nullptr);
    if (!gst_element_link_many(source, convert, resample, caps, encoder, muxer, sink, nullptr)) {
      stop();
      return false;
    }

    // Counting encoded buffers tells a file with audio from one that only has a header; counting
    // what reaches the file too tells a slow finish from a stuck one.
    countBuffers(encoder, "src", &encodedBuffers);
    countBuffers(sink, "sink", &writtenBuffers);

    // Bus messages arrive on GStreamer's threads; the two that matter go to the main thread.
    GstBus *bus = gst_element_get_bus(element);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus *, GstMessage *message, gpointer data) {
          int kind = -1;
          if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
            kind = voiceBusEndOfStream;
          else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            kind = voiceBusError;
          if (kind >= 0)
            static_cast<Pipeline *>(data)->relay(
                [kind](VoiceCapture &capture) { capture.handleBusMessage(kind); });
          gst_message_unref(message);
          return GST_BUS_DROP;
        },
        this, nullptr);
    gst_object_unref(bus);
    return true;
  }
};

VoiceCapture::VoiceCapture(QObject *parent)
    : QObject(parent), thread_(std::make_unique<BlockingCallThread>()) {
  finishWait_.setSingleShot(true);
  finishWait_.setInterval(finishWaitMs);
  connect(&finishWait_, &QTimer::timeout, this, &VoiceCapture::finishWaitEnded);
}

VoiceCapture::~VoiceCapture() {
  discardPipeline();
}

void VoiceCapture::discardPipeline() {
  if (!pipeline_)
    return;
  // The call holds the last reference: the pipeline stops on the capture's thread.
  thread_->post([pipeline = std::exchange(pipeline_, nullptr)]() mutable { pipeline.reset(); });
}

void VoiceCapture::discard() {
  finishWait_.stop();
  phase_ = Phase::over;
  discardPipeline();
  if (!path_.isEmpty())
    thread_->post([path = path_] { QFile::remove(path); });
  QFile::remove(path_);
}

void VoiceCapture::start(const QString &path) {
  if (phase_ != Phase::idle)
    return;
  phase_ = Phase::starting;
  path_ = path;
  pipeline_ = std::make_shared<Pipeline>();
  pipeline_->owner = this;
  thread_->post([pipeline = pipeline_, path] {
    const bool ok = pipeline->play(path);
    pipeline->relay([ok](VoiceCapture &capture) { capture.handleStarted(ok); });
  });
}

void VoiceCapture::handleStarted(bool ok) {
  if (phase_ != Phase::starting)
    return;
  hasStarted_ = ok;
  if (!ok) {
    finishWait_.stop();
    discardPipeline();
    phase_ = Phase::over;
    emit started(false);
    if (finishAsked_)
      emit finished(false);
    return;
  }
  phase_ = Phase::recording;
  emit started(true);
  // An error the pipeline reported before its start was answered ends the recording now.
  if (errorWhileStarting_) {
    if (finishAsked_)
      phase_ = Phase::finishing;
    handleBusMessage(voiceBusError);
    return;
  }
  if (finishAsked_)
    sendEndOfStream();
}

void VoiceCapture::finish() {
  if (finishAsked_ || phase_ == Phase::idle || phase_ == Phase::over)
    return;
  finishAsked_ = true;
  finishProgress_ = pipeline_ ? pipeline_->progress() : 0;
  finishWaits_ = 0;
  finishWait_.start();
  if (phase_ == Phase::recording)
    sendEndOfStream();
}

void VoiceCapture::sendEndOfStream() {
  phase_ = Phase::finishing;
  // End of stream from the source lets the muxer write its index before the file closes.
  thread_->post([pipeline = pipeline_] {
    if (pipeline->element)
      gst_element_send_event(pipeline->element, gst_event_new_eos());
  });
}

void VoiceCapture::finishWaitEnded() {
  // A busy machine makes finishing slow, not stuck: while the pipeline still encodes or writes,
  // the recording is given another wait rather than thrown away.
  const qint64 progress = pipeline_ ? pipeline_->progress() : finishProgress_;
  if (progress != finishProgress_ && ++finishWaits_ < finishWaitsAtMost) {
    finishProgress_ = progress;
    finishWait_.start();
    return;
  }
  end(false);
}

void VoiceCapture::handleBusMessage(int kind) {
  // A streaming thread can fail while the start is still being answered: kept for the answer.
  if (phase_ == Phase::starting && kind == voiceBusError)
    errorWhileStarting_ = true;
  if (phase_ != Phase::recording && phase_ != Phase::finishing)
    return;
  if (kind == voiceBusError) {
    if (phase_ == Phase::finishing) {
      end(false);
      return;
    }
    discardPipeline();
    phase_ = Phase::over;
    emit failed();
    return;
  }
  if (phase_ == Phase::finishing)
    end(pipeline_->encodedBuffers.load() > 0);
}

void VoiceCapture::end(bool ok) {
  if (phase_ == Phase::over || phase_ == Phase::idle)
    return;
  finishWait_.stop();
  discardPipeline();
  phase_ = Phase::over;
  emit finished(ok);
}
