#pragma once
// The calibration wizard's view of the running level engine: the peak holds
// kept for the calibration, the one-second RMS and the short-period energy
// mean without the calibration offset, per microphone (1 = M on channel 1,
// 2 = R on channel 2).

#include <functional>

#include "calibration/KalibrierungModel.h"
#include "engine/WertCreate.h"

namespace sonvera {

class WertLevelSource final : public CalLevelSource {
  public:
    // `volume` (optional) reads the capture device's input volume.
    explicit WertLevelSource(TWertCreate& wert, std::function<int()> volume = {})
        : wert_(wert), volume_(std::move(volume)) {}

    double peak(int mic) override {
        double p1 = 0, p2 = 0;
        wert_.GetCalPeak(p1, p2);
        return mic == 2 ? p2 : p1;
    }
    double rmsSlow(int mic) override { return wert_.GetRmsSlow(mic == 2); }
    double leqEnergy(int mic) override { return wert_.GetCalLeqFullScale(mic == 2); }
    int inputVolume() override { return volume_ ? volume_() : -1; }

  private:
    TWertCreate& wert_;
    std::function<int()> volume_;
};

}  // namespace sonvera
