#pragma once
// What the main level display shows, decided without a window: the content of
// the four level fields and the peak fields per display mode, their colour
// states and blink phase, labels, the segment meter, click zones, the layout
// of the areas at a window size and the cache that lets a field repaint only
// when its content changed. The widgets in LevelDisplay.cpp only paint this.
//
// Levels are dB (0 = no data); linear values are full-scale amplitudes.

#include <QChar>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "display/DrawModel.h"
#include "engine/EngineConfig.h"
#include "engine/Records.h"
#include "engine/TDateTime.h"
#include "engine/ThreadSafety.h"
#include "presets/SVPreset.h"

namespace sonvera {

class TWertCreate;

// Display modes of the level fields (the numbers are stored in the settings).
namespace dmode {
inline constexpr int kNone = 0;
inline constexpr int kLeqK = 1;
inline constexpr int kLeq = 2;
inline constexpr int kLeqPercent = 3;
inline constexpr int kPreviewLeq = 4;
inline constexpr int kPreviewBoth = 5;
inline constexpr int kMaxLeqK = 6;
inline constexpr int kMaxLeq = 7;
inline constexpr int kLeqToLimit = 8;
inline constexpr int kLeqKToLimit = 9;
inline constexpr int kPreviewToLimit = 10;
inline constexpr int kPreviewBothToLimit = 11;
inline constexpr int kLeq120 = 12;
inline constexpr int kRmsFast = 13;
inline constexpr int kRmsSlow = 14;
inline constexpr int kLeqFull = 15;
inline constexpr int kPeak = 16;
inline constexpr int kBlockPeak = 17;
inline constexpr int kMaxPeak = 18;
inline constexpr int kRmsFastPeakFilter = 19;
inline constexpr int kRmsSlowPeakFilter = 20;
inline constexpr int kRmsHold = 101;
inline constexpr int kDeltaRms = 102;
inline constexpr int kDeltaRmsPeakFilter = 103;
}  // namespace dmode

// True for the mode numbers the fields can show.
bool IsDisplayMode(int mode);
// The title of a mode in the mode catalogue (e.g. "Leq Short Term"); the RMS
// titles name the letter of the Leq filter or, for the peak channel's modes,
// of the peak filter.
QString ModeTitle(int mode, int langId, int leqFilter = kFilterA, int peakFilter = kFilterC);
// Modes whose value exists only while a measurement runs.
bool ModeNeedsMeasurement(int mode);

// The fixed set-up the fields are judged and labelled with.
struct LevelDisplayConfig {
    int leqFilter = kFilterA;  // kFilterA, kFilterC or kFilterZ (none)
    int leqPeriod = 1800;
    int leqkFilter = kFilterA;
    int leqkPeriod = 10;
    int peakFilter = kFilterC;
    int peakTimeConstant = 2;
    double leqWarn = 95, leqLimit = 99;  // effective, dB
    double peakWarn = 130, peakLimit = 135;
    // The limits as set (whole dB) for the limits panel; the effective ones
    // above carry half a unit of the last shown decimal. Negative: not given.
    double leqLimitSet = -1, peakLimitSet = -1;
    int decimals = 0;   // decimal places of the record
    int blinkMode = 0;  // 0 never blink; b > 0 blink from limit - b + 1 on
    double leqkWarn = 0, leqkLimit = 0;
    // Per quantity (rating Leq, short Leq, peak): 2 limit monitored,
    // 1 informative, 0 not evaluated.
    std::array<int, 3> status{protstatus::kMonitored, protstatus::kInformative,
                              protstatus::kMonitored};  // rating Leq, short Leq, peak
    bool ratingBlocks = true;
    bool showProgress = true;
    int langId = 2;
    QChar decimalSeparator = QLatin1Char('.');
};

// The live values a repaint works from, copied on the user-interface thread
// when the engine reports new values, so that painting never waits for it.
struct LevelSnapshot {
    bool measuring = false;
    bool loudestSearch = false;  // search for the loudest location
    bool noValues = false;       // only empty fields (calibration running)
    double leq = 0;              // rating Leq of the running period
    double leqShare = 0;         // elapsed share of the rating period, 0..1 (1: complete)
    double leqk = 0;
    int32_t leqkCount = 0;  // short-period steps filled (125 ms each)
    double expectedLeq = 0, expectedBoth = 0;
    double maxLeq = 0, maxLeqK = 0;
    TDateTime maxLeqTime = 0;
    double leq120 = 0, leqWhole = 0;
    double rmsFast = 0, rmsSlow = 0, rmsFastP = 0, rmsSlowP = 0;  // linear
    double rmsHold = 0, rmsHoldP = 0;                             // linear
    double kA = 0, kC = 0;   // calibration + correction added to A and C levels
    double currentPeak = 0;  // dB, 0 = none (keeps the previous on screen)
    double blockPeak = 0;
    TDateTime blockPeakTime = 0;
    double maxPeak = 0;
    TDateTime maxPeakTime = 0;
    // Segment meter input (linear) and routing.
    double vuPeak1 = 0, vuPeak2 = 0, vuRms1 = 0, vuRms2 = 0;
    bool twoMics = false;
    bool refRight = false;
    bool audioRunning = true;
    // Correction measurement: unlit segments at or below the lowest usable
    // level (dBFS) are tinted so the operator sees where to stay above.
    bool correctionMode = false;
    double minCorrectionDb = -60;
    // Test signal during the loudest-location search.
    bool testSignalAvailable = true;  // an internal test signal output exists
    bool testSignalOn = false;
    double testSignalDb = -20;  // output level, -80..0 dB
};

// Reads the engine's published values into a snapshot (takes EngineLock once
// per getter; never called from a paint).
void ReadEngineValues(const TWertCreate& w, LevelSnapshot& s);
// The same plus the current peak since the last call (this clears the
// engine's peak hold, so only one consumer may call it) and the set-up flags.
// kA, kC: calibration plus correction of the A and C channels (dB).
LevelSnapshot ReadEngineSnapshot(TWertCreate& w, bool measuring, double kA, double kC);

// The display set-up from the active preset and the effective (corrected)
// warning levels and limits of the current set-up.
struct EffectiveLimits {
    double leqWarn = 95, leqLimit = 99, peakWarn = 130, peakLimit = 135;
    double leqLimitSet = -1, peakLimitSet = -1;  // as set, for display; negative: not given
};
LevelDisplayConfig ConfigFromPreset(const TSVPreset& preset, const EffectiveLimits& limits,
                                    int blinkMode, bool showProgress, bool ratingBlocks,
                                    int langId);

// The content of one field, built anew at every paint.
struct TMainInfo {
    QString mainText;  // "---" without a value
    QString unitText;
    int brushId = 0;  // 0 none / blink off, 1 normal, 2 warning, 3 over limit
    double roughVal = -1;
    bool hasValue() const { return mainText != QLatin1String("---"); }
};

// 10^(leq/10) / (10^(limit/10) * 0.01): the limit's energy share in percent.
double LeqPercentage(double leq, double limit);

// Colour state of a value against warning level and limit. blinkOff: the
// blink phase is off (only matters with blinkMode > 0).
int ColorState(double v, double warn, double limit, int blinkMode, bool blinkOff);

// The blink counter: advances at every paint of the top fields, 0..5; the
// phase is off while it is 0.
class BlinkCounter {
  public:
    void advance() { n_ = (n_ + 1) % 6; }
    bool isOff() const { return n_ == 0; }
    int value() const { return n_; }

