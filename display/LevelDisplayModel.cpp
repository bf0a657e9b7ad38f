/*
 * Turns engine readings and a configuration into the texts, colour states and pixel boxes that the
 * level display paints. ReadEngineSnapshot or ReadEngineValues fills a LevelSnapshot,
 * ConfigFromPreset builds the LevelDisplayConfig, and BuildMainInfo, ModeLabel, BuildPeakPanel and
 * LimitRows derive the content from those two. Missing readings travel as values outside the valid
 * range and come out as the missing-value text. Most functions keep no state; what must survive
 * between calls sits in the caller's peak latch, ClipNotice, FieldChangeCache and
 * DisplayPublisher, and the publisher guards its arrays with a mutex. The layout and hit-test
 * functions are plain geometry and take sizes in pixels.
 */
#include "display/LevelDisplayModel.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "engine/EngineConfig.h"
#include "engine/WertCreate.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace {

// The lower bound is just above zero, so a reading of 0 or less counts as "no value" rather than
// as a level.
constexpr double kMinLevel = 0.000001;
constexpr double kMaxLevel = 200.0;
// Linear amplitudes may exceed full scale: 5.0 corresponds to about +14 dB relative to 1.0.
constexpr double kMaxLinear = 5.0;

// One catalogue row. A mode without a row is treated as unknown by IsDisplayMode, ModeTitle and
// BuildMainInfo, so a new mode needs an entry here as well as cases in valueOf and ModeLabel.
struct ModeInfo {
    int mode;
    int titleText;
    bool needsMeasurement;
};
// The catalogue: title text and whether the value exists only while measuring.
// Modes 19, 20 and 101..103 are titled from their label builders.
constexpr ModeInfo kModes[] = {
    {dmode::kNone, textid::modetitle::kNoDisplay, false},
    {dmode::kLeqK, textid::modetitle::kLeqShortTerm, false},
    {dmode::kLeq, textid::modetitle::kLeq, true},
    {dmode::kLeqPercent, textid::modetitle::kLeqPercent, true},
    {dmode::kPreviewLeq, textid::modetitle::kPreviewLeq, true},
    {dmode::kPreviewBoth, textid::modetitle::kPreviewBoth, true},
    {dmode::kMaxLeqK, textid::modetitle::kMaxLeqShortTerm, false},
    {dmode::kMaxLeq, textid::modetitle::kMaxLeq, true},
    {dmode::kLeqToLimit, textid::modetitle::kLeqToLimit, true},
    {dmode::kLeqKToLimit, textid::modetitle::kLeqShortTermToLimit, false},
    {dmode::kPreviewToLimit, textid::modetitle::kPreviewToLimit, true},
    {dmode::kPreviewBothToLimit, textid::modetitle::kPreviewBothToLimit, true},
    {dmode::kLeq120, textid::modetitle::kLeq120, true},
    {dmode::kRmsFast, textid::modetitle::kRmsFast, false},
    {dmode::kRmsSlow, textid::modetitle::kRmsSlow, false},
    {dmode::kLeqFull, textid::modetitle::kLeqFull, true},
    {dmode::kPeak, textid::modetitle::kPeak, false},
    {dmode::kBlockPeak, textid::display::kHighestPeakPeriod, true},
    {dmode::kMaxPeak, textid::display::kHighestPeakMeasurement, true},
    {dmode::kRmsFastPeakFilter, textid::modetitle::kRmsFast, false},
    {dmode::kRmsSlowPeakFilter, textid::modetitle::kRmsSlow, false},
    {dmode::kRmsHold, textid::display::kRmsSlowHold, false},
    {dmode::kDeltaRms, textid::display::kDeltaRmsSlow, false},
    {dmode::kDeltaRmsPeakFilter, textid::display::kDeltaRmsSlow, false},
};

// Linear search; the returned pointer refers to the constant table and stays valid, and nullptr
// marks an unknown mode.
const ModeInfo* findMode(int mode) {
    for (const auto& m : kModes)
        if (m.mode == mode) return &m;
    return nullptr;
}

// Modes judged and labelled by the peak part of the preset.
bool isPeakMode(int mode) {
    return mode == dmode::kPeak || mode == dmode::kBlockPeak || mode == dmode::kMaxPeak;
}
// Wider than isPeakMode: the RMS modes with the peak filter take their unit from that filter, but
// they are still judged by the Leq limits.
bool usesPeakFilter(int mode) {
    return isPeakMode(mode) || mode == dmode::kRmsFastPeakFilter ||
           mode == dmode::kRmsSlowPeakFilter || mode == dmode::kDeltaRmsPeakFilter;
}

// NaN fails both comparisons and is therefore rejected together with out-of-range values.
bool validLevel(double v) {
    return v >= kMinLevel && v <= kMaxLevel;
}
bool validLinear(double v) {
    return v >= kMinLevel && v <= kMaxLinear;
}

// Rounds halves away from zero. The decimals are clamped to the same 0..6 as in FormatLevel, so
// the rounded number and the printed text use the same precision.
double roundTo(double v, int decimals) {
    const double f = std::pow(10.0, std::clamp(decimals, 0, 6));
    return std::round(v * f) / f;
}

// Fills the placeholder of a translated text; a text without one gets the argument appended, so
// the filter or quantity name is not lost.
QString withArg(int textId, const QString& arg, int lang) {
    QString t = GetText(textId, lang);
    return t.contains(QLatin1String("%s")) ? t.replace(QLatin1String("%s"), arg) : t + arg;
}

// Trimmed because the unit stands alone in its own text here, whereas LimitRows appends the
// untrimmed label directly to a number.
QString unitOf(int filter) {
    return UnitLabel(filter).trimmed();
}

QString timeText(TDateTime t) {
    const CivilTime c = DecodeDateTime(t);
    return QString::asprintf("%02d:%02d:%02d", c.hour, c.minute, c.second);
}
QString dateTimeText(TDateTime t) {
    const CivilTime c = DecodeDateTime(t);
    return QString::asprintf("%02d.%02d.%04d %02d:%02d:%02d", c.day, c.month, c.year, c.hour,
                             c.minute, c.second);
}

