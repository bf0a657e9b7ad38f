/*
 * Moves packets from the open capture stream into the sample ring on a thread of its own. The
 * constructor copies the stream's width and mono flag before the thread starts, so the stream must
 * already be open. Each signal makes Execute drain the stream through onPacket, which converts,
 * appends and counts one packet.
 */
#include "audio/WasIn.h"

#include "audio/ThreadName.h"

namespace sonvera {

namespace {

constexpr int kCaptureWaitMs = 400;

SampleFormat formatOfBits(int bits) {
    return bits == 16   ? SampleFormat::Int16
           : bits == 24 ? SampleFormat::Int24Packed
                        : SampleFormat::Int32;
}

}  // namespace

void writeCapturePacket(SampleRing& ring, const void* data, int frames, int bits, bool mono,
                        const CaptureRouting& routing) {
    if (frames <= 0) return;
    const bool two = routing.twoMics && !mono;
    if (!data) {
        SampleRingWriter w(ring);
        for (int i = 0; i < frames; ++i) {
            if (two)
                w.put(0.0, 0.0);
            else
                w.put(0.0);
        }
        w.commit();
        return;
    }
    if (bits != 16 && bits != 24 && bits != 32) return;
    const int channels = mono ? 1 : 2;
    // With mono and measurementLeft false and twoMics true, meas is 1 and the reference channel is
    // 1 - 1 = 0; -1 is passed when there is no reference channel.
    const int meas = mono || routing.measurementLeft ? 0 : 1;
    writeInterleaved(ring, data, frames, channels, formatOfBits(bits), meas, two ? 1 - meas : -1);
}

TwasIn::TwasIn(TWasAudio& audio, SampleRing& ring, CaptureRouting routing)
    : audio_(audio), ring_(ring), routing_(routing) {
    const TDevInfo info = audio_.GetInInfo();
    bits_ = info.bits;
    mono_ = info.isMono;
    thread_ = std::thread([this] { Execute(); });
}

TwasIn::~TwasIn() {
    Terminate();
    WaitFor();
}

void TwasIn::WaitFor() {
    if (thread_.joinable()) thread_.join();
}

void TwasIn::onPacket(void* self, const void* data, int frames) {
    auto* t = static_cast<TwasIn*>(self);
    writeCapturePacket(t->ring_, data, frames, t->bits_, t->mono_, t->routing_);
    t->frames_.fetch_add(frames, std::memory_order_relaxed);
    if (!data) t->holes_.fetch_add(frames, std::memory_order_relaxed);
}

void TwasIn::Execute() {
    NameThisThread("sv-was-in");
    while (!terminated_.load()) {
        // A time-out returns to the terminated_ test, so on an idle stream WaitFor is held up by
        // about one wait at most.
        if (!audio_.waitCaptureEvent(kCaptureWaitMs)) continue;
        if (terminated_.load()) break;
        audio_.readCapture(&TwasIn::onPacket, this);
    }
}

}  // namespace sonvera
