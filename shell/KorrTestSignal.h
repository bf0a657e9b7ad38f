#pragma once
// The correction procedure's test signal on the program's render path: the
// pink noise of the main window's OutputSignal, switched and levelled as the
// procedure asks. Without a running render stream it does nothing.

#include <functional>

#include "audio/OutputSignal.h"
#include "calibration/GetKorrModel.h"

namespace sonvera {

class KorrTestSignal final : public KorrSignalOutput {
  public:
    // `ipChanged` (optional) hears the remote-control box.
    explicit KorrTestSignal(OutputSignal* signal, std::function<void(bool)> ipChanged = {})
        : signal_(signal), ipChanged_(std::move(ipChanged)) {}

    void setSignal(bool on) override {
        if (signal_) signal_->SetEnabled(on);
    }
    void setLevel(int dB) override {
        if (!signal_) return;
        // The mute level silences without switching off: the next level
        // given sounds at once.
        if (dB <= kMuteLevel)
            signal_->SetLevel(-200.0);
        else
            signal_->SetLevel(dB);
    }
    void ipControlChanged(bool on) override {
        if (ipChanged_) ipChanged_(on);
    }

  private:
    OutputSignal* signal_;
    std::function<void(bool)> ipChanged_;
};

}  // namespace sonvera