// The value a mode shows and the level its colour is judged by.
struct ModeValue {
    // A default-constructed ModeValue means "nothing to show, no colour". has and judged are
    // independent: a mode may show no number and still ask for a colour.
    bool has = false;
    double shown = 0;
    double judged = -1;  // -1: no colour
    bool cal = false;    // peak without calibration
};

// Converts a linear RMS to a level with calibration constant k: 0.1 with k = 120 gives -20 + 120 =
// 100. An invalid input gives 0.0, which levelValue then rejects as missing.
double rmsDb(double linear, double k) {
    return validLinear(linear) ? 20.0 * std::log10(linear) + k : 0.0;
}

ModeValue levelValue(double v) {
    if (!validLevel(v)) return {};
    return {true, v, v};
}

ModeValue differenceValue(double limit, double v) {
    if (!validLevel(v)) return {};
    return {true, limit - v, v};
}

// Maps a mode to its reading. Every reading passes a range check before it counts as present, so
// an unset field of the snapshot ends as "no value".
ModeValue valueOf(int mode, const LevelDisplayConfig& c, const LevelSnapshot& s) {
    using namespace dmode;
    switch (mode) {
        case kLeqK:
            return levelValue(s.leqk);
        case kLeq:
            return levelValue(s.leq);
        case kLeqPercent:
            // Checked before the conversion because a missing Leq of 0 would still produce a tiny,
            // valid-looking percentage.
            if (!validLevel(s.leq)) return {};
            return {true, LeqPercentage(s.leq, c.leqLimit), s.leq};
        case kPreviewLeq:
            return levelValue(s.expectedLeq);
        case kPreviewBoth:
            return levelValue(s.expectedBoth);
        case kMaxLeqK:
            return levelValue(s.maxLeqK);
        case kMaxLeq:
            return levelValue(s.maxLeq);
        case kLeqToLimit:
            return differenceValue(c.leqLimit, s.leq);
        case kLeqKToLimit:
            return differenceValue(c.leqLimit, s.leqk);
        case kPreviewToLimit: {
            // When has is false but judged is set, BuildMainInfo keeps the missing-value text and
            // still computes a colour state.
            ModeValue v = differenceValue(c.leqLimit, s.expectedLeq);
            if (!v.has) v.judged = c.leqWarn;  // no forecast yet: judged as at the warning level
            return v;
        }
        case kPreviewBothToLimit:
            return differenceValue(c.leqLimit, s.expectedBoth);
        case kLeq120:
            return levelValue(s.leq120);
        case kLeqFull:
            return levelValue(s.leqWhole);
        case kRmsFast:
            return levelValue(rmsDb(s.rmsFast, s.kA));
        case kRmsSlow:
            return levelValue(rmsDb(s.rmsSlow, s.kA));
        case kRmsFastPeakFilter:
            return levelValue(rmsDb(s.rmsFastP, s.kC));
        case kRmsSlowPeakFilter:
            return levelValue(rmsDb(s.rmsSlowP, s.kC));
        case kRmsHold:
            return levelValue(rmsDb(s.rmsHold, s.kA));
        case kDeltaRms:
        case kDeltaRmsPeakFilter: {
            const bool p = mode == kDeltaRmsPeakFilter;
            const double cur = p ? s.rmsSlowP : s.rmsSlow, held = p ? s.rmsHoldP : s.rmsHold;
            // Both amplitudes must be valid, otherwise the division or the logarithm below could
            // be given zero.
            if (!validLinear(cur) || !validLinear(held)) return {};
            // The ratio of two readings with the same filter needs no calibration constant, since
            // it would cancel out. Half the held amplitude gives about -6 dB. judged stays -1
            // because a difference cannot be compared with a level limit.
            return {true, 20.0 * std::log10(cur / held), -1};
        }
        case kPeak:
            // Without a positive calibration constant a peak level cannot be stated, so the cal
            // flag makes BuildMainInfo print CAL instead of a number.
            if (s.kC <= 0) return {false, 0, -1, true};
            return levelValue(s.currentPeak);
        case kBlockPeak:
            // Without rating blocks there is no block peak, whatever the snapshot still carries.
            return c.ratingBlocks ? levelValue(s.blockPeak) : ModeValue{};
        case kMaxPeak:
            return levelValue(s.maxPeak);
        default:
            return {};
    }
}

// Modes whose colour stays neutral below the warning level while the rating
// period is still filling (the level is not yet meaningful).
bool judgedOnlyFromWarning(int mode, const LevelDisplayConfig& c, const LevelSnapshot& s) {
    // A share of 1.0 or more means the period is full, and the normal colours apply. Otherwise the
    // answer depends on how the mode relates to rating blocks; BuildMainInfo uses it only to turn
    // state 1 into 0, so warning and limit colours still appear.
    if (s.leqShare >= 1.0) return false;
    switch (mode) {
        case dmode::kLeq:
            return c.leqPeriod < 0 && c.leqPeriod != kRatingWholeMeasurement;
        case dmode::kLeqPercent:
            return !c.ratingBlocks;
        case dmode::kLeqToLimit:
            return c.ratingBlocks;
        default:
            return false;
    }
}

}  // namespace

bool IsDisplayMode(int mode) {
    return findMode(mode) != nullptr;
}

bool ModeNeedsMeasurement(int mode) {
    const ModeInfo* m = findMode(mode);
    // An unknown mode answers false, the same as a mode that needs no measurement.
    return m && m->needsMeasurement;
}

// Returns an empty title for an unknown mode. The filter letter is inserted only where the
// translated title has a placeholder.
QString ModeTitle(int mode, int langId, int leqFilter, int peakFilter) {
    const ModeInfo* m = findMode(mode);
    if (!m) return {};
    const int filter = (mode == dmode::kRmsFastPeakFilter || mode == dmode::kRmsSlowPeakFilter ||
                        mode == dmode::kDeltaRmsPeakFilter)
                           ? peakFilter
                           : leqFilter;
    QString t = GetText(m->titleText, langId);
    if (t.contains(QLatin1String("%s"))) t.replace(QLatin1String("%s"), FilterLetter(filter));
    return t;
}

// Compares energies, not decibels: 3 dB below the limit is about 50 %, the limit itself 100 %, and
// 3 dB above it about 200 %. The factor 0.01 in the divisor scales the ratio to percent.
double LeqPercentage(double leq, double limit) {
    return std::pow(10.0, leq / 10.0) / (std::pow(10.0, limit / 10.0) * 0.01);
}

