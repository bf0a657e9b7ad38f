#pragma once
// What the level engine and the meter thread pull from their owner at every
// reset. The desktop program answers from the current measurement set-up, the
// command line from its options, tests from a plain settings value.

#include <cmath>
#include <cstdint>

namespace sonvera {

// Weighting codes: 1 = A, 2 = C, anything else = none (Z, written as 4).
inline constexpr uint32_t kFilterA = 1;
inline constexpr uint32_t kFilterC = 2;
inline constexpr uint32_t kFilterZ = 4;

// Peak time constants as sample counts at 48 kHz.
inline constexpr int32_t kPeakWindowPeak = 2;
inline constexpr int32_t kPeakWindowImpulse = 1680;
inline constexpr int32_t kPeakWindowFast = 6000;
inline constexpr int32_t kPeakWindowSlow = 48000;

// Rating period code for "the whole measurement".
inline constexpr int32_t kRatingWholeMeasurement = -2;

// Microphone modes: 3 = two microphones, anything else one.
inline constexpr int32_t kMicModeTwo = 3;

class EngineConfig {
  public:
    virtual ~EngineConfig() = default;
    virtual int32_t GetSampleRate() const = 0;
    virtual bool UseSecondIn() const = 0;        // evaluate the reference microphone instead
    virtual double GetAKorrA() const = 0;        // K_A, dB
    virtual int32_t GetPeakSamples() const = 0;  // peak window N in samples
    virtual uint32_t GetPeakFilter() const = 0;
    virtual uint32_t GetLEQFilter() const = 0;
    virtual double GetCRef() const = 0;             // K_C, dB (never negative)
    virtual int32_t GetLeqSamples() const = 0;      // rating period in SubBlocks, or -2
    virtual int32_t GetSamplesLeqKurz() const = 0;  // short period in SubBlocks
    virtual int32_t GetMessDauerMin() const = 0;    // duration in minutes (moving window only)
    virtual int32_t GetSaveIntervalSec() const = 0;
    virtual double GetLeqLimitCorrected() const = 0;   // dB
    virtual double GetLeqWarnCorrected() const = 0;    // dB
    virtual double GetPeakLimitCorrected() const = 0;  // dB, with K_C already subtracted
    virtual double GetPeakWarnCorrected() const = 0;   // dB, with K_C already subtracted
    virtual int32_t GetMicMode() const = 0;
    virtual double GetRLZ() const = 0;  // meter peak release time in seconds; <= 0: hold

    // The short-period level may have a weighting and thresholds of its own
    // (rules that limit an A- and a C-weighted level side by side). By
    // default it is weighted and judged like the rating level.
    virtual uint32_t GetShortFilter() const { return GetLEQFilter(); }
    virtual double GetShortLimitCorrected() const { return GetLeqLimitCorrected(); }  // dB
    virtual double GetShortWarnCorrected() const { return GetLeqWarnCorrected(); }    // dB
};

// The weighting a filter code stands for: kFilterA, kFilterC or kFilterZ.
constexpr uint32_t WeightingOf(uint32_t code) {
    return code == kFilterA || code == kFilterC ? code : kFilterZ;
}

// A set-up held as plain values.
struct EngineSettings {
    int32_t sampleRate = 48000;
    bool useSecondIn = false;
    double kA = 0.0;
    int32_t peakSamples = kPeakWindowImpulse;
    uint32_t peakFilter = kFilterC;
    uint32_t leqFilter = kFilterA;
    double kC = 0.0;
    int32_t leqSamples = 1800 * 8;
    int32_t leqKurzSamples = 10 * 8;
    int32_t messDauerMin = 0;
    int32_t saveIntervalSec = 60;
    double leqLimit = 99.0;
    double leqWarn = 95.0;
    double peakLimit = 135.0;  // before subtracting K_C
    double peakWarn = 130.0;
    int32_t micMode = 1;
    double releaseSeconds = 1.5;
    // The short-period level's own weighting and thresholds (dB); 0 and NaN: the rating level's.
    uint32_t shortFilter = 0;
    double shortLimit = NAN;
    double shortWarn = NAN;
};

class SettingsEngineConfig final : public EngineConfig {
  public:
    explicit SettingsEngineConfig(EngineSettings s = {}) : s_(s) {}
    EngineSettings& settings() { return s_; }
    const EngineSettings& settings() const { return s_; }

    int32_t GetSampleRate() const override { return s_.sampleRate; }
    bool UseSecondIn() const override { return s_.useSecondIn; }
    double GetAKorrA() const override { return s_.kA; }
    int32_t GetPeakSamples() const override { return s_.peakSamples; }
    uint32_t GetPeakFilter() const override { return s_.peakFilter; }
    uint32_t GetLEQFilter() const override { return s_.leqFilter; }
    double GetCRef() const override { return s_.kC < 0 ? 0.0 : s_.kC; }
    int32_t GetLeqSamples() const override { return s_.leqSamples; }
    int32_t GetSamplesLeqKurz() const override { return s_.leqKurzSamples; }
    int32_t GetMessDauerMin() const override { return s_.messDauerMin; }
    int32_t GetSaveIntervalSec() const override { return s_.saveIntervalSec; }
    double GetLeqLimitCorrected() const override { return s_.leqLimit; }
    double GetLeqWarnCorrected() const override { return s_.leqWarn; }
    double GetPeakLimitCorrected() const override { return s_.peakLimit - GetCRef(); }
    double GetPeakWarnCorrected() const override { return s_.peakWarn - GetCRef(); }
    int32_t GetMicMode() const override { return s_.micMode; }
    double GetRLZ() const override { return s_.releaseSeconds; }
    uint32_t GetShortFilter() const override {
        return s_.shortFilter ? s_.shortFilter : s_.leqFilter;
    }
    double GetShortLimitCorrected() const override {
        return std::isnan(s_.shortLimit) ? s_.leqLimit : s_.shortLimit;
    }
    double GetShortWarnCorrected() const override {
        return std::isnan(s_.shortWarn) ? s_.leqWarn : s_.shortWarn;
    }

  private:
    EngineSettings s_;
};

}  // namespace sonvera
