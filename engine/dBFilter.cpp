/*
 * Runs the sample loops of dBFilter.h on one channel's stored state and evaluates the analogue
 * responses. A sample rate selects a coefficient pair and the matching A gain; each filter call
 * then continues from the state the previous call left, so blocks must arrive in signal order.
 */
#include "engine/dBFilter.h"

namespace sonvera {

using namespace weighting;

namespace {

#if SONVERA_VECTOR_FORMS
// The target attribute applies to the inlined body, so this wrapper is what turns runAC into AVX2
// code.
SONVERA_AVX2 void runACAvx2(const ACoefficients& ka, AState& sa, double aGain,
                            const CCoefficients& kc, CState& sc, double cGain, const double* in,
                            double* outA, double* outC, int32_t n) {
    runAC(ka, sa, aGain, kc, sc, cGain, in, outA, outC, n);
}
SONVERA_AVX512 void runACAvx512(const ACoefficients& ka, AState& sa, double aGain,
                                const CCoefficients& kc, CState& sc, double cGain, const double* in,
                                double* outA, double* outC, int32_t n) {
    runAC(ka, sa, aGain, kc, sc, cGain, in, outA, outC, n);
}
#endif

}  // namespace

TdBFilter::TdBFilter(int32_t sampleRate)
    : aCon(std::pow(10.0, 0.0625)),
      aConRichtig(std::pow(10.0, 0.1)),
      cCon(std::pow(10.0, 0.0095)),
      aGain_(aCon) {
    setSampleRate(sampleRate);
    clearFilter();
}

void TdBFilter::setSampleRate(int32_t sampleRate) {
    const bool own44k1 = sampleRate == 44100;
    const ACoefficients* a = own44k1 ? &kA44k1 : &kA48k;
    rate_ = sampleRate;
    // Going from 48000 to 96000 changes only rate_ and keeps the filter history. The constructor
    // also leaves here for such rates, relying on the initial aK_, cK_ and aGain_.
    if (a == aK_) return;
    aK_ = a;
    cK_ = own44k1 ? &kC44k1 : &kC48k;
    aGain_ = own44k1 ? 1.0 : aCon;
    clearFilter();
}

void TdBFilter::clearFilter() {
    a_ = AState{};
    c_ = CState{};
}

void TdBFilter::DoAFilterDouble(double* pIn, int32_t Points) {
    if (Points <= 0) return;
    runA<double>(*aK_, a_, pIn, Points, aGain_);
}

void TdBFilter::DoCFilterDouble(double* pIn, int32_t Points) {
    if (Points <= 0) return;
    // Works on local copies, so the state must be written back after the loop or the next call
    // would start from old history.
    double s1a = c_.s1a, s1b = c_.s1b, s2a = c_.s2a, s2b = c_.s2b;
    const CCoefficients k = *cK_;
    for (int32_t i = 0; i < Points; ++i)
        pIn[i] = stepC(k, s1a, s1b, s2a, s2b, pIn[i], cCon);
    c_.s1a = s1a, c_.s1b = s1b, c_.s2a = s2a, c_.s2b = s2b;
}

void TdBFilter::DoACFilterDouble(const double* pIn, double* outA, double* outC, int32_t Points) {
    if (Points <= 0) return;
#if SONVERA_VECTOR_FORMS
    switch (vectorpath::level()) {
        case vectorpath::Level::Avx512:
            return runACAvx512(*aK_, a_, aGain_, *cK_, c_, cCon, pIn, outA, outC, Points);
        case vectorpath::Level::Avx2:
            return runACAvx2(*aK_, a_, aGain_, *cK_, c_, cCon, pIn, outA, outC, Points);
        case vectorpath::Level::Baseline:
            break;
    }
#endif
    // Reached for the Baseline level and in builds without vector forms.
    runAC(*aK_, a_, aGain_, *cK_, c_, cCon, pIn, outA, outC, Points);
}

double TdBFilter::getAValue(double FQ) const {
    const double f2 = FQ * FQ;
    // 12200^2, 20.6^2, 107.7^2 and 737.9^2
    const double d =
        std::sqrt(f2 + 11599.29) * (f2 + 424.36) * (f2 + 1.4884e8) * std::sqrt(f2 + 544496.41);
    if (d == 0.0) return 0.0;
    // aConRichtig brings 1 kHz to unity: the bare quotient there is about 0.794, times 1.259 gives
    // 1.000.
    return 1.4884e8 * f2 * f2 * aConRichtig / d;
}

double TdBFilter::getCValue(double FQ) const {
    const double f2 = FQ * FQ;
    const double d = (424.36 + f2) * (f2 + 1.4884e8);
    if (d == 0.0) return 0.0;
    // At 1 kHz this gives about 0.993 * 1.022 = 1.015, or +0.13 dB, because cCon is also the
    // digital filter's gain.
    return f2 * 1.4884e8 * cCon / d;
}

}  // namespace sonvera