// States are 0 neutral, 1 up to the warning level, 2 above it up to and including the limit, 3
// above the limit. NaN is tested first because it fails every later comparison and would otherwise
// fall through to 2.
int ColorState(double v, double warn, double limit, int blinkMode, bool blinkOff) {
    if (std::isnan(v) || v > limit) return 3;
    if (v <= warn) return v > kMinLevel ? 1 : 0;
    // blinkMode widens the blinking range downwards from the limit: with limit 99 and blinkMode 3,
    // values from 97 to 99 alternate between 2 and 0 as blinkOff toggles. Values up to the warning
    // level have already returned, so they do not blink.
    if (blinkMode > 0 && v >= limit - blinkMode + 1 && blinkOff) return 0;
    return 2;
}

QString FormatLevel(double v, int decimals, QChar sep) {
    // QString::number formats in the C locale with a point, whatever the user's locale is; the
    // wanted separator is put in afterwards.
    QString t = QString::number(v, 'f', std::clamp(decimals, 0, 6));
    if (sep != QLatin1Char('.')) t.replace(QLatin1Char('.'), sep);
    return t;
}

TMainInfo BuildMainInfo(int mode, const LevelDisplayConfig& c, const LevelSnapshot& s,
                        bool blinkOff) {
    // Starts from the missing-value text and fills in more at each step, so each early return
    // leaves a consistent field.
    TMainInfo info;
    info.mainText = QString::fromLatin1(kMissingValue);
    if (mode == dmode::kNone || s.noValues || !IsDisplayMode(mode)) return info;
    // The unit is set before the measurement test below, so a field that waits for a measurement
    // already shows its unit next to the missing-value text.
    info.unitText = mode == dmode::kLeqPercent
                        ? QStringLiteral("%")
                        : unitOf(usesPeakFilter(mode) ? c.peakFilter : c.leqFilter);
    if (ModeNeedsMeasurement(mode) && !s.measuring) return info;
    const ModeValue v = valueOf(mode, c, s);
    // CAL is a notice and not a quantity, so the unit goes away with it.
    if (v.cal) {
        info.mainText = QStringLiteral("CAL");
        info.unitText.clear();
        return info;
    }
    if (v.has) info.mainText = FormatLevel(v.shown, c.decimals, c.decimalSeparator);
    // Reached by missing values and by the RMS differences; only the latter have a number to show
    // and get the plain state 1.
    if (v.judged < 0) {
        if (v.has) info.brushId = 1;  // distances have no limit of their own
        return info;
    }
    // Judging the rounded value keeps colour and digits in agreement. With limit 99 and one
    // decimal, 99.04 reads 99.0 and stays at state 2, while 99.06 reads 99.1 and becomes 3.
    info.roughVal = roundTo(v.judged, c.decimals);
    const bool peak = isPeakMode(mode);
    // Every mode outside the three peak modes is judged by the Leq pair, including the short-term
    // Leq.
    const double warn = peak ? c.peakWarn : c.leqWarn, limit = peak ? c.peakLimit : c.leqLimit;
    info.brushId = ColorState(info.roughVal, warn, limit, c.blinkMode, blinkOff);
    if (info.brushId == 1 && judgedOnlyFromWarning(mode, c, s)) info.brushId = 0;
    return info;
}

QString ModeLabel(int mode, const LevelDisplayConfig& c, const LevelSnapshot& s) {
    using namespace dmode;
    const int L = c.langId;
    // The three names are built up front because several cases below share them.
    const QString leqName = LeqLabel(c.leqFilter, c.leqPeriod, true, L);
    const QString leqkName = LeqLabel(c.leqkFilter, c.leqkPeriod, false, L);
    const QString peakName = PeakLabel(c.peakFilter, c.peakTimeConstant, L);
    switch (mode) {
        case kNone:
            return GetText(textid::display::kNoDisplaySelected, L);
        case kLeqK: {
            // Each count stands for an eighth of a second, so 20 counts are 2.5 s. The elapsed
            // time is added to the label until the short-term period is filled.
            const double seconds = s.leqkCount * 0.125;
            if (c.leqkPeriod > 0 && seconds < c.leqkPeriod)
                return leqkName + QStringLiteral(" (") +
                       QString::number(seconds).replace(QLatin1Char('.'), c.decimalSeparator) +
                       GetText(textid::display::kSecondsClose, L);
            return leqkName;
        }
        case kLeq:
        case kLeqPercent:
            // The share is clamped and then truncated, not rounded, so 0.999 still reads 99% and
            // 100% appears only once the period is full.
            if (s.measuring && c.leqPeriod != kRatingWholeMeasurement)
                return leqName + GetText(textid::display::kCurrentShare, L) +
                       QString::number(static_cast<int>(std::clamp(s.leqShare, 0.0, 1.0) * 100)) +
                       QStringLiteral("%");
            return leqName;
        case kPreviewLeq:
        case kPreviewBoth:
            // The closing parenthesis is added here, so the label is balanced only if each
            // translated text brings the opening one. The same holds for the "to limit" labels
            // below.
            return GetText(textid::display::kExpectationValue, L) + leqName + QStringLiteral(")");
        case kMaxLeqK:
            return withArg(textid::display::kMaxOfMeasurement, leqkName, L);
        case kMaxLeq: {
            QString t = c.leqPeriod == kRatingWholeMeasurement
                            ? GetText(textid::display::kMax, L) + leqName
                            : withArg(textid::display::kMaxOfMeasurement, leqName, L);
            // A time of zero means that no maximum has been recorded yet, and the label then stays
            // without a date.
            if (s.measuring && s.maxLeqTime > 0)
                t += QStringLiteral(": ") + dateTimeText(s.maxLeqTime);
            return t;
        }
        case kLeqToLimit:
            return GetText(textid::display::kToGive, L) + leqName + QStringLiteral(")");
        case kLeqKToLimit:
            return GetText(textid::display::kToGive, L) + leqkName + QStringLiteral(")");
        case kPreviewToLimit:
        case kPreviewBothToLimit:
            return GetText(textid::display::kPreviewDifference, L) + leqName + QStringLiteral(")");
        case kLeq120:
            // Uses a fixed period of 7200 seconds, which is 120 minutes, instead of the configured
            // rating period.
            return LeqLabel(c.leqFilter, 7200, false, L);
        case kRmsFast:
            return withArg(textid::display::kRmsFast, FilterLetter(c.leqFilter), L);
        case kRmsSlow:
        case kRmsHold:
            return withArg(textid::display::kRmsSlowHold, FilterLetter(c.leqFilter), L);
        case kRmsFastPeakFilter:
            return withArg(textid::display::kRmsFast, FilterLetter(c.peakFilter), L);
        case kRmsSlowPeakFilter:
            return withArg(textid::display::kRmsSlowHold, FilterLetter(c.peakFilter), L);
        case kLeqFull:
            return unitOf(c.leqFilter) + QStringLiteral(" ") +
                   GetText(textid::label::kWholeMeasurement, L);
        case kPeak:
            // The "current" suffix appears under the same condition under which valueOf gives a
            // level; while the field reads CAL the label is the bare name.
            return s.kC > 0 ? peakName + QStringLiteral(" (") +
                                  GetText(textid::display::kCurrent, L) + QStringLiteral(")")
                            : peakName;
        case kBlockPeak:
        case kMaxPeak: {
            const bool block = mode == kBlockPeak;
            const TDateTime t = block ? s.blockPeakTime : s.maxPeakTime;
            QString r =
                QStringLiteral("Max ") + peakName + QStringLiteral(" (") +
                GetText(block ? textid::display::kPeriod : textid::display::kMeasurement, L) +
                QStringLiteral(")");
            // Only the time of day is added here, unlike the Leq maximum, which also carries the
            // date.
            if (t > 0) r += QStringLiteral(" ") + timeText(t);
            return r;
        }
        case kDeltaRms:
            return withArg(textid::display::kDeltaRmsSlow, FilterLetter(c.leqFilter), L);
        case kDeltaRmsPeakFilter:
            return withArg(textid::display::kDeltaRmsSlow, FilterLetter(c.peakFilter), L);
        default:
            return GetText(textid::display::kNoDisplaySelected, L);
    }
}

