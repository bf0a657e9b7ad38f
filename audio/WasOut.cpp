/*
 * Plays the test signal into the open render stream from a thread of its own. The constructor
 * takes the sample width from the stream before the thread starts, so the stream must already be
 * open. Execute then alternates waiting and writing, and onFill turns signal values into integer
 * codes for the block requested.
 */
#include "audio/WasOut.h"

#include <algorithm>
#include <cstring>

#include "audio/ThreadName.h"

namespace sonvera {

namespace {

constexpr int kRenderWaitMs = 500;

// Little-endian code of gain*s at full scale `fullScale`, clamped to the range.
int64_t code(double gain, double s, double fullScale) {
    // Clamping before scaling keeps a loud product inside the code range: at 16 bits, gain 2 with
    // s = 1 gives 32767, and with s = -1 gives -32767.
    const double v = std::clamp(gain * s, -1.0, 1.0) * fullScale;
    return std::llround(v);
}

void putLE(unsigned char* p, int64_t v, int bytes) {
    // The unsigned copy keeps the two's complement bits, so -2 in two bytes is stored as FE FF.
    const auto u = static_cast<uint64_t>(v);
    for (int b = 0; b < bytes; ++b)
        p[b] = static_cast<unsigned char>(u >> (8 * b));
}

struct Writer {
    int bytes;
    double fullScale;
};

Writer writerOf(int bits) {
    switch (bits) {
        case 16:
            return {2, 32767.0};
        case 24:
            return {3, 8388607.0};
        case 32:
            return {4, 2147483647.0};
        default:
            return {0, 0.0};
    }
}

}  // namespace

void writeRenderFrames(void* out, int frames, int bits, double gain, OutputSignal& signal) {
    const Writer w = writerOf(bits);
    auto* p = static_cast<unsigned char*>(out);
    if (w.bytes == 0) return;
    for (int i = 0; i < frames; ++i) {
        // next() is called once per frame; a call per channel would run the signal at twice its
        // speed.
        const int64_t c = code(gain, signal.next(), w.fullScale);
        putLE(p, c, w.bytes);
        putLE(p + w.bytes, c, w.bytes);
        p += 2 * w.bytes;
    }
}

TwasOut::TwasOut(TWasAudio& audio, OutputSignal& signal) : audio_(audio), signal_(signal) {
    bits_ = audio_.GetOutInfo().bits;
    thread_ = std::thread([this] { Execute(); });
}

TwasOut::~TwasOut() {
    Terminate();
    WaitFor();
}

void TwasOut::WaitFor() {
    if (thread_.joinable()) thread_.join();
}

void TwasOut::onFill(void* self, void* out, int frames) {
    auto* t = static_cast<TwasOut*>(self);
    writeRenderFrames(out, frames, t->bits_, t->gain_, t->signal_);
    t->frames_.fetch_add(frames, std::memory_order_relaxed);
}

void TwasOut::Execute() {
    NameThisThread("sv-was-out");
    while (!terminated_.load()) {
        // A time-out still tops the buffer up, so a missed signal never stalls.
        audio_.waitRenderEvent(kRenderWaitMs);
        if (terminated_.load()) break;
        gain_ = signal_.gain();
        audio_.writeRender(&TwasOut::onFill, this);
    }
}

}  // namespace sonvera