  private:
    int n_ = 0;
};

// A number with the record's decimals and the given separator.
QString FormatLevel(double v, int decimals, QChar sep);

TMainInfo BuildMainInfo(int mode, const LevelDisplayConfig& c, const LevelSnapshot& s,
                        bool blinkOff);
QString ModeLabel(int mode, const LevelDisplayConfig& c, const LevelSnapshot& s);
// The progress bar of modes 2 and 3 while the rating period fills.
bool ShowsProgressBar(int mode, const LevelDisplayConfig& c, const LevelSnapshot& s);

// The mode a field shows: during the loudest-location search fields 1 to 4
// show the RMS search modes instead of their own.
int EffectiveMode(int field, int configured, bool loudestSearch);

// --- peak panel (fields 5 to 7)
struct PeakPanelContent {
    TMainInfo current, block, max;
    QString currentLabel, blockLabel, maxLabel;
    bool showBlock = false, showMax = false;
};
// latch: the current peak kept on screen (a 0 from the engine keeps it).
PeakPanelContent BuildPeakPanel(const LevelDisplayConfig& c, const LevelSnapshot& s, double& latch);

// --- limits panel: one row pair per evaluated quantity of the preset.
struct LimitRow {
    int quantity = 0;  // 0 rating Leq, 1 short Leq, 2 peak
    QString name;
    QString limitText;  // "99 dB(A)"; empty without a limit
    bool hasLimit = false;
    QString maxTime;  // while measuring: date and time of the maximum
    QString maxText;  // while measuring: value of the maximum
    int maxState = 0;
};
// Rows in display order: those with a limit lead (Leq, LeqK, peak otherwise).
std::vector<LimitRow> LimitRows(const LevelDisplayConfig& c, const LevelSnapshot& s);

// --- rated quantities on display: at a measurement start the evaluated
// rating Leq (mode 2) and short Leq (mode 1) get a field if none shows them.
std::array<int, 4> ModesForStart(std::array<int, 4> modes, bool evaluatesLeq, bool evaluatesLeqK);

// --- clock line
// timeShowMode: 1 the program clock, 2 running time of the measurement,
// 3 remaining time of the measurement duration.
struct ClockInput {
    int timeShowMode = 1;
    bool measuring = false;
    TDateTime now = 0;           // program clock
    int64_t elapsedSeconds = 0;  // since the measurement start
    int durationMinutes = 0;     // 0: no duration set
};
QString ClockText(const ClockInput& in);
// The web server addresses in use: "a • b:8080"; text 928 when the server is
// off and no measurement runs.
struct ServerAddress {
    QString host;
    int port = 80;
};
QString AddressText(const std::vector<ServerAddress>& addresses, bool serverOn, bool measuring,
                    int langId);

// --- event list: newest at the top, scrolled by whole lines.
struct EventLine {
    TDateTime time = 0;
    QString text;
};
struct EventListView {
    std::vector<QString> lines;  // "hh:mm:ss: text"
    bool showUp = false;         // newer lines above
    bool showDown = false;       // more lines below
};
EventListView BuildEventList(const std::vector<EventLine>& events, int topId, int visibleLines);
// The first line shown after scrolling by delta lines, kept in range.
int ScrollEventList(int topId, int delta, int eventCount, int visibleLines);

// --- block table: a header and one row per block from the first shown one.
struct BlockTableView {
    QStringList header;
    std::vector<QStringList> rows;  // end time, Leq, LeqK, peak
    bool showUp = false, showDown = false;
};
BlockTableView BuildBlockTable(const std::vector<TBlockDaten7>& blocks, int firstShown,
                               int visibleRows, const LevelDisplayConfig& c);

// --- test-signal controls in the peak panel during the loudest-location
// search (in the panel's coordinates): a switch, -1 / +1 dB arrows and a level
// bar from -80 to 0 dB.
struct SearchControls {
    Box switchArea;  // the switch's bounds; left half off, right half on
    Box down, up;    // -1 dB, +1 dB
    Box bar;
};
SearchControls SearchControlsLayout(const Box& below);
double TestLevelFraction(double db);  // 0 at -80 dB, 1 at 0 dB
// 0 nothing, 1 switch off, 2 switch on, 3 -1 dB, 4 +1 dB.
int SearchControlAt(const SearchControls& c, int x, int y);

// --- font fitting: the largest size whose measured text fits.
using TextMeasure = std::function<QSizeF(int size)>;
int FitFontSize(const TextMeasure& measure, double maxWidth, double maxHeight, int minSize = 4,
                int maxSize = 1000);
// "199" + separator + one "9" per decimal place.
QString ValueSampleText(int decimals, QChar sep);

// --- layout of the areas (pixels; scale = dots per inch / 96)
struct DisplayLayout {
    Box top, mid, soundInfo, graph;               // left panel
    Box vu, peak, events, blocks, limits, clock;  // right panel
    Box status;
    Box field[4];      // in the coordinates of top / mid
    Box peakField[3];  // in the coordinates of peak
};
DisplayLayout ComputeLayout(int width, int height, double scale);
// Fields 1, 2 in a top area; fields 3, 4 in a middle area.
void TopFields(int w, int h, double scale, Box& f1, Box& f2);
void MidFields(int w, int h, double scale, Box& f3, Box& f4);

// Click zones: the field (0..3) under a point of the top or middle area, -1 none.
int TopFieldAt(int y, int height);
int MidFieldAt(int x, int y, int width, int height);

// --- segment meter
inline constexpr int kSegments = 27;
extern const std::array<double, kSegments> kSegmentDb;
QString SegmentLabel(int segment);  // "" on odd segments
// Per segment: 0 unlit, else the colour state (1 green, 2 yellow, 3 red).
std::array<int, kSegments> MeterColumn(double peakLinear, double rmsLinear);
// Segments tinted in correction mode: threshold at or below the minimum level.
bool SegmentBelowCorrectionMinimum(int segment, double minCorrectionDb);
// A peak above -0.5 dBFS reports clipping once until it falls back.
class ClipNotice {
  public:
    bool update(double peakLinear);  // true once per excursion
  private:
    bool over_ = false;
};

// --- change cache: a field repaints only when text, label or state changed.
class FieldChangeCache {
  public:
    bool changed(int field, const TMainInfo& info, const QString& label, bool forced = false);
    void clear();

  private:
    struct Entry {
        QString text, label;
        int state = -1;
        bool valid = false;
    };
    std::array<Entry, 8> e_;
};

// --- what the web display reads (any thread): published per field 0..7.
struct DisplayArrays {
    std::array<QString, 8> aFeldWert;   // "value;unit"
    std::array<int, 8> aStatusColor{};  // colour state
    std::array<int, 8> aStatusWert{};   // change counter of the value
    std::array<QString, 8> aFeldLabel;
    std::array<int, 8> aStatusLabel{};  // change counter of the label
    double CPeakTransfer = 0;           // highest current peak seen, dB
};
// Written by the display (user-interface) thread, read by the web server's
// threads.
class DisplayPublisher {
  public:
    // Returns whether the value text changed (and was published).
    bool publish(int field, const TMainInfo& info, const QString& label) EXCLUDES(mu_);
    void publishPeak(double level) EXCLUDES(mu_);
    DisplayArrays snapshot() const EXCLUDES(mu_);

  private:
    // Guarded by mu_:
    mutable Mutex mu_;
    DisplayArrays a_ GUARDED_BY(mu_);
};

}  // namespace sonvera