bool ShowsProgressBar(int mode, const LevelDisplayConfig& c, const LevelSnapshot& s) {
    // Not for a rating period of the whole measurement: it never completes.
    return (mode == dmode::kLeq || mode == dmode::kLeqPercent) && s.measuring &&
           c.leqPeriod != kRatingWholeMeasurement && c.showProgress && !s.noValues;
}

int EffectiveMode(int field, int configured, bool loudestSearch) {
    // The configured modes are not overwritten by the search; the substitution is made per call,
    // so they return as soon as the flag is false.
    if (!loudestSearch) return configured;
    static constexpr int kSearch[4] = {dmode::kRmsSlow, dmode::kRmsSlowPeakFilter, dmode::kDeltaRms,
                                       dmode::kDeltaRmsPeakFilter};
    // Fields 0 and 2 get the slow RMS and its difference with the Leq filter, fields 1 and 3 the
    // same pair with the peak filter.
    return field >= 0 && field < 4 ? kSearch[field] : configured;
}

PeakPanelContent BuildPeakPanel(const LevelDisplayConfig& c, const LevelSnapshot& s,
                                double& latch) {
    // A current peak of 0 means that nothing new was measured, so the last positive one stays on
    // show. The caller owns latch and must pass the same variable each time, or the panel falls
    // back to the missing-value text between peaks.
    if (s.currentPeak > 0) latch = s.currentPeak;
    // The latched value goes into a copy, which leaves the caller's snapshot untouched; the block
    // and measurement peaks below read the original.
    LevelSnapshot held = s;
    held.currentPeak = latch;
    PeakPanelContent p;
    // blinkOff is false for all three peak values, so this panel does not blink.
    p.current = BuildMainInfo(dmode::kPeak, c, held, false);
    p.currentLabel = ModeLabel(dmode::kPeak, c, held);
    // Block and measurement peaks are hidden during the loudest-location search. Their texts then
    // stay at their defaults, so the painter has to look at the flags first.
    p.showBlock = s.measuring && c.ratingBlocks && !s.loudestSearch;
    p.showMax = s.measuring && !s.loudestSearch;
    if (p.showBlock) {
        p.block = BuildMainInfo(dmode::kBlockPeak, c, s, false);
        p.blockLabel = ModeLabel(dmode::kBlockPeak, c, s);
    }
    if (p.showMax) {
        p.max = BuildMainInfo(dmode::kMaxPeak, c, s, false);
        p.maxLabel = ModeLabel(dmode::kMaxPeak, c, s);
    }
    return p;
}

void ReadEngineValues(const TWertCreate& w, LevelSnapshot& s) {
    // Overwrites only the readings taken from the engine. measuring, noValues, loudestSearch, kA,
    // kC and currentPeak keep what the caller put there.
    w.GetLeq(s.leq, s.leqShare);
    w.GetLeqk(s.leqk, s.leqkCount);
    s.expectedLeq = w.GetErwartungLeq();
    s.expectedBoth = w.GetErwartungLeqK();
    s.maxLeq = w.GetMaxLeq();
    s.maxLeqK = w.GetMaxLeqK();
    s.maxLeqTime = w.GetMaxLeqTime();
    s.leq120 = w.GetLeq120();
    s.leqWhole = w.GetLeqFull();
    // The slow value is the first argument and the fast one the second, in this call and the next;
    // swapping them would compile without a warning.
    w.GetRMS(s.rmsSlow, s.rmsFast);
    w.GetRMSP(s.rmsSlowP, s.rmsFastP);
    s.rmsHold = w.GetRMSPeak();
    s.rmsHoldP = w.GetRMSPeakP();
    s.blockPeak = w.GetCurrentBlockPeak();
    s.blockPeakTime = w.GetCurrentBlockPeakTime();
    s.maxPeak = w.GetMaxPeak();
    s.maxPeakTime = w.GetMaxPeakTime();
}

// ---------------------------------------------------------------- limits

