#pragma once
// The correction procedure's view of the running level engine: the
// one-second RMS per input from TWertCreate and the correction mode's
// A-, C- and unweighted RMS from TCalcer (input 1 = the measurement
// microphone on channel 1, input 2 = the reference microphone on channel 2).
// Linear, relative to full scale, without calibration or correction.

#include <functional>

#include "calibration/GetKorrModel.h"
#include "engine/Calcer.h"
#include "engine/WertCreate.h"

namespace sonvera {

class KorrWertSource final : public KorrLevelSource {
  public:
    // `inVolume` and `outVolume` (optional) read the audio session's volumes
    // (0..100), -1 when there is none the operator could change.
    KorrWertSource(TWertCreate& wert, TCalcer& calcer, std::function<int()> inVolume = {},
                   std::function<int()> outVolume = {})
        : wert_(wert),
          calcer_(calcer),
          inVolume_(std::move(inVolume)),
          outVolume_(std::move(outVolume)) {}

    double rmsSlow(int input) override { return wert_.GetRmsSlow(input == 2); }
    void startGetKorr() override { calcer_.StartGetKorr(); }
    bool getKorrVal(double& a, double& c, double& z) override {
        return calcer_.GetKorrVal(a, c, z);
    }
    void getKorrVgl(double& a, double& c, double& z) override { calcer_.GetKorrVgl(a, c, z); }
    void stopGetKorr(double& a, double& c, double& z) override { calcer_.StopGetKorr(a, c, z); }
    int inputVolume() override { return inVolume_ ? inVolume_() : -1; }
    int outputVolume() override { return outVolume_ ? outVolume_() : -1; }

  private:
    TWertCreate& wert_;
    TCalcer& calcer_;
    std::function<int()> inVolume_, outVolume_;
};

}  // namespace sonvera
