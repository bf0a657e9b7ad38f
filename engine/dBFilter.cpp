#include "engine/dBFilter.h"

namespace sonvera {

using namespace weighting;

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
    double s1a = c_.s1a, s1b = c_.s1b, s2a = c_.s2a, s2b = c_.s2b;
    const CCoefficients k = *cK_;
    const double gain = cCon;
    for (int32_t i = 0; i < Points; ++i) {
        const double gx = k.g1 * pIn[i];
        const double h1 = gx - 2.0 * s1b + s1a;
        const double k1 = k.c1 * s1b + k.c2 * s1a;
        const double w = h1 - k1;
        s1a = s1b;
        s1b = gx - k1;

        const double gw = k.g2 * w;
        const double h2 = gw + k.d1 * s2b + k.d2 * s2a;
        const double k2 = k.c3 * s2b + k.c4 * s2a;
        s2a = std::fabs(s2b) > kHistoryFloor ? s2b : 0.0;
        s2b = gw - k2;
        pIn[i] = (h2 - k2) * gain;
    }
    c_.s1a = s1a, c_.s1b = s1b, c_.s2a = s2a, c_.s2b = s2b;
}

double TdBFilter::getAValue(double FQ) const {
    const double f2 = FQ * FQ;
    // 12200^2, 20.6^2, 107.7^2 and 737.9^2
    const double d =
        std::sqrt(f2 + 11599.29) * (f2 + 424.36) * (f2 + 1.4884e8) * std::sqrt(f2 + 544496.41);
    if (d == 0.0) return 0.0;
    return 1.4884e8 * f2 * f2 * aConRichtig / d;
}

double TdBFilter::getCValue(double FQ) const {
    const double f2 = FQ * FQ;
    const double d = (424.36 + f2) * (f2 + 1.4884e8);
    if (d == 0.0) return 0.0;
    return f2 * 1.4884e8 * cCon / d;
}

}  // namespace sonvera