std::vector<LimitRow> LimitRows(const LevelDisplayConfig& c, const LevelSnapshot& s) {
    // Index 0 is the Leq, 1 the short-term Leq and 2 the peak. c.status, the q table and
    // LimitRow::quantity share this numbering.
    const bool lim[3] = {IsMonitored(c.status[0]), IsMonitored(c.status[1]),
                         IsMonitored(c.status[2])};
    // Quantities with a limit first, in the order the operator is used to.
    std::array<int, 3> order{0, 1, 2};
    // Whenever quantity 0 has a limit the order stays 0, 1, 2, whatever the others have. The three
    // cases cover a limit on 1 alone, on 2 alone, and on both.
    if (!lim[0] && lim[1] && !lim[2]) order = {1, 0, 2};
    if (!lim[0] && !lim[1] && lim[2]) order = {2, 0, 1};
    if (!lim[0] && lim[1] && lim[2]) order = {1, 2, 0};
    struct Q {
        QString name;
        double warn, limit, max;
        TDateTime time;
        int filter;
    };
    // Rows must stay in index order, because q is addressed by quantity and not by position in the
    // list. The short-term Leq has time 0, so its row carries no date.
    const Q q[3] = {{LeqLabel(c.leqFilter, c.leqPeriod, true, c.langId), c.leqWarn, c.leqLimit,
                     s.maxLeq, s.maxLeqTime, c.leqFilter},
                    {LeqLabel(c.leqkFilter, c.leqkPeriod, false, c.langId), c.leqkWarn, c.leqkLimit,
                     s.maxLeqK, 0, c.leqkFilter},
                    {PeakLabel(c.peakFilter, c.peakTimeConstant, c.langId), c.peakWarn, c.peakLimit,
                     s.maxPeak, s.maxPeakTime, c.peakFilter}};
    std::vector<LimitRow> rows;
    for (int i : order) {
        // Two separate tests on the status: a quantity can be reported without having a limit, and
        // then gets a row with a name but no limit text.
        if (!IsReported(c.status[i])) continue;
        LimitRow r;
        r.quantity = i;
        r.name = q[i].name;
        r.hasLimit = lim[i];
        if (r.hasLimit) {
            // The limit as set, not the effective one with its half unit.
            const double set = i == 0 ? c.leqLimitSet : i == 2 ? c.peakLimitSet : -1;
            // Without a set value (-1, as for the short-term Leq) the effective limit is printed
            // instead.
            r.limitText = FormatLevel(set >= 0 ? set : q[i].limit, 0, c.decimalSeparator) +
                          UnitLabel(q[i].filter);
        }
        // Outside a measurement the maximum stays empty, even if the snapshot still holds an old
        // one.
        if (s.measuring && validLevel(q[i].max)) {
            if (q[i].time > 0) r.maxTime = dateTimeText(q[i].time);
            r.maxText =
                FormatLevel(q[i].max, c.decimals, c.decimalSeparator) + UnitLabel(q[i].filter);
            // Rounded before judging, as in BuildMainInfo, and with blinking switched off because
            // a maximum is a settled result.
            if (r.hasLimit)
                r.maxState =
                    ColorState(roundTo(q[i].max, c.decimals), q[i].warn, q[i].limit, 0, false);
        }
        rows.push_back(r);
    }
    return rows;
}

// ---------------------------------------------------------------- start, clock, lists

std::array<int, 4> ModesForStart(std::array<int, 4> modes, bool evaluatesLeq, bool evaluatesLeqK) {
    // Captures modes by reference, so the second check below already sees what the first one
    // changed.
    auto shows = [&](int mode) {
        return std::find(modes.begin(), modes.end(), mode) != modes.end();
    };
    // Makes sure that each evaluated quantity is visible, using fields 0 and 1 only. If neither is
    // shown and both are evaluated, the Leq goes to field 0 and the short-term Leq then finds it
    // there and takes field 1, so neither replaces the other.
    if (evaluatesLeq && !shows(dmode::kLeq)) {
        if (modes[0] == dmode::kLeqK)
            modes[1] = dmode::kLeq;
        else
            modes[0] = dmode::kLeq;
    }
    if (evaluatesLeqK && !shows(dmode::kLeqK)) {
        if (modes[0] == dmode::kLeq)
            modes[1] = dmode::kLeqK;
        else
            modes[0] = dmode::kLeqK;
    }
    return modes;
}

namespace {
QString hms(int64_t seconds) {
    // Negative spans show as zero, which stops a countdown at 00:00:00. Hours are not wrapped at
    // 24 and may take more than two digits.
    seconds = std::max<int64_t>(0, seconds);
    return QString::asprintf("%02lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                             static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
}
}  // namespace

QString ClockText(const ClockInput& in) {
    switch (in.timeShowMode) {
        case 2:
            return in.measuring ? hms(in.elapsedSeconds) : QStringLiteral("00:00:00");
        case 3:
            // A remaining time exists only for a running measurement with a positive duration.
            if (!in.measuring || in.durationMinutes <= 0) return QString::fromLatin1(kMissingValue);
            // Widened to 64 bits before the multiplication so that long durations cannot overflow
            // int. 90 minutes with 600 s elapsed leave 4800 s, shown as 01:20:00.
            return hms(int64_t{in.durationMinutes} * 60 - in.elapsedSeconds);
        default:
            return timeText(in.now);
    }
}

QString AddressText(const std::vector<ServerAddress>& addresses, bool serverOn, bool measuring,
                    int langId) {
    // With the server off, the caption is shown only while idle; during a measurement the text is
    // empty.
    if (!serverOn) return measuring ? QString() : GetText(textid::display::kTcpIpServer, langId);
    QStringList parts;
    // Port 80 is the HTTP default and is left out; any other port follows the host after a colon.
    for (const ServerAddress& a : addresses)
        parts << (a.port == 80 ? a.host : a.host + QLatin1Char(':') + QString::number(a.port));
    return parts.join(QString::fromUtf8(kListSeparator));
}

int ScrollEventList(int topId, int delta, int eventCount, int visibleLines) {
    // The largest top position still fills the window: 20 events on 6 lines allow 14. A list
    // shorter than the window gives 0, and a window of no lines is treated as one line.
    const int maxTop = std::max(0, eventCount - std::max(1, visibleLines));
    return std::clamp(topId + delta, 0, maxTop);
}

EventListView BuildEventList(const std::vector<EventLine>& events, int topId, int visibleLines) {
    EventListView v;
    const int n = static_cast<int>(events.size());
    // The clamp also covers an empty list, where topId becomes 0 and the loop does not run.
    topId = std::clamp(topId, 0, std::max(0, n - 1));
    for (int i = topId; i < n && static_cast<int>(v.lines.size()) < visibleLines; ++i) {
        // The list is stored oldest first, so positions are mirrored: with 5 events and topId 1
        // the first line is events[3].
        const EventLine& e = events[n - 1 - i];  // newest first
        v.lines.push_back(timeText(e.time) + QStringLiteral(": ") + e.text);
    }
    v.showUp = topId > 0;
    // True when events older than the last visible line remain.
    v.showDown = topId + visibleLines < n;
    return v;
}

BlockTableView BuildBlockTable(const std::vector<TBlockDaten7>& blocks, int firstShown,
                               int visibleRows, const LevelDisplayConfig& c) {
    BlockTableView v;
    const int n = static_cast<int>(blocks.size());
    // Without completed blocks the view stays empty, header and arrows included.
    if (n == 0) return v;
    // Four header cells, the first one blank above the times; they must match the four cells of
    // each row below.
    v.header << QString() << LeqLabel(c.leqFilter, c.leqPeriod, false, c.langId)
             << LeqLabel(c.leqkFilter, c.leqkPeriod, false, c.langId)
             << PeakLabel(c.peakFilter, c.peakTimeConstant, c.langId);
    firstShown = std::clamp(firstShown, 0, n - 1);
    auto level = [&](double x) {
        return validLevel(x) ? FormatLevel(x, c.decimals, c.decimalSeparator)
                             : QString::fromLatin1(kMissingValue);
    };
    // Blocks keep their stored order here, unlike the event list, and firstShown counts from the
    // start of the vector.
    for (int i = firstShown; i < n && static_cast<int>(v.rows.size()) < visibleRows; ++i) {
        const TBlockDaten7& b = blocks[i];
        v.rows.push_back({timeText(b.ende), level(b.leq), level(b.leqK), level(b.dBCMax)});
    }
    v.showUp = firstShown > 0;
    v.showDown = firstShown + visibleRows < n;
    return v;
}

// Builds a full snapshot from scratch. noValues and loudestSearch keep their defaults, so a caller
// that needs them sets them afterwards.
LevelSnapshot ReadEngineSnapshot(TWertCreate& w, bool measuring, double kA, double kC) {
    LevelSnapshot s;
    s.measuring = measuring;
    s.kA = kA;
    s.kC = kC;
    ReadEngineValues(w, s);
    double p1 = 0, p2 = 0;
    w.GetPeak(p1, p2);
    // Converts the first linear peak with kC; 0.5 with kC = 130 gives about 124. Without a signal
    // or a calibration currentPeak keeps its default, and the condition also keeps zero out of the
    // logarithm.
    if (p1 > 0 && kC > 0) s.currentPeak = 20.0 * std::log10(p1) + kC;
    return s;
}

LevelDisplayConfig ConfigFromPreset(const TSVPreset& preset, const EffectiveLimits& limits,
                                    int blinkMode, bool showProgress, bool ratingBlocks,
                                    int langId) {
    LevelDisplayConfig c;
    // The preset's three entries have a fixed order: Leq, short-term Leq, peak. c.status below
    // keeps that order, and LimitRows relies on it.
    const TPresetMessung& leq = preset.messungen[0];
    const TPresetMessung& leqk = preset.messungen[1];
    const TPresetMessung& peak = preset.messungen[2];
    c.leqFilter = leq.Filter;
    c.leqPeriod = leq.Dauer;
    c.leqkFilter = leqk.Filter;
    c.leqkPeriod = leqk.Dauer;
    c.peakFilter = peak.Filter;
    c.peakTimeConstant = peak.Dauer;
    // Leq and peak limits come from the effective limits passed in, whereas the short-term Leq
    // takes its warning and limit straight from the preset.
    c.leqWarn = limits.leqWarn;
    c.leqLimit = limits.leqLimit;
    c.peakWarn = limits.peakWarn;
    c.peakLimit = limits.peakLimit;
    c.leqLimitSet = limits.leqLimitSet;
    c.peakLimitSet = limits.peakLimitSet;
    c.leqkWarn = leqk.Gelb;
    c.leqkLimit = leqk.Rot;
    c.status = {leq.Status, leqk.Status, peak.Status};
    // Narrower than the 0..6 that FormatLevel accepts, so the display shows at most three
    // decimals.
    c.decimals = std::clamp(preset.naKoS, 0, 3);
    c.blinkMode = std::max(0, blinkMode);
    c.showProgress = showProgress;
    c.ratingBlocks = ratingBlocks;
    c.langId = langId;
    // Taken from the default locale at the time of this call; a later locale change reaches the
    // display only with a new configuration. The decimal point is a string, of which the first
    // character is used.
    c.decimalSeparator = QLocale().decimalPoint().at(0);
    return c;
}

// ---------------------------------------------------------------- search controls

SearchControls SearchControlsLayout(const Box& below) {
    // Three rows of equal height: the on/off switch, the two step buttons, and the level bar.
    SearchControls c;
    const int w = below.width(), h = below.height();
    const int rowH = h / 3;
    // The switch: 33 x 17 proportions, centred in the first row.
    const int sw = std::min(w * 6 / 10, rowH * 33 / 17);
    const int sh = RoundPx(sw * 17.0 / 33.0);
    const int cx = below.left + w / 2, cy = below.top + rowH / 2;
    // The right and bottom edges are derived from the left and top plus the full size, so an odd
    // size does not lose a pixel to the halved division.
    c.switchArea = {cx - sw / 2, cy - sh / 2, cx - sw / 2 + sw, cy - sh / 2 + sh};
    // The buttons are squares centred at a quarter and three quarters of the width. Limiting the
    // side to half the width less 4 keeps a gap between them.
    const int a = std::min(rowH, w / 2 - 4);
    const int ay = below.top + rowH + (rowH - a) / 2;
    c.down = {below.left + w / 4 - a / 2, ay, below.left + w / 4 - a / 2 + a, ay + a};
    c.up = {below.left + 3 * w / 4 - a / 2, ay, below.left + 3 * w / 4 - a / 2 + a, ay + a};
    const int bh = std::max(4, rowH / 3);
    const int by = below.top + 2 * rowH + (rowH - bh) / 2;
    c.bar = {below.left + 4, by, below.right - 4, by + bh};
    return c;
}

double TestLevelFraction(double db) {
    // Maps -80..0 dB linearly to 0..1: -20 dB gives 0.75, and levels outside the range stick to
    // the ends.
    return std::clamp((db + 80.0) / 80.0, 0.0, 1.0);
}

// Returns 1 for the left half of the switch, 2 for the right half, 3 for down, 4 for up and 0 for
// anywhere else, including the bar, which does not react to clicks.
int SearchControlAt(const SearchControls& c, int x, int y) {
    if (c.switchArea.contains(x, y))
        return x < (c.switchArea.left + c.switchArea.right) / 2 ? 1 : 2;
    if (c.down.contains(x, y)) return 3;
    if (c.up.contains(x, y)) return 4;
    return 0;
}

// ---------------------------------------------------------------- fonts

int FitFontSize(const TextMeasure& measure, double maxWidth, double maxHeight, int minSize,
                int maxSize) {
    // The search below assumes that text grows with the font size: if a size fits, every smaller
    // one must fit too.
    auto fits = [&](int size) {
        const QSizeF z = measure(size);
        return z.width() <= maxWidth && z.height() <= maxHeight;
    };
    // The minimum is returned even when it does not fit, so the caller may get text larger than
    // the box but never below the minimum size.
    if (!fits(minSize)) return minSize;
    int lo = minSize, hi = maxSize;  // fits(lo) holds
    while (lo < hi) {
        // Rounded up on purpose: with lo 8 and hi 9 a rounded-down middle would be 8 again, and lo
        // = mid would loop forever.
        const int mid = lo + (hi - lo + 1) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

QString ValueSampleText(int decimals, QChar sep) {
    // A fixed text means that a font fitted to it does not change size with the current level; one
    // decimal gives 199.9 with the chosen separator.
    QString t = QStringLiteral("199");
    if (decimals > 0) t += sep + QString(decimals, QLatin1Char('9'));
    return t;
}

// ---------------------------------------------------------------- layout

void TopFields(int w, int h, double scale, Box& f1, Box& f2) {
    // Margins are m above, m between the fields and m/2 below, which makes the 2.5 m subtracted
    // next. For h = 240 at scale 1 each field is 100 high: 16..116 and 132..232, with 8 left at
    // the bottom.
    const double m = 16 * scale;
    const double a = std::max(0.0, (h - 2.5 * m) / 2);
    f1 = {RoundPx(m), RoundPx(m), RoundPx(w - m), RoundPx(m + a)};
    f2 = {RoundPx(m), RoundPx(a + 2 * m), RoundPx(w - m), RoundPx(2 * a + 2 * m)};
}

void MidFields(int w, int h, double scale, Box& f3, Box& f4) {
    const double m = 16 * scale;
    // Half margins at top and bottom add up with the half margin of the neighbouring area. The
    // bottom edge is held at or below the top edge, so a very low area gives an empty box instead
    // of an inverted one.
    const int top = RoundPx(m / 2), bottom = std::max(top, RoundPx(h - m / 2));
    f3 = {RoundPx(m), top, RoundPx(w / 2.0 - m / 2), bottom};
    f4 = {RoundPx(w / 2.0 + m / 2), top, RoundPx(w - m), bottom};
}

DisplayLayout ComputeLayout(int width, int height, double scale) {
    // The left column is stacked from the bottom up, and the top fields receive what is left. At
    // scale 1 and 1000 x 719 the body is 700 high: graph 504..700, sound bar 482..504, lower
    // fields 338..482, top fields 0..338.
    DisplayLayout d;
    const int m = RoundPx(16 * scale);
    const int statusH = RoundPx(19 * scale);
    const int vuW = RoundPx(79 * scale), peakW = RoundPx(103 * scale),
              meterH = RoundPx(250 * scale);
    // The meter column takes at most half of the width, so a narrow window still keeps room for
    // the level fields.
    const int rightW = std::min(vuW + peakW + m, width / 2);
    const int leftW = std::max(0, width - rightW);
    const int bodyH = std::max(0, height - statusH);
    d.status = {0, bodyH, width, height};
    const int graphH = RoundPx(bodyH * 0.28);
    const int soundH = RoundPx(22 * scale);
    // The lower fields never take more than a third, so the rating level keeps the most room.
    const int midH = std::min(RoundPx(144 * scale), std::max(0, (bodyH - graphH - soundH) / 3));
    d.graph = {0, bodyH - graphH, leftW, bodyH};
    d.soundInfo = {0, d.graph.top - soundH, leftW, d.graph.top};
    d.mid = {0, d.soundInfo.top - midH, leftW, d.soundInfo.top};
    d.top = {0, 0, leftW, d.mid.top};
    const int rx = leftW + m / 2;
    // The meters shrink when the body is lower than their nominal height plus one margin.
    const int mh = std::min(meterH, bodyH - m);
    d.vu = {rx, m / 2, std::min(width, rx + vuW), m / 2 + mh};
    d.peak = {d.vu.right, m / 2, std::min(width, d.vu.right + peakW), m / 2 + mh};
    // Below the meters: event list, block table, limits, and the clock line
    // at the bottom.
    const int clockH = RoundPx(22 * scale);
    // The list area lies between the meters and the clock line; in a low window it collapses to
    // zero height instead of turning negative.
    const int listTop = d.vu.bottom + m / 2, listBottom = std::max(listTop, bodyH - clockH);
    const int room = listBottom - listTop;
    // Events take 30 % and blocks 26 % of the room; the limits run to listBottom and so absorb the
    // rounding. A room of 412 splits into 124, 107 and 181.
    d.events = {rx, listTop, width, listTop + RoundPx(room * 0.30)};
    d.blocks = {rx, d.events.bottom, width, d.events.bottom + RoundPx(room * 0.26)};
    d.limits = {rx, d.blocks.bottom, width, listBottom};
    d.clock = {rx, listBottom, width, bodyH};
    // Only sizes are passed, so the field boxes are relative to their own area and not to the
    // whole display. The peak fields below are relative to the peak area in the same way.
    TopFields(d.top.width(), d.top.height(), scale, d.field[0], d.field[1]);
    MidFields(d.mid.width(), d.mid.height(), scale, d.field[2], d.field[3]);
    const int pw = d.peak.width(), ph = d.peak.height(), g = RoundPx(4 * scale);
    // Three fields with two gaps: a height of 250 with a gap of 4 gives 80 each, starting at 0, 84
    // and 168.
    const int fh = std::max(0, (ph - 2 * g) / 3);
    for (int i = 0; i < 3; ++i)
        d.peakField[i] = {g, i * (fh + g), pw - g, i * (fh + g) + fh};
    return d;
}

// Works on fractions of the height and not on the boxes from TopFields, so the clickable bands
// only approximate the painted fields. At height 200, y = 20 hits field 0 and y = 100 falls into
// the gap and returns -1.
int TopFieldAt(int y, int height) {
    if (height <= 0) return -1;
    const double f = static_cast<double>(y) / height;
    if (f >= 0.05 && f <= 0.45) return 0;
    if (f >= 0.55 && f <= 0.95) return 1;
    return -1;
}

int MidFieldAt(int x, int y, int width, int height) {
    if (height <= 0 || width <= 0) return -1;
    const double f = static_cast<double>(y) / height;
    if (f < 0.05 || f > 0.95) return -1;
    // Each half counts in full, so the gap between the two lower fields belongs to one of them.
    return x < width / 2 ? 2 : 3;
}

// ---------------------------------------------------------------- meter

const std::array<double, kSegments> kSegmentDb = {-0.5, -3,  -6,  -8,  -10, -12, -14,   -16, -18,
                                                  -20,  -22, -24, -26, -28, -30, -32.5, -35, -37.5,
                                                  -40,  -45, -50, -55, -60, -65, -70,   -75, -80};

QString SegmentLabel(int segment) {
    // Only even segments are labelled. The fractional steps -32.5 and -37.5 have odd indices, so
    // the integer conversion below cuts nothing off.
    if (segment < 0 || segment >= kSegments || segment % 2) return {};
    if (segment == 0) return QStringLiteral("CLIP");
    return QString::number(static_cast<int>(kSegmentDb[segment]));
}

std::array<int, kSegments> MeterColumn(double peakLinear, double rmsLinear) {
    // Segment 0 is the loudest. The peak lights a single mark, and the RMS fills the segments
    // below it. A peak of 0.3 (-10.5 dB) marks segment 5 at -12 dB; an RMS of 0.12 (-18.4 dB)
    // lights segments 9 to 26, leaving 6 to 8 dark.
    std::array<int, kSegments> lit{};
    int mark = -1;
    for (int i = 0; i < kSegments; ++i) {
        if (std::pow(10.0, kSegmentDb[i] / 20.0) < peakLinear) {
            mark = i;
            break;
        }
    }
    // A peak at or below the -80 dB threshold leaves the whole column dark, whatever the RMS says.
    if (mark < 0) return lit;
    auto colour = [](int seg, int yellowUpTo) { return seg == 0 ? 3 : seg <= yellowUpTo ? 2 : 1; };
    // The peak mark is yellow down to segment 5, the RMS body only down to segment 3, so the same
    // segment can differ in colour between the two.
    lit[mark] = colour(mark, 5);
    for (int i = mark + 1; i < kSegments; ++i)
        if (std::pow(10.0, kSegmentDb[i] / 20.0) < rmsLinear) lit[i] = colour(i, 3);
    return lit;
}

bool SegmentBelowCorrectionMinimum(int segment, double minCorrectionDb) {
    if (segment < 0 || segment >= kSegments) return false;
    // A segment exactly at the minimum counts as below it: with -60 dB, segments 22 to 26 return
    // true.
    return std::pow(10.0, kSegmentDb[segment] / 20.0) <= std::pow(10.0, minCorrectionDb / 20.0);
}

bool ClipNotice::update(double peakLinear) {
    // -0.5 dB is about 0.944 of full scale. over_ remembers the previous call, so the sequence
    // 0.95, 0.97, 0.5, 0.96 reports on the first and last values only.
    const bool over = peakLinear > std::pow(10.0, -0.5 / 20.0);
    const bool report = over && !over_;
    over_ = over;
    return report;
}

// ---------------------------------------------------------------- caches

bool FieldChangeCache::changed(int field, const TMainInfo& info, const QString& label,
                               bool forced) {
    // An index out of range returns false even when forced.
    if (field < 0 || field >= static_cast<int>(e_.size())) return false;
    Entry& e = e_[field];
    const QString text = info.mainText + QLatin1Char(';') + info.unitText;
    const bool differs = !e.valid || e.text != text || e.label != label || e.state != info.brushId;
    // Stored on every call, so the next comparison is against the latest values whether or not the
    // caller repaints. A true result must therefore be acted on at once.
    e = {text, label, info.brushId, true};
    return differs || forced;
}

// Only the valid flags are dropped; the next call to changed for each field then returns true.
void FieldChangeCache::clear() {
    for (auto& e : e_)
        e.valid = false;
}

bool DisplayPublisher::publish(int field, const TMainInfo& info, const QString& label) {
    if (field < 0 || field >= 8) return false;
    // Built before the lock is taken, which keeps the string work out of the guarded section.
    const QString text = info.mainText + QLatin1Char(';') + info.unitText;
    MutexLock lock(mu_);
    // Handled before the early return below, so a change of label alone still raises its counter
    // although the function then returns false.
    if (a_.aFeldLabel[field] != label) {
        a_.aFeldLabel[field] = label;
        ++a_.aStatusLabel[field];
    }
    // The counter goes up only for a real change of text or colour, so a reader can compare
    // counters instead of contents.
    if (a_.aFeldWert[field] == text && a_.aStatusColor[field] == info.brushId) return false;
    a_.aFeldWert[field] = text;
    a_.aStatusColor[field] = info.brushId;
    ++a_.aStatusWert[field];
    return true;
}

void DisplayPublisher::publishPeak(double level) {
    // Takes the same mutex as publish, but has no change counter; readers simply see the latest
    // level.
    MutexLock lock(mu_);
    a_.CPeakTransfer = level;
}

DisplayArrays DisplayPublisher::snapshot() const {
    // The copy is made while the lock is held, so a reader gets texts, colours and counters that
    // belong together and can use them afterwards without locking.
    MutexLock lock(mu_);
    return a_;
}

}  // namespace sonvera
