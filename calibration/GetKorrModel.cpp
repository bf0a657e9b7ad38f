/*
 * Runs the correction procedure as a state machine without widgets: cIndex_ holds the current
 * step, and goStep() resets the button and hint state before it sets up that step's page. Operator
 * input arrives through next(), middle(), left() and the setters, remote commands through
 * TalkToMe(), and time through tick(), rampTick() and errorTimerElapsed(), each of which returns
 * at once unless its own flag is set. A measurement waits for enough signal, samples until its
 * tick count is reached and then turns levels into corrections in dB, which positiveCheck()
 * accepts or puts to the operator. SetMode() must come before start(), and SetKorrResults()
 * finally copies corrections, texts and times into the measurement data. Once result_ is set, the
 * buttons and remote commands do nothing more.
 */
#include "calibration/GetKorrModel.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "calibration/KorrLocation.h"
#include "data/RegularFile.h"
#include "engine/EngineConfig.h"
#include "engine/Levels.h"
#include "presets/Crypto.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace t = textid::korr;
namespace step = korrstep;

namespace {

// The stability band as an RMS ratio: +-3 dB, with music +-25 dB.
const double kJumpNoise = std::sqrt(2.0);
// 25 dB is an amplitude ratio of 10^(25/20) = 10^1.25, about 17.8. The lower edge of the band is
// the reciprocal, about 0.056.
const double kJumpMusic = std::pow(10.0, 1.25);
constexpr int kMusicMinDuration = 60;  // s
// dB: above it the warning page asks. The slack absorbs the rounding of the
// logarithm, so that a correction of exactly +1 dB counts as +1 dB.
constexpr double kPositiveLimit = 1.0 + 1e-9;
// With these limits +0.96 dB is red, +0.95 down to -0.95 dB yellow, below that down to -25 dB
// green, and -25.1 dB red again.
constexpr double kColorZero = 0.95, kColorLow = -25;  // dB, the colour bands
// Applied per location text in the web status, so that up to three texts still make a short line.
constexpr int kWebTextChars = 50;
// The web status gives the input level only between these RMS values.
constexpr double kWebRmsMin = 0.00001, kWebRmsMax = 1.0;

QString text(int id) {
    return GetText(id);
}

// Replaces only the first %s. A text without the placeholder comes back unchanged, so a
// translation that lacks it loses the value but does no harm.
QString withArg(int id, const QString& value) {
    QString s = text(id);
    const int at = s.indexOf(QStringLiteral("%s"));
    if (at >= 0) s.replace(at, 2, value);
    return s;
}

// A time of zero or less counts as not set and gives the missing-value mark. 5 March 2024, 9:07
// becomes "05.03.2024 09:07" in German and "2024-03-05 09:07" in the other languages.
QString dateTimeText(TDateTime tm) {
    if (tm <= 0) return QString::fromLatin1(kMissingValue);
    const CivilTime c = DecodeDateTime(tm);
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const QString time = two(c.hour) + QLatin1Char(':') + two(c.minute);
    if (CurrentLanguage() == kLangGerman)
        return two(c.day) + QLatin1Char('.') + two(c.month) + QLatin1Char('.') +
               QString::number(c.year) + QLatin1Char(' ') + time;
    return QString::number(c.year) + QLatin1Char('-') + two(c.month) + QLatin1Char('-') +
           two(c.day) + QLatin1Char(' ') + time;
}

// Amplitude ratio in dB: twice the amplitude gives about +6.02, half gives about -6.02. Both
// arguments must be positive, because a zero would yield an infinity; the callers check that
// before they call.
double ratioDb(double num, double den) {
    return 20.0 * std::log10(num / den);
}

const QString kCrLf = QStringLiteral("\r\n");

}  // namespace

// The test for finite values comes first because a NaN fails each comparison and would otherwise
// fall through to Green.
KorrColor KorrValueColor(double dB) {
    if (!std::isfinite(dB) || dB > kColorZero || dB < kColorLow) return KorrColor::Red;
    if (dB >= -kColorZero) return KorrColor::Yellow;
    return KorrColor::Green;
}

// The four collaborators are kept as references, so they have to outlive the model. The clock is
// passed in and is called for each time stamp. The jump limits start with the noise band, so they
// are usable even before SetMode() chooses between noise and music.
GetKorrModel::GetKorrModel(KorrLevelSource& source, KorrSignalOutput& output,
                           KorrQuestions& questions, TKorrLocation& store,
                           std::function<TDateTime()> now)
    : source_(source), out_(output), questions_(questions), store_(store), now_(std::move(now)) {
    Amp_Jump_Max_ = kJumpNoise;
    Amp_Jump_Min_ = 1.0 / kJumpNoise;
}

// --- set-up

void GetKorrModel::SetMode(const KorrSetup& s) {
    canDual_ = s.canDual;
    doMusic_ = s.music;
    allowDirect_ = s.allowDirect;
    canOut_ = s.outputRunning;
    ipAvailable_ = s.ipAvailable;
    kalDiv_ = s.kalDiv;
    calVal_ = s.calVal;
    vMicCalVal_ = s.vMicCalVal;
    // The stored level is clamped before use, because tick() later compares spin_ with meTgVol_
    // exactly. A stored level outside the range could never be reached by spin_, which is always
    // kept within it.
    meTgVol_ = std::clamp(store_.GetSeV(), kMinLevel, kMaxLevel);
    meVolOut_ = store_.GetOutVol();
    meVolIn_ = store_.GetInVol();
    meDauer_ = store_.GetDauer();
    // A stored wish for the noise signal counts only while the output runs. Otherwise the
    // procedure takes the path without level adjustment and ramp.
    meUseTg_ = store_.GetUseTg() && canOut_;
    spin_ = levelTarget_ = std::clamp(meTgVol_, kMinLevel, kMaxLevel);
    // Turns the minimum level from dB into the linear scale that rmsSlow() is compared with: 40 dB
    // gives 10^2 = 100.
    Amp_Thres_Start_ = std::pow(10.0, s.minSpl / 20.0);
    const double jump = doMusic_ ? kJumpMusic : kJumpNoise;
    Amp_Jump_Max_ = jump;
    Amp_Jump_Min_ = 1.0 / jump;
    // Has to follow the assignment of doMusic_, since setDuration() raises short durations when
    // music is used.
    setDuration(meDauer_);
    useIp_ = useIp_ && ipAvailable_;
}

// These texts prefill the descriptions of the direct-entry pages for A, C and Z, where the
// operator can still edit them.
void GetKorrModel::SetDirectInfo(const QString& locA, const QString& locC, const QString& locZ) {
    textReA_ = locA;
    textReC_ = locC;
    textReZ_ = locZ;
}

// The range test relies on kSerial being the lowest and kDirect the highest method number.
// Anything outside becomes kNone, and the method page then replaces it with a default.
void GetKorrModel::SetCorrMode(int kMode) {
    KorrMode_ = kMode >= korrmode::kSerial && kMode <= korrmode::kDirect ? kMode : korrmode::kNone;
}

// A path that does not exist is dropped, so the file page opens without a selection. A folder
// passes this test but is rejected when the page opens, which asks for a regular file.
void GetKorrModel::SetCorrFileName(const QString& kFile) {
    loadFileName_ = !kFile.isEmpty() && QFileInfo::exists(kFile) ? kFile : QString();
}

// Passes through the same text path as typed input, so the stored corrections are the rounded
// ones: 1.236 is shown as 1.24 and is also kept as 1.24.
void GetKorrModel::SetDirectValues(double a, double c, double z) {
    setValueText(0, number(a, 2));
    setValueText(1, number(c, 2));
    setValueText(2, number(z, 2));
}

void GetKorrModel::UseIp(bool on) {
    useIp_ = on && ipAvailable_;
}

// Differs from UseIp() in that the output is told about the new state. The value reported is the
// effective one, so ticking the box without an available connection reports false.
void GetKorrModel::clickIpBox(bool on) {
    useIp_ = on && ipAvailable_;
    out_.ipControlChanged(useIp_);
}

// Remote operation is limited to the two measuring methods. TalkToMe() asks this again for each
// web command, so changing the method or clearing the box takes effect at once.
bool GetKorrModel::IsIpEnabled() const {
    return useIp_ && ipAvailable_ &&
           (KorrMode_ == korrmode::kSerial || KorrMode_ == korrmode::kTwoMics);
}

// Clears what an earlier run left behind and lets reuseQuestion() choose the first page: the
// location list if stored locations are taken over, else the method page. The result must be reset
// first, because next(), middle() and left() do nothing while one is set.
void GetKorrModel::start() {
    result_ = KorrResult::None;
    checkAmpJitter_ = true;
    zr_ = {0, 0, 0};
    wla_.store(0);
    wlc_.store(0);
    wlf_.store(0);
    imText_.clear();
    reuseQuestion(false);
}

// --- reuse of the stored immission locations

int GetKorrModel::reusableCount(bool methodChosen) const {
    // Gives either the full number of stored locations or 0, never a part of them. Stored levels
    // can only be compared with new ones if input volume, output volume (when noise was used) and
    // microphone calibration still match, so a single mismatch rules out the whole store.
    const int count = store_.GetLocCount();
    if (count == 0) return 0;
    if (methodChosen && store_.IsDualKorr() != isTwoMics()) return 0;
    if (store_.IsDualKorr() && !canDual_) return 0;
    const int inVol = source_.inputVolume();
    // A negative volume means that it is not known, and the comparison is then skipped instead of
    // counting as a mismatch.
    if (inVol >= 0 && inVol != store_.GetInVol()) return 0;
    if (store_.GetUseTg()) {
        const int outVol = source_.outputVolume();
        if (outVol >= 0 && outVol != store_.GetOutVol()) return 0;
    }
    if (!store_.DoesCalFit(calVal_, vMicCalVal_)) return 0;
    return count;
}

// Called twice at most on the way in: by start() and again when a measuring method is confirmed.
// If the first call does not lead to reuse, it empties the store, so the second finds a count of 0
// and does not ask again.
void GetKorrModel::reuseQuestion(bool fromMethodPage) {
    // Opened without a method, a reused store decides the method itself.
    const bool chosen =
        fromMethodPage || KorrMode_ == korrmode::kSerial || KorrMode_ == korrmode::kTwoMics;
    const int count = reusableCount(chosen);
    bool reuse = false;
    if (count > 0) {
        QString q = text(count == 1 ? t::kReuseOne : t::kReuseMany);
        // Without the noise signal the program cannot restore the sound source itself, so the
        // question also carries the text about using the same audio.
        if (!store_.GetUseTg()) q += kCrLf + kCrLf + text(t::kSameAudio);
        reuse = questions_.reuseLocations(q, text(t::kCaption), text(t::kClear), text(t::kApply));
    }
    if (reuse) {
        if (!fromMethodPage || (KorrMode_ != korrmode::kSerial && KorrMode_ != korrmode::kTwoMics))
            KorrMode_ = store_.IsDualKorr() ? korrmode::kTwoMics : korrmode::kSerial;
        reused_ = true;
        meUseTg_ = store_.GetUseTg() && canOut_;
        meTgVol_ = std::clamp(store_.GetSeV(), kMinLevel, kMaxLevel);
        spin_ = levelTarget_ = std::clamp(meTgVol_, kMinLevel, kMaxLevel);
        // The duration is taken from the store directly and not through setDuration(), so that new
        // measurements last exactly as long as the stored ones.
        meDauer_ = store_.GetDauer();
        messDauer_ = meDauer_;
        // Must be off here, or the next immission measurement would empty the store that has just
        // been taken over.
        lClearLocs_ = false;
        openLocList();
        return;
    }
    // Reached when nothing fits or the operator declined. The store is emptied in both cases, so
    // old locations cannot mix with new ones.
    store_.Clear();
    reused_ = false;
    if (!fromMethodPage) {
        goStep(step::kMethod);
        return;
    }
    // Only marks the store for clearing. startMeasuring() does it when the first measurement
    // begins and then drops the mark, so further locations add up.
    lClearLocs_ = true;
    if (KorrMode_ == korrmode::kSerial) {
        goStep(step::kConfig);
    } else {
        goStep(step::kDualInfo);
    }
}

// --- steps

void GetKorrModel::showPage(KorrPage p) {
    page_ = p;
}

// Sets every button, hint and timer back to a neutral state first, and the page's own code then
// changes what it needs. cIndex_ must be set before the switch, because
// refreshDescriptionButtons() reads it to choose the middle button. The signal output is not
// touched here; the steps that need it on or off say so themselves.
void GetKorrModel::goStep(int s) {
    stopTimers();
    cIndex_ = s;
    cancelOnly_ = false;
    middle_ = KorrMiddle::Hidden;
    deferredMiddle_ = KorrMiddle::Hidden;
    deferredNext_ = false;
    nextShown_ = true;
    levelShown_ = false;
    warningLinesShown_ = false;
    hints_.clear();
    if (s != step::kVariation) stepAlarm_ = false;
    highlight_ = highlightFor(s);
    switch (s) {
        case step::kMethod:
            // A method the set-up no longer offers (two microphones, direct
            // entry) counts as none chosen.
            if (!methodShown(KorrMode_)) {
                // Two microphones is the default only if the set-up allows it and the store is
                // empty or itself holds two-microphone data; otherwise it is the serial method.
                KorrMode_ = canDual_ && (store_.GetLocCount() == 0 || store_.IsDualKorr())
                                ? korrmode::kTwoMics
                                : korrmode::kSerial;
            }
            showPage(KorrPage::Art);
            break;
        case step::kConfig:
            showPage(KorrPage::VglConfig);
            break;
        case step::kDualInfo:
            showPage(KorrPage::DualMicCal);
            break;
        case step::kDescription:
            if (KorrMode_ == korrmode::kNoCorrection)
                openDescription(s, t::kPosHeading, t::kPosLine1, t::kPosLine2, eOrtText_);
            else if (isTwoMics())
                openDescription(s, t::kImmiHeading, t::kImmiDual1, t::kImmiDual2, QString());
            else
                openDescription(s, t::kImmiHeading, t::kImmiSerial1, t::kImmiSerial2, QString());
            break;
        case step::kFurtherText:
            if (isTwoMics())
                openDescription(s, t::kImmiHeading, t::kImmiDual1, t::kImmiDual2, QString());
            else
                openDescription(s, t::kImmiHeading, t::kImmiSerial1, t::kImmiSerial2, QString());
            break;
        case step::kPositionText:
        case step::kDirectPosition:
            openDescription(s, t::kPosHeading, t::kPosLine1, t::kPosLine2, eOrtText_);
            break;
        case step::kDirectA:
            // The direct-entry lines are consecutive text ids, two per filter: A uses offsets 0
            // and 1, C uses 2 and 3, Z uses 4 and 5. Inserting an id into that run would shift the
            // texts.
            openDescription(s, t::kImmiHeading, t::kDirectA1, t::kDirectA1 + 1, textReA_);
            break;
        case step::kDirectC:
            openDescription(s, t::kImmiHeading, t::kDirectA1 + 2, t::kDirectA1 + 3, textReC_);
            break;
        case step::kDirectZ:
            openDescription(s, t::kImmiHeading, t::kDirectA1 + 4, t::kDirectA1 + 5, textReZ_);
            break;
        case step::kValues:
            showPage(KorrPage::Rech);
            // kInvalid marks a value that could not be read. Next needs all three, so one empty
            // field is enough to hide it.
            nextShown_ = klA_ > kInvalid && klC_ > kInvalid && klZ_ > kInvalid;
            break;
        case step::kImmission:
        case step::kImmissionDual:
        case step::kFurther:
            openImmissionPage(s);
            break;
        case step::kPosition:
            openPositionPage();
            break;
        case step::kLevelAdjust:
        case step::kLevelAdjustDual:
            openLevelAdjust(s);
            break;
        case step::kFile:
            showPage(KorrPage::Load);
            if (QFileInfo(loadFileName_).isFile())
                selectFile(loadFileName_);
            else
                selectFile(QString());
            break;
        case step::kLocList:
            openLocList();
            break;
        case step::kResult:
            showPage(KorrPage::Ende);
            break;
        default:
            break;
    }
}

// Maps a step to an entry of the step list, in the numbering of stepLabel() and stepShown().
// Waiting, running and timed-out forms of one measurement share an entry. A step without its own,
// such as kVariation, keeps the present one, so the alarm appears on the measurement that failed.
int GetKorrModel::highlightFor(int s) const {
    switch (s) {
        case step::kMethod:
            return 0;
        case step::kDualInfo:
            return 1;
        case step::kConfig:
            return 2;
        case step::kDescription:
        case step::kFurtherText:
        case step::kDirectA:
        case step::kDirectC:
        case step::kDirectZ:
            return 3;
        case step::kImmission:
        case step::kFurther:
            return 4;
        case step::kLevelAdjust:
            return 5;
        case step::kMeasureImmission:
        case step::kMeasureFurther:
        case step::kTimeoutImmission:
        case step::kTimeoutFurther:
            return 6;
        case step::kImmissionDone:
        case step::kLocList:
            return 7;
        case step::kPositionText:
        case step::kDirectPosition:
            return 8;
        case step::kPosition:
            return 9;
        case step::kMeasurePosition:
        case step::kTimeoutPosition:
            return 10;
        case step::kValues:
            return 11;
        case step::kImmissionDual:
            return 12;
        case step::kLevelAdjustDual:
            return 13;
        case step::kMeasureDual:
        case step::kTimeoutDual:
            return 14;
        case step::kFile:
            return 15;
        case step::kResult:
        case step::kPositive:
        case step::kDualAccepted:
            return 16;
        default:
            return highlight_;
    }
}

// Loads the page's text into memo_ and replaces what was typed before, so next() and middle() have
// to save memo_ before they change the step. The buttons depend on the new text and are therefore
// updated last.
void GetKorrModel::openDescription(int, int headingId, int line1, int line2,
                                   const QString& memoText) {
    showPage(KorrPage::Edit);
    heading_ = text(headingId);
    headingLines_ = {text(line1), text(line2)};
    memo_ = memoText;
    refreshDescriptionButtons();
}

// Runs on opening and after each change of the text. Direct entry offers a separate location after
// A and after C; Z is the last filter, so it has no middle button.
void GetKorrModel::refreshDescriptionButtons() {
    const bool ok = memo_.size() >= kMinDescription;
    nextShown_ = ok;
    if (cIndex_ == step::kDirectA || cIndex_ == step::kDirectC)
        middle_ = ok ? KorrMiddle::AddLocation : KorrMiddle::Hidden;
}

QString GetKorrModel::descriptionHint() const {
    return page_ == KorrPage::Edit && memo_.size() < kMinDescription ? text(t::kShortText)
                                                                     : QString();
}

// The ratios are made invalid so that the monitor does not show values from an earlier measurement
// while the new one is being prepared.
void GetKorrModel::openImmissionPage(int s) {
    showPage(KorrPage::Immi);
    header_ = text(s == step::kImmissionDual ? t::kDualHeader : t::kImmiHeader);
    progress_.clear();
    zr_ = {kInvalid, kInvalid, kInvalid};
    if (s == step::kImmissionDual) hints_ = {text(t::kDualLine1), text(t::kDualLine2)};
}

void GetKorrModel::openLevelAdjust(int s) {
    showPage(KorrPage::Immi);
    levelShown_ = true;
    // Once a location is stored, the level goes back to the one it was measured with, since
    // different output levels would make the locations incomparable.
    if (store_.GetLocCount() > 0) spin_ = meTgVol_;
    // The level is set before the signal is switched on, so the noise does not start at whatever
    // level was last in force.
    out_.setLevel(spin_);
    out_.setSignal(true);
    hints_ = {text(t::kLevelHint)};
    middle_ = KorrMiddle::Back;
    highlight_ = s == step::kLevelAdjustDual ? 13 : 5;
}

void GetKorrModel::openPositionPage() {
    showPage(KorrPage::MessMess);
    header_ = text(t::kStepMeasurePos);
    progress_.clear();
    hints_ = {text(t::kPosPage1), text(t::kPosPage1 + 1), text(t::kPosPage1 + 2),
              text(t::kPosPage1 + 3), text(meUseTg_ ? t::kStartWithNoise : t::kStartNoNoise)};
}

// Sets up the whole button and timer state itself because many callers reach it without goStep().
// The hover selection is dropped, since the rows may have changed, and the signal is switched off
// so that the operator can move the equipment in silence.
void GetKorrModel::openLocList() {
    stopTimers();
    cIndex_ = step::kLocList;
    cancelOnly_ = false;
    highlight_ = highlightFor(cIndex_);
    stepAlarm_ = false;
    showPage(KorrPage::LocList);
    locListSel_ = -1;
    out_.setSignal(false);
    middle_ = KorrMiddle::AddLocation;
    deferredMiddle_ = KorrMiddle::Hidden;
    deferredNext_ = false;
    nextShown_ = true;
    levelShown_ = false;
    warningLinesShown_ = false;
    hints_.clear();
}

// Confirms the current step: it saves that page's input and opens the next page or starts a
// measurement. Hidden means forbidden, so web commands and the Enter key, which also end up here,
// cannot skip an incomplete description or a running measurement.
void GetKorrModel::next() {
    if (!nextShown_ || result_ != KorrResult::None) return;
    middle_ = KorrMiddle::Hidden;
    switch (cIndex_) {
        case step::kDescription:
            if (KorrMode_ == korrmode::kSerial) {
                imText_ = memo_;
                goStep(step::kImmission);
            } else if (KorrMode_ == korrmode::kNoCorrection) {
                // Without correction the three values are exactly 0 and the description typed here
                // is the measurement position, so the result follows directly.
                klA_ = klC_ = klZ_ = 0;
                KorrDate_ = now_();
                eOrtText_ = memo_;
                goStep(step::kResult);
            } else {
                imText_ = memo_;
                goStep(step::kPositionText);
            }
            break;
        case step::kMethod:
            switch (KorrMode_) {
                case korrmode::kSerial:
                case korrmode::kTwoMics:
                    reuseQuestion(true);
                    break;
                case korrmode::kNoCorrection:
                    goStep(step::kDescription);
                    break;
                case korrmode::kImport:
                    goStep(step::kFile);
                    break;
                case korrmode::kDirect:
                    goStep(step::kDirectA);
                    break;
                default:
                    break;
            }
            break;
        case step::kValues:
            // Copies the texts of the description pages to the fields that resultRow() and
            // SetKorrResults() read. The import fills the same fields from its file.
            ktA_ = textReA_;
            ktC_ = textReC_;
            ktZ_ = textReZ_;
            goStep(step::kResult);
            break;
        case step::kImmission:
            // The signal can still be on here, because going back from the level page does not
            // switch it off. Without noise the measurement must run on the outside source alone;
            // with noise openLevelAdjust() switches it on again.
            out_.setSignal(false);
            if (meUseTg_)
                goStep(step::kLevelAdjust);
            else
                startMeasuring(step::kMeasureImmission);
            break;
        case step::kPositionText:
            eOrtText_ = memo_;
            goStep(isTwoMics() ? step::kImmissionDual : step::kPosition);
            break;
        case step::kPosition:
            if (meUseTg_)
                startRampBeforeMeasuring(step::kPosition);
            else
                startMeasuring(step::kMeasurePosition);
            break;
        case step::kMeasurePosition:
            // Reached once the measurement ended (Next is hidden while it runs).
            goStep(step::kResult);
            break;
        case step::kResult:
            out_.setSignal(false);
            stopTimers();
            result_ = KorrResult::Ok;
            break;
        case step::kLevelAdjust:
            startMeasuring(step::kMeasureImmission);
            break;
        case step::kDirectA:
            // Next on the A page means one location for all three filters. The middle button gives
            // separate ones: "North" for A, then "South" for C and Next leaves A and Z at "North"
            // and C at "South".
            textReA_ = textReC_ = textReZ_ = memo_;
            ldA_ = ldC_ = ldZ_ = now_();
            goStep(step::kDirectPosition);
            break;
        case step::kDirectC:
            textReC_ = memo_;
            ldC_ = now_();
            goStep(step::kDirectPosition);
            break;
        case step::kDirectZ:
            textReZ_ = memo_;
            ldZ_ = now_();
            goStep(step::kDirectPosition);
            break;
        case step::kFile:
            readImportFile();
            break;
        case step::kImmissionDone:
            acceptImmission();
            break;
        case step::kLevelAdjustDual:
            startMeasuring(step::kMeasureDual);
            break;
        case step::kImmissionDual:
            out_.setSignal(false);
            if (meUseTg_)
                goStep(step::kLevelAdjustDual);
            else
                startMeasuring(step::kMeasureDual);
            break;
        case step::kDualInfo:
            goStep(step::kConfig);
            break;
        case step::kConfig:
            goStep(step::kDescription);
            break;
        case step::kVariation:
            // The failed measurement was not stored, so earlier locations are still valid and the
            // list is shown again. Without any the procedure restarts at the method page.
            if (store_.GetLocCount() > 0)
                openLocList();
            else
                goStep(step::kMethod);
            break;
        case step::kDualAccepted:
            acceptDual();
            break;
        case step::kPositive:
            // The operator accepts a correction above the limit. A two-microphone result still has
            // to be stored as a location, while a serial one is complete.
            out_.setSignal(false);
            KorrDate_ = now_();
            if (isTwoMics())
                acceptDual();
            else
                goStep(step::kResult);
            break;
        case step::kLocList:
            // The stored references mean different things. With two microphones they are finished
            // corrections, so the result can follow at once. In the serial method they are levels
            // at the immission locations, and the measurement at the position is still to come.
            if (isTwoMics()) {
                klA_ = store_.GetARef();
                klC_ = store_.GetCRef();
                klZ_ = store_.GetZRef();
                eGetTime_ = store_.GetDateTime(store_.GetIdKFA());
                goStep(step::kResult);
            } else {
                meA_ = store_.GetARef();
                meC_ = store_.GetCRef();
                meZ_ = store_.GetZRef();
                goStep(step::kPositionText);
            }
            break;
        case step::kFurtherText:
            imText_ = memo_;
            goStep(step::kFurther);
            break;
        case step::kFurther:
            if (meUseTg_) {
                // The step already counts as the measurement during the ramp, so the step list
                // shows it and the left button cancels instead of going back.
                cIndex_ = step::kMeasureFurther;
                highlight_ = highlightFor(cIndex_);
                startRampBeforeMeasuring(step::kMeasureFurther);
            } else {
                startMeasuring(step::kMeasureFurther);
            }
            break;
        case step::kDirectPosition:
            eOrtText_ = memo_;
            goStep(step::kValues);
            break;
        default:
            break;
    }
}

// Handles the second choice of a page: repeat, back or add a location. As in next(), a hidden
// button is ignored, which also keeps a timeout page from being repeated before its delay has
// passed.
void GetKorrModel::middle() {
    if (middle_ == KorrMiddle::Hidden || result_ != KorrResult::None) return;
    switch (cIndex_) {
        case step::kTimeoutImmission:
        case step::kLevelAdjust:
            goStep(step::kImmission);
            break;
        case step::kDirectA:
            // Z is given A's text and time in advance, so it has a valid location even if the
            // operator confirms after C and never reaches the Z page.
            textReA_ = textReZ_ = memo_;
            ldA_ = ldZ_ = now_();
            goStep(step::kDirectC);
            break;
        case step::kDirectC:
            textReC_ = memo_;
            ldC_ = now_();
            goStep(step::kDirectZ);
            break;
        case step::kTimeoutPosition:
            goStep(step::kPosition);
            break;
        case step::kLevelAdjustDual:
        case step::kPositive:
            goStep(step::kPositionText);
            break;
        case step::kTimeoutDual:
            goStep(step::kImmissionDual);
            break;
        case step::kLocList:
            goStep(step::kFurtherText);
            break;
        case step::kTimeoutFurther:
            goStep(step::kFurther);
            break;
        default:
            break;
    }
}

// Back is offered where the location list is a sensible place to return to, that is once the
// immission part is done or another location is being added. Elsewhere the left button cancels.
// After a volume change cancelOnly_ overrides this, so cancelling is the one way out.
bool GetKorrModel::leftIsBack() const {
    if (cancelOnly_) return false;
    switch (cIndex_) {
        case step::kPositionText:
        case step::kPosition:
        case step::kMeasurePosition:
        case step::kFurtherText:
        case step::kFurther:
        case step::kTimeoutFurther:
            return true;
        default:
            return false;
    }
}

void GetKorrModel::left() {
    if (result_ != KorrResult::None) return;
    if (!leftIsBack()) {
        cancel();
        return;
    }
    // Back abandons a running measurement. Without stored locations there is
    // no list to return to (two microphones before the first measurement).
    if (messTimer_ && !firstStartSampling_) {
        // The levels gathered so far are thrown away. The call is needed just to end the sampling,
        // which tickWaiting() starts once the signal is high enough.
        double a = 0, c = 0, z = 0;
        source_.stopGetKorr(a, c, z);
    }
    stopTimers();
    if (store_.GetLocCount() > 0)
        openLocList();
    else
        goStep(step::kMethod);
}

// Ends the procedure from any step. Setting the result comes last and makes all later input
// ineffective; a second call returns before it can stop the sampling or mute the output again.
void GetKorrModel::cancel() {
    if (result_ != KorrResult::None) return;
    if (messTimer_ && !firstStartSampling_) {
        double a = 0, c = 0, z = 0;
        source_.stopGetKorr(a, c, z);
    }
    stopTimers();
    out_.setLevel(KorrSignalOutput::kMuteLevel);
    result_ = KorrResult::Cancel;
}

// In the description field Enter belongs to the text, so it confirms the page only when the focus
// is elsewhere.
void GetKorrModel::enterKey(bool memoHasFocus) {
    if (!memoHasFocus) next();
}

// Takes two kinds of message. Ramp target, input volume and file information are obeyed regardless
// of the web setting, and a change of the input volume ends the procedure because levels before
// and after it cannot be compared. The rest are web commands.
void GetKorrModel::TalkToMe(int wParam, int lParam) {
    if (result_ != KorrResult::None) return;
    switch (wParam) {
        case korrremote::kRampTarget:
            // A repeated target is ignored, so it does not restart a ramp that is already on its
            // way there.
            if (lParam != levelTarget_) startRamp(lParam);
            return;
        case korrremote::kInputVolume:
            cancel();
            return;
        case korrremote::kFileInfo:
            if (cIndex_ == step::kFile) selectFile(selectedFile_);
            return;
        default:
            break;
    }
    // The web display's commands count only while the operator allowed them.
    if (!IsIpEnabled()) return;
    switch (wParam) {
        case korrremote::kCancel:
            cancel();
            break;
        case korrremote::kMiddle:
            middle();
            break;
        case korrremote::kNext:
            next();
            break;
        case korrremote::kLevel:
            if (cIndex_ != step::kLevelAdjust && cIndex_ != step::kLevelAdjustDual) break;
            if (!levelControlsEnabled()) break;
            // 0 lowers the level by 1 dB and 1 raises it by 1 dB. A larger number is an
            // attenuation, so 12 sets -12 dB. Levels of 0 and -1 dB can therefore only be reached
            // in single steps, and negative numbers are ignored.
            if (lParam == 0)
                setSpinLevel(spin_ - 1);
            else if (lParam == 1)
                setSpinLevel(spin_ + 1);
            else if (lParam > 1)
                setSpinLevel(-lParam);
            break;
        case korrremote::kNoise:
            if (cIndex_ == step::kImmission || cIndex_ == step::kImmissionDual)
                setNoise(lParam > 0);
            break;
        default:
            break;
    }
}

// --- the operator's input

void GetKorrModel::setMethod(int kMode) {
    // A change elsewhere than on the method page would leave the step and the method contradicting
    // each other, since next() branches on both.
    if (cIndex_ != step::kMethod || !methodShown(kMode)) return;
    KorrMode_ = kMode;
}

// Decides which methods the operator can pick. goStep() and setMethod() both rely on it, so a
// method that is not offered here cannot be chosen through either.
bool GetKorrModel::methodShown(int kMode) const {
    switch (kMode) {
        case korrmode::kSerial:
        case korrmode::kNoCorrection:
        case korrmode::kImport:
            return true;
        case korrmode::kTwoMics:
            return canDual_;
        case korrmode::kDirect:
            return allowDirect_;
        default:
            return false;
    }
}

QString GetKorrModel::methodLabel(int kMode) const {
    switch (kMode) {
        case korrmode::kSerial:
            return text(t::kMethodSerial);
        case korrmode::kNoCorrection:
            return text(t::kMethodNone);
        case korrmode::kTwoMics:
            return text(t::kMethodTwoMics);
        case korrmode::kImport:
            return text(t::kMethodImport);
        case korrmode::kDirect:
            return text(t::kMethodDirect);
        default:
            return QString();
    }
}

// Next follows each keystroke on a description page. On other pages the text is kept without
// touching the buttons, which have a different meaning there.
void GetKorrModel::setMemo(const QString& s) {
    memo_ = s;
    if (page_ == KorrPage::Edit) refreshDescriptionButtons();
}

// After reuse the duration is fixed by the stored locations. With music, durations below 60 s are
// locked, in line with the raising in setDuration().
bool GetKorrModel::durationEnabled(int seconds) const {
    if (reused_) return false;
    return !doMusic_ || seconds >= kMusicMinDuration;
}

void GetKorrModel::setDuration(int seconds) {
    // The offered durations; anything else becomes the default of 30 s.
    int d = seconds;
    // Values above 60 s that are not offered become 120 and the others 30: 90 gives 120 and 20
    // gives 30. With music the next step raises 15, 30 and 45 to 60.
    if (d != 15 && d != 30 && d != 45 && d != 60 && d != 120) d = d > 60 ? 120 : 30;
    if (doMusic_ && d < kMusicMinDuration) d = kMusicMinDuration;
    messDauer_ = d;
}

// Reused locations were measured either with or without noise, and a running measurement depends
// on the setting, so it may not change in those cases.
bool GetKorrModel::noiseEnabled() const {
    return canOut_ && !reused_ && !isMeasuring();
}

void GetKorrModel::setNoise(bool on) {
    if (!noiseEnabled()) return;
    meUseTg_ = on;
}

// The first stored location fixes the output level for all that follow; changing it later would
// shift their levels against each other.
bool GetKorrModel::levelControlsEnabled() const {
    return levelShown_ && store_.GetLocCount() == 0 && !reused_;
}

// The one place where a change of level is clamped and passed on. An unchanged level is not sent
// again, so a step down at the minimum causes no output call.
void GetKorrModel::applyLevel(int dB) {
    const int v = std::clamp(dB, kMinLevel, kMaxLevel);
    if (v == spin_) return;
    spin_ = v;
    out_.setLevel(spin_);
}

// A level chosen by hand wins over a running ramp; otherwise the next ramp tick would move it away
// again.
void GetKorrModel::setSpinLevel(int dB) {
    ramp_ = false;
    applyLevel(dB);
}

void GetKorrModel::startRamp(int target) {
    levelTarget_ = std::clamp(target, kMinLevel, kMaxLevel);
    // With 0 as the pending step the arrival has no further effect. A ramp that is to start a
    // measurement uses startRampBeforeMeasuring() instead.
    rampStep_ = 0;
    ramp_ = spin_ != levelTarget_;
}

void GetKorrModel::resetLevel() {
    ramp_ = false;
    applyLevel(kMinLevel);
}

// Starts from the minimum, set before the signal goes on, so the noise fades in instead of jumping
// to full level. Next is hidden meanwhile, since the measurement starts by itself on arrival. A
// target equal to the minimum needs no tick and arrives at once.
void GetKorrModel::startRampBeforeMeasuring(int s) {
    spin_ = kMinLevel;
    out_.setLevel(kMinLevel);
    out_.setSignal(true);
    levelTarget_ = meTgVol_;
    rampStep_ = s;
    ramp_ = true;
    nextShown_ = false;
    if (spin_ == levelTarget_) rampArrived();
}

void GetKorrModel::rampTick() {
    if (!ramp_) return;
    // One dB per tick in either direction, so going from -20 to -12 dB takes eight ticks.
    applyLevel(spin_ + (levelTarget_ > spin_ ? 1 : -1));
    if (spin_ == levelTarget_) rampArrived();
}

void GetKorrModel::rampArrived() {
    ramp_ = false;
    // The pending step is copied and cleared first, so an arrival can start its measurement only
    // once. The level now equals meTgVol_, which tick() requires; starting earlier would end in
    // the volume warning.
    const int s = rampStep_;
    rampStep_ = 0;
    if (s == step::kPosition) startMeasuring(step::kMeasurePosition);
    if (s == step::kMeasureFurther) startMeasuring(step::kMeasureFurther);
}

// Accepts just the chosen decimal sign. With a comma "1,5" gives 1.5, while "1.5" is invalid and
// is not guessed to mean 1.5 or 15. Empty, unreadable and infinite input give kInvalid too, which
// keeps Next hidden on the value page.
double GetKorrModel::parseValue(const QString& s) const {
    QString n = s.trimmed();
    const QChar other = decimal_ == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
    if (n.isEmpty() || n.contains(other)) return kInvalid;
    n.replace(decimal_, QLatin1Char('.'));
    bool ok = false;
    const double v = n.toDouble(&ok);
    return ok && std::isfinite(v) ? v : kInvalid;
}

QString GetKorrModel::number(double v, int decimals) const {
    return QString::number(v, 'f', decimals).replace(QLatin1Char('.'), decimal_);
}

// Keeps the text as typed and the parsed number side by side, so the field can show faulty input
// in red while the correction behind it is invalid. Indexes 0, 1 and 2 stand for A, C and Z;
// others are ignored.
void GetKorrModel::setValueText(int which, const QString& s) {
    if (which < 0 || which > 2) return;
    valueTexts_[which] = s;
    const double v = parseValue(s);
    (which == 0 ? klA_ : which == 1 ? klC_ : klZ_) = v;
    if (cIndex_ == step::kValues)
        nextShown_ = klA_ > kInvalid && klC_ > kInvalid && klZ_ > kInvalid;
}

QString GetKorrModel::valueText(int which) const {
    return which >= 0 && which <= 2 ? valueTexts_[which] : QString();
}

bool GetKorrModel::valueRed(int which) const {
    return which >= 0 && which <= 2 && parseValue(valueTexts_[which]) <= kInvalid;
}

QString GetKorrModel::valueHint() const {
    return text(decimal_ == QLatin1Char(',') ? t::kUseComma : t::kUseDot);
}

// --- the file page

void GetKorrModel::selectFile(const QString& path) {
    // Previews the file and decides whether Next may be used. Only the header is read, and none of
    // the correction values are taken over yet; readImportFile() does that after confirmation.
    selectedFile_ = path;
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        fileInfo_ = text(t::kSelectFile);
        nextShown_ = false;
        return;
    }
    TDaten d;
    const TDaten::LoadResult r = d.LoadFromFile(path, TDaten::LoadMode::Header);
    if (r != TDaten::LoadResult::Ok) {
        // The header mode never prompts: an encrypted file fails. Tell it apart.
        const RegularFile f(path);
        QByteArray head;
        // The first four bytes are enough to tell an encrypted measurement from a damaged or
        // foreign file. A file that cannot be opened or is too short counts as unreadable.
        const bool encrypted = f.problem() == FileProblem::None && f.read(0, 4, head) &&
                               crypto::isEncryptedMeasurement(crypto::ByteView(
                                   reinterpret_cast<const uint8_t*>(head.constData()),
                                   static_cast<size_t>(head.size())));
        if (encrypted) {
            fileInfo_ = text(t::kProtected);
            nextShown_ = true;  // Next asks for the password
        } else {
            fileInfo_ = text(t::kUnreadable) + QFileInfo(path).fileName();
            nextShown_ = false;
        }
        return;
    }
    QString info = d.GetVeranstaltung() + kCrLf + d.GetLocationText() + kCrLf + text(t::kFileTime) +
                   kCrLf + dateTimeText(d.GetKorrTime(kFilterA));
    if (d.GetKorrTime(kFilterC) > 0) info += kCrLf + dateTimeText(d.GetKorrTime(kFilterC));
    info += kCrLf + kCrLf + text(t::kFileImmission) + kCrLf + d.GetKorrText(kFilterA) + kCrLf +
            kCrLf + text(t::kFilePosition) + kCrLf + d.GetKorrText(kKorrMeasurementId);
    fileInfo_ = info;
    nextShown_ = true;
}

// Loads the header again, this time with prompts so that a password can be asked for. The
// correction fields are filled only after a successful load, so a failed or cancelled attempt
// leaves the earlier ones as they were.
void GetKorrModel::readImportFile() {
    if (selectedFile_.isEmpty()) return;
    TDaten d;
    const TDaten::LoadResult r =
        d.LoadFromFile(selectedFile_, TDaten::LoadMode::HeaderAsk, prompts_);
    if (r != TDaten::LoadResult::Ok) {
        // Stay on the file page and say why; the values held before are not stored.
        if (r == TDaten::LoadResult::Cancelled) {
            // Cancelling the password leaves Next visible, so the operator can try again without
            // selecting the file anew.
            fileInfo_ = text(t::kProtected);
            nextShown_ = true;
        } else {
            fileInfo_ = text(t::kUnreadable) + QFileInfo(selectedFile_).fileName();
            nextShown_ = false;
        }
        return;
    }
    loadFileName_ = selectedFile_;
    eOrtText_ = d.GetKorrText(kKorrMeasurementId);
    klA_ = d.GetKorr(kFilterA);
    klC_ = d.GetKorr(kFilterC);
    klZ_ = d.GetKorr(kFilterZ);
    // Keeps the kind of correction recorded in the file. SetKorrResults() passes it on, so the
    // data shows how the values were measured and not merely that they were copied.
    KorrModeLoad_ = static_cast<int>(d.GetKorrArt());
    VKorrDate_ = d.GetVMicCalDate();
    ldA_ = d.GetKorrTime(kFilterA);
    ldC_ = d.GetKorrTime(kFilterC);
    ldZ_ = d.GetKorrTime(kFilterZ);
    ldE_ = d.GetKorrTime(kKorrMeasurementId);
    ktA_ = d.GetKorrText(kFilterA);
    ktC_ = d.GetKorrText(kFilterC);
    ktZ_ = d.GetKorrText(kFilterZ);
    // Imported corrections have no connection with the stored locations, so those are dropped, but
    // only once the import has succeeded.
    store_.Clear();
    goStep(step::kResult);
}

// --- level measurements

void GetKorrModel::stopTimers() {
    // Clears flags only; each timer handler checks its flag and ignores a tick that still arrives.
    // Clearing rampStep_ also drops a measurement that was waiting for a ramp.
    messTimer_ = false;
    ramp_ = false;
    rampStep_ = 0;
    errorTimer_ = false;
}

// Prepares a measurement but does not start sampling; tickWaiting() does that when the signal is
// high enough. Timers are stopped first because the flag for this measurement is set at the end.
void GetKorrModel::startMeasuring(int s) {
    stopTimers();
    cIndex_ = s;
    cancelOnly_ = false;
    highlight_ = highlightFor(s);
    // Kept apart from cIndex_ because tick() and timeout() need to know which of the four
    // measurements is running.
    measuringStep_ = s;
    showPage(s == step::kMeasurePosition ? KorrPage::MessMess : KorrPage::Immi);
    progress_ = text(t::kPreparation);
    warningLinesShown_ = true;
    levelShown_ = false;
    nextShown_ = false;
    middle_ = KorrMiddle::Hidden;
    hints_.clear();
    noValidData_ = false;
    // Music varies too much for the jump test, so with a long enough duration the immission
    // measurement goes without it. tickPosition() does not read this flag and tests in every case,
    // with the wide band for music.
    checkAmpJitter_ = !(doMusic_ && messDauer_ >= kMusicMinDuration);
    // The measurement counts ten ticks per second, so 30 s are 300 ticks.
    messEnd_ = 10 * messDauer_;
    messCount_ = 0;
    // The position measurement must leave the store alone, as its corrections are computed against
    // the locations held there.
    if (s != step::kMeasurePosition) {
        if (lClearLocs_) {
            store_.Clear();
            lClearLocs_ = false;
        }
        // The first location fixes level, duration and volumes for the whole set, and later ones
        // are measured with the same values. A failure to save is only noted in storeProblem_; the
        // measurement goes on.
        if (store_.GetLocCount() == 0) {
            meTgVol_ = spin_;
            meDauer_ = messDauer_;
            // Without the noise signal the output volume is irrelevant, and -1 makes tick() skip
            // that comparison.
            meVolOut_ = meUseTg_ ? source_.outputVolume() : -1;
            meVolIn_ = source_.inputVolume();
            const SaveResult saved = store_.SetKorrConfig(
                meDauer_, meUseTg_, meTgVol_, meVolOut_, meVolIn_, calVal_, vMicCalVal_,
                isTwoMics() ? KorrLocMode::TwoMics : KorrLocMode::OneMic);
            if (!saved) storeProblem_ = saved.error;
        }
    }
    zr_ = {kInvalid, kInvalid, kInvalid};
    monitorD_ = isTwoMics() ? kalDiv_ : 0;
    llc_ = 0;
    firstStartSampling_ = true;
    messTimer_ = true;
    messInterval_ = kFirstTickMs;
}

void GetKorrModel::remainingLabel(int seconds) {
    progress_ = withArg(t::kRemaining, QString::number(seconds) + QLatin1Char('s'));
}

void GetKorrModel::tick() {
    if (!messTimer_) return;
    const int outVol = source_.outputVolume();
    // Checked before each sample, since a lost engine, a changed system volume or a changed noise
    // level makes the measurement worthless. Negative volumes are unknown and are not compared.
    if (!source_.hasEngine() ||
        (meUseTg_ && meVolOut_ >= 0 && outVol >= 0 && outVol != meVolOut_) || spin_ != meTgVol_) {
        noiseWarning();
        return;
    }
    if (firstStartSampling_) {
        tickWaiting();
    } else if (measuringStep_ == step::kMeasurePosition) {
        tickPosition();
    } else {
        tickImmission();
    }
}

// Waits until the signal exceeds the starting threshold and then keeps the current level as the
// reference for the jump test. Only the first tick has its own interval; from here on the regular
// one applies. After more than kWaitTicks quiet ticks the timeout page appears.
void GetKorrModel::tickWaiting() {
    messInterval_ = kTickMs;
    latchRmsStart_ = source_.rmsSlow(1);
    bool go = latchRmsStart_ > Amp_Thres_Start_;
    if (go && isTwoMics() && measuringStep_ != step::kMeasurePosition) {
        const double r2 = source_.rmsSlow(2);
        go = r2 > Amp_Thres_Start_;
        // With two microphones the reference is the ratio of both. Levels 0.2 and 0.1 give 2; if
        // the source becomes twice as loud, 0.4 and 0.2 still give 2, so changes heard by both do
        // not count as variation.
        if (go) latchRmsStart_ /= r2;
    }
    if (go) {
        source_.startGetKorr();
        firstStartSampling_ = false;
        messCount_ = 0;
        return;
    }
    ++llc_;
    if (llc_ > kWaitTicks) {
        timeout(measuringStep_);
        return;
    }
    remainingLabel(messDauer_);
}

void GetKorrModel::tickImmission() {
    ++messCount_;
    if (messCount_ < messEnd_) {
        double value = source_.rmsSlow(1);
        if (isTwoMics()) {
            const double r2 = source_.rmsSlow(2);
            // A silent second microphone gives 0 instead of a division by zero, and 0 lies below
            // the band, so the jump test reports it.
            value = r2 > 0 ? value / r2 : 0;
        }
        const double rel = value / latchRmsStart_;
        // Written as a negated range test so that a NaN also counts as a jump; the direct form
        // with two comparisons would let it pass.
        if (checkAmpJitter_ && !(rel >= Amp_Jump_Min_ && rel <= Amp_Jump_Max_)) {
            variationWarning();
            return;
        }
        // Rounds so that the display never reaches 0 while the measurement runs: of 300 ticks, the
        // first shows 30 s, tick 290 shows 2 s and tick 299 shows 1 s.
        remainingLabel((messEnd_ - messCount_) / 10 + 1);
        if (isTwoMics()) {
            double a1 = 0, c1 = 0, z1 = 0, a2 = 0, c2 = 0, z2 = 0;
            source_.getKorrVal(a1, c1, z1);
            source_.getKorrVgl(a2, c2, z2);
            auto r = [](double in2, double in1) { return in2 * in1 > 0 ? in2 / in1 : kInvalid; };
            setMonitor(r(a2, a1), r(c2, c1), r(z2, z1), kalDiv_);
        }
        return;
    }
    finishImmission();
}

// Ends sampling and stores the three levels. With two microphones both levels are known already,
// so the corrections follow at once; in the serial method the operator has to confirm before the
// location is added.
void GetKorrModel::finishImmission() {
    progress_ = text(t::kCompleted);
    messTimer_ = false;
    warningLinesShown_ = false;
    meA_ = meC_ = meZ_ = 0;
    if (source_.hasEngine()) source_.stopGetKorr(meA_, meC_, meZ_);
    meT_ = now_();
    nextShown_ = true;
    if (isTwoMics()) {
        source_.getKorrVgl(aDirectV_, cDirectV_, zDirectV_);
        auto k = [this](double in2, double in1) {
            // Level of the second channel relative to the first in dB, plus the calibration
            // difference: equal levels with kalDiv_ = 0.3 give +0.3 dB. If either level is
            // missing, the correction is 0 without the difference.
            return in2 > 0 && in1 > 0 ? ratioDb(in2, in1) + kalDiv_ : 0.0;
        };
        klA_ = k(aDirectV_, meA_);
        klC_ = k(cDirectV_, meC_);
        klZ_ = k(zDirectV_, meZ_);
        // Must be set before positiveCheck(), which uses it to tell a two-microphone result from a
        // serial one.
        cIndex_ = step::kDualAccepted;
        positiveCheck();
        return;
    }
    if (meUseTg_) {
        hints_ = {text(t::kClickNext), text(t::kKeepVolume)};
        // Mutes through the level and leaves the signal switched on, so the step that raises the
        // level again decides when noise is heard.
        out_.setLevel(KorrSignalOutput::kMuteLevel);
    } else {
        hints_ = {text(t::kStopNoise), text(t::kMayInterrupt) + kCrLf + text(t::kDoNotChange)};
    }
    cIndex_ = step::kImmissionDone;
    highlight_ = 7;
}

// Compares the running level at the measurement position with the stored immission levels, so the
// expected corrections can be watched while they settle. A jump against the level at the start
// ends the measurement.
void GetKorrModel::tickPosition() {
    ++messCount_;
    const double rel = source_.rmsSlow(1) / latchRmsStart_;
    if (!(rel >= Amp_Jump_Min_ && rel <= Amp_Jump_Max_)) {
        variationWarning();
        return;
    }
    double a = 0, c = 0, z = 0;
    if (source_.getKorrVal(a, c, z)) {
        auto r = [](double imm, double cur) { return imm > 0 && cur > 0 ? imm / cur : kInvalid; };
        setMonitor(r(meA_, a), r(meC_, c), r(meZ_, z), 0);
    }
    if (messCount_ < messEnd_) {
        remainingLabel((messEnd_ - messCount_) / 10 + 1);
        return;
    }
    finishPosition();
}

void GetKorrModel::finishPosition() {
    eGetTime_ = now_();
    progress_ = text(t::kCompleted);
    messTimer_ = false;
    warningLinesShown_ = false;
    aMess_ = cMess_ = zMess_ = 0;
    if (source_.hasEngine()) source_.stopGetKorr(aMess_, cMess_, zMess_);
    noValidData_ = !(aMess_ > 0 && cMess_ > 0 && zMess_ > 0);
    auto k = [](double imm, double pos) { return imm * pos > 0 ? ratioDb(imm, pos) : 0.0; };
    klA_ = k(meA_, aMess_);
    klC_ = k(meC_, cMess_);
    klZ_ = k(meZ_, zMess_);
    out_.setSignal(false);
    nextShown_ = true;
    // Comes last, since it moves on to the result or the warning page and may set the buttons
    // differently from what was set above.
    positiveCheck();
}

void GetKorrModel::setMonitor(double ra, double rc, double rz, double d) {
    zr_ = {ra, rc, rz};
    monitorD_ = d;
    std::atomic<int>* wl[3] = {&wla_, &wlc_, &wlf_};
    for (int i = 0; i < 3; ++i) {
        // Stored as tenths of a dB in atomics, so GetWebString() can read them while a tick
        // writes: a ratio of 0.5 with d = 0 gives -60. An invalid ratio leaves the last value in
        // place, whereas the window shows nothing for it.
        if (zr_[i] > 0)
            wl[i]->exchange(static_cast<int>(std::lround(10.0 * (ratioDb(zr_[i], 1.0) + d))));
    }
}

double GetKorrModel::ratio(int w) const {
    return w >= 0 && w <= 2 ? zr_[w] : kInvalid;
}

QString GetKorrModel::monitorLine(int w) const {
    if (w < 0 || w > 2 || !(zr_[w] > 0)) return QString();
    static const char* const names[3] = {"\u0394A: ", "\u0394C: ", "\u0394Z: "};
    return QString::fromUtf8(names[w]) + QString::number(ratioDb(zr_[w], 1.0) + monitorD_, 'f', 1) +
           QStringLiteral(" dB");
}

KorrColor GetKorrModel::monitorColor(int w) const {
    if (w < 0 || w > 2 || !(zr_[w] > 0)) return KorrColor::Red;
    return KorrValueColor(ratioDb(zr_[w], 1.0) + monitorD_);
}

QStringList GetKorrModel::warningLines() const {
    if (!warningLinesShown_) return {};
    return {text(t::kInProgress1), text(t::kInProgress2)};
}

// A correction normally lowers the level, so anything above about +1 dB is put to the operator. If
// all three are within the limit the procedure moves on without asking.
void GetKorrModel::positiveCheck() {
    KorrDate_ = now_();
    if (klC_ <= kPositiveLimit && klA_ <= kPositiveLimit && klZ_ <= kPositiveLimit) {
        if (cIndex_ == step::kDualAccepted)
            acceptDual();
        else
            goStep(step::kResult);
        return;
    }
    QStringList lines;
    const double v[3] = {klA_, klC_, klZ_};
    const int labels[3] = {t::kValueA, t::kValueC, t::kValueZ};
    // Once the limit is exceeded by one value, all positive ones are listed, even those within the
    // limit. With 1.5, 0.4 and -2.0 dB the page shows two lines and uses the heading for several.
    for (int i = 0; i < 3; ++i)
        if (v[i] > 0)
            lines << text(labels[i]) + QStringLiteral(": ") + number(v[i], 1) +
                         QStringLiteral(" dB");
    showWarning(text(lines.size() >= 2 ? t::kPositiveMany : t::kPositiveOne),
                lines.join(kCrLf) + text(t::kPositiveText), true);
    // Set after showWarning(), which changes just the page and its texts. Next then accepts the
    // values, and the middle button goes back to the position description to measure again.
    cIndex_ = step::kPositive;
    highlight_ = 16;
    middle_ = KorrMiddle::Repeat;
    nextShown_ = true;
}

// Stores the references together with the measured levels, time and description. The references
// are what differs between the methods: levels in the serial one, corrections with two
// microphones. A successful save also clears an earlier storage problem.
void GetKorrModel::addLocation(double refA, double refC, double refZ) {
    const TKorrLocation::AddResult r =
        store_.Add(refA, refC, refZ, meT_, meA_, meC_, meZ_, imText_);
    storeProblem_ = r.saved ? QString() : r.saved.error;
}

void GetKorrModel::acceptImmission() {
    out_.setLevel(KorrSignalOutput::kMuteLevel);
    addLocation(meA_, meC_, meZ_);
    openLocList();
}

void GetKorrModel::acceptDual() {
    out_.setSignal(false);
    KorrDate_ = now_();
    addLocation(klA_, klC_, klZ_);
    openLocList();
}

// Sets the page and its text only. The step, the buttons and the error timer are up to the caller,
// because each warning offers a different way on.
void GetKorrModel::showWarning(const QString& header, const QString& body, bool information) {
    showPage(KorrPage::Error);
    warnHeader_ = header;
    warnText_ = body;
    isWarnInfo_ = information;
    warningLinesShown_ = false;
    levelShown_ = false;
}

void GetKorrModel::timeout(int measuring) {
    messTimer_ = false;
    showWarning(text(t::kLowHeader), text(t::kLowText), false);
    // Each measurement has its own timeout step, so that the middle button returns to the page
    // from which this one was started. The default covers the further location.
    switch (measuring) {
        case step::kMeasureImmission:
            cIndex_ = step::kTimeoutImmission;
            break;
        case step::kMeasurePosition:
            cIndex_ = step::kTimeoutPosition;
            break;
        case step::kMeasureDual:
            cIndex_ = step::kTimeoutDual;
            break;
        default:
            cIndex_ = step::kTimeoutFurther;
            break;
    }
    highlight_ = highlightFor(cIndex_);
    nextShown_ = false;
    middle_ = KorrMiddle::Hidden;
    // Repeat appears only after the error timer has run, so a click meant for the page before
    // cannot dismiss the warning unread.
    deferredMiddle_ = KorrMiddle::Repeat;
    deferredNext_ = false;
    errorTimer_ = true;
}

void GetKorrModel::variationWarning() {
    messTimer_ = false;
    double a = 0, c = 0, z = 0;
    // Sampling has always begun at this point, as both callers run after tickWaiting() has started
    // it, so no check is needed. The partial levels are discarded.
    source_.stopGetKorr(a, c, z);
    out_.setSignal(false);
    showWarning(text(t::kVariesHeader),
                withArg(t::kVariesText, doMusic_ ? QStringLiteral("25") : QStringLiteral("3")),
                false);
    cIndex_ = step::kVariation;
    // goStep() would clear the alarm, so the step is set directly. The highlighted entry stays on
    // the measurement that was interrupted.
    stepAlarm_ = true;
    nextShown_ = false;
    middle_ = KorrMiddle::Hidden;
    deferredMiddle_ = KorrMiddle::Hidden;
    deferredNext_ = true;
    errorTimer_ = true;
}

void GetKorrModel::noiseWarning() {
    // Unlike the variation warning this can come while still waiting for a signal or because the
    // engine has gone, and in both cases there is no sampling to stop.
    if (!firstStartSampling_ && source_.hasEngine()) {
        double a = 0, c = 0, z = 0;
        source_.stopGetKorr(a, c, z);
    }
    stopTimers();
    showWarning(text(t::kVolumeHeader), text(t::kVolumeText), false);
    nextShown_ = false;
    middle_ = KorrMiddle::Hidden;
    // The volume no longer matches that of the earlier measurements, so the procedure cannot
    // continue. No error timer is started, as there is no button to bring back.
    cancelOnly_ = true;
}

// Brings up the button that timeout() or variationWarning() held back, then clears both deferrals.
// stopTimers() clears the flag, so a late tick after a change of page has no effect.
void GetKorrModel::errorTimerElapsed() {
    if (!errorTimer_) return;
    errorTimer_ = false;
    if (deferredMiddle_ != KorrMiddle::Hidden) middle_ = deferredMiddle_;
    if (deferredNext_) nextShown_ = true;
    deferredMiddle_ = KorrMiddle::Hidden;
    deferredNext_ = false;
}

// --- location list

QString GetKorrModel::locListHeading() const {
    return text(t::kListHeading);
}

// Lists just the locations that supply at least one filter. With A and Z from location 2 and C
// from location 0 there are two rows, 0 and 2, and location 1 is left out. A row number is
// therefore not a location number, which is why each row carries its own.
std::vector<GetKorrModel::LocRow> GetKorrModel::locRows() const {
    std::vector<LocRow> rows;
    const int ids[3] = {store_.GetIdKFA(), store_.GetIdKFC(), store_.GetIdKFZ()};
    const int labels[3] = {t::kLabelA, t::kLabelC, t::kLabelZ};
    for (int loc = 0; loc < store_.GetLocCount(); ++loc) {
        QStringList names;
        for (int i = 0; i < 3; ++i)
            if (ids[i] == loc) names << text(labels[i]);
        if (names.isEmpty()) continue;
        rows.push_back({loc, names.join(QStringLiteral(", ")), store_.GetLocText(loc, false)});
    }
    return rows;
}

void GetKorrModel::hoverLocation(int row) {
    const int n = static_cast<int>(locRows().size());
    // A row that does not exist clears the selection, and the footer falls back to the number of
    // locations.
    locListSel_ = row >= 0 && row < n ? row : -1;
}

QString GetKorrModel::locListFooter() const {
    const std::vector<LocRow> rows = locRows();
    if (locListSel_ >= 0 && locListSel_ < static_cast<int>(rows.size()))
        return store_.GetValueInfoString(rows[locListSel_].location);
    if (store_.GetLocCount() >= 2)
        return withArg(t::kListCount, QString::number(store_.GetLocCount()));
    return QString();
}

void GetKorrModel::clickLocation(int row) {
    if (cIndex_ != step::kLocList) return;
    // The rows are read once and used for both the question and the removal, so the location
    // deleted is the one named in the question.
    const std::vector<LocRow> rows = locRows();
    if (row < 0 || row >= static_cast<int>(rows.size())) return;
    const QString q = withArg(t::kRemoveQuestion, kCrLf + rows[row].text + kCrLf);
    if (!questions_.removeLocation(q, text(t::kProgramName), text(t::kClear), text(t::kCancel)))
        return;
    store_.RemoveEntry(rows[row].location);
    locListSel_ = -1;
    // Without locations nothing is left to reuse or to continue with. Clearing reused_ also
    // unlocks duration and noise for a new start.
    if (store_.GetLocCount() == 0) {
        reused_ = false;
        goStep(step::kMethod);
    }
}

// --- what the window shows

QString GetKorrModel::caption() const {
    return text(t::kCaption);
}

QString GetKorrModel::nextCaption() const {
    if (cIndex_ == step::kResult) return QStringLiteral("OK");
    if (cIndex_ == step::kDirectA || cIndex_ == step::kDirectC || cIndex_ == step::kDirectZ)
        return text(t::kStepPosition);
    return text(t::kNext);
}

QString GetKorrModel::leftCaption() const {
    return text(leftIsBack() ? t::kBack : t::kCancel);
}

QString GetKorrModel::middleCaption() const {
    switch (middle_) {
        case KorrMiddle::Repeat:
            return text(t::kRepeat);
        case KorrMiddle::Back:
            return text(t::kBack);
        case KorrMiddle::AddLocation:
            return text(t::kAddLocation);
        default:
            return QString();
    }
}

// The order of this table is the numbering used by highlightFor() and stepShown(), so all three
// must change together. Some labels occur twice because the serial and the two-microphone
// procedure have separate entries for similar steps.
QString GetKorrModel::stepLabel(int entry) const {
    static const int ids[kStepEntries] = {
        t::kStepMethod,   t::kStepInfo,       t::kStepConfigure,  t::kStepImmission,
        t::kStepPrepare,  t::kStepAdjust,     t::kStepFirstImmi,  t::kStepStatus,
        t::kStepPosition, t::kStepPreparePos, t::kStepMeasurePos, t::kStepCalculation,
        t::kStepInfo,     t::kStepAdjust,     t::kStepCompare,    t::kStepFile,
        t::kStepVerify};
    return entry >= 0 && entry < kStepEntries ? text(ids[entry]) : QString();
}

// Selects the entries that belong to the chosen method. Both level-adjustment entries also depend
// on the noise signal, so they come and go when the operator switches it.
bool GetKorrModel::stepShown(int entry) const {
    const int m = KorrMode_;
    const bool serial = m == korrmode::kSerial, dual = m == korrmode::kTwoMics;
    switch (entry) {
        case 0:
        case 16:
            return true;
        case 1:
        case 12:
        case 14:
            return dual;
        case 2:
            return serial || dual;
        case 3:
            return serial || dual || m == korrmode::kNoCorrection || m == korrmode::kDirect;
        case 4:
        case 6:
        case 7:
        case 9:
        case 10:
            return serial;
        case 5:
            return serial && meUseTg_;
        case 8:
            return serial || dual || m == korrmode::kDirect;
        case 11:
            return m == korrmode::kDirect;
        case 13:
            return dual && meUseTg_;
        case 15:
            return m == korrmode::kImport;
        default:
            return false;
    }
}

// Location and date come from where the method keeps them: the text fields for import and direct
// entry, the position for no correction, and the store for the measuring methods, where each
// filter may have a different location. An index outside 0 to 2 gives an empty row.
GetKorrModel::ResultRow GetKorrModel::resultRow(int w) const {
    ResultRow row;
    if (w < 0 || w > 2) return row;
    const int labels[3] = {t::kValueA, t::kValueC, t::kValueZ};
    const double values[3] = {klA_, klC_, klZ_};
    row.label = text(labels[w]) + QLatin1Char(':');
    if (KorrMode_ == korrmode::kImport || KorrMode_ == korrmode::kDirect) {
        const QString* texts[3] = {&ktA_, &ktC_, &ktZ_};
        const TDateTime times[3] = {ldA_, ldC_, ldZ_};
        row.location = *texts[w];
        row.date = dateTimeText(times[w]);
    } else if (KorrMode_ == korrmode::kNoCorrection) {
        // The measurement position is the immission location.
        row.location = eOrtText_;
        row.date = dateTimeText(KorrDate_);
    } else {
        const int ids[3] = {store_.GetIdKFA(), store_.GetIdKFC(), store_.GetIdKFZ()};
        row.location = store_.GetLocText(ids[w], false);
        row.date = dateTimeText(store_.GetDateTime(ids[w]));
    }
    row.value = number(values[w], 1) + QStringLiteral(" dB");
    row.color = KorrValueColor(values[w]);
    return row;
}

QString GetKorrModel::GetKorrIText(int id) const {
    switch (id) {
        case 1:
            return ktA_;
        case 2:
            return ktC_;
        case 3:
            return ktZ_;
        default:
            return QString();
    }
}

// --- storing

bool GetKorrModel::SetKorrResults(TDaten& d) const {
    // Writes what all methods share first and then lets each method add to it or override it, so
    // the switch has to stay after these lines.
    d.SetKorrVal(kFilterA, klA_);
    d.SetKorrVal(kFilterC, klC_);
    d.SetKorrVal(kFilterZ, klZ_);
    d.SetCopyKorFrom(QString());
    // The mask 5 keeps bits 0 and 2 and clears bit 1, which marks copied corrections. A mode of 7
    // becomes 5; for an import the bit is set again below and gives 7.
    d.SetCopyMode(d.GetCopyMode() & 5);
    d.SetKorrTime(kKorrMeasurementId, eGetTime_);
    // For an import the kind read from the file is stored, not the import itself.
    d.SetKorrArt(
        static_cast<CorrectionKind>(KorrMode_ == korrmode::kImport ? KorrModeLoad_ : KorrMode_));
    switch (KorrMode_) {
        case korrmode::kSerial:
        case korrmode::kTwoMics: {
            const int ids[3] = {store_.GetIdKFA(), store_.GetIdKFC(), store_.GetIdKFZ()};
            const int filters[3] = {kFilterA, kFilterC, kFilterZ};
            for (int i = 0; i < 3; ++i) {
                d.SetKorrText(filters[i], store_.GetLocText(ids[i], false));
                d.SetKorrTime(filters[i], store_.GetDateTime(ids[i]));
            }
            d.SetKorrText(kKorrMeasurementId, eOrtText_);
            break;
        }
        case korrmode::kNoCorrection: {
            // Read once so that filter A and the measurement position carry exactly the same time.
            // C and Z get 0, meaning not set.
            const TDateTime now = now_();
            d.SetKorrText(kFilterA, eOrtText_);
            d.SetKorrVal(kFilterA, 0);
            d.SetKorrTime(kFilterA, now);
            d.SetKorrTime(kFilterC, 0);
            d.SetKorrTime(kFilterZ, 0);
            d.SetKorrTime(kKorrMeasurementId, now);
            break;
        }
        case korrmode::kImport:
            d.SetCopyMode(d.GetCopyMode() | 2);
            d.SetCopyKorFrom(loadFileName_);
            d.SetVMicCalTime(VKorrDate_);
            d.SetKorrTime(kFilterA, ldA_);
            d.SetKorrTime(kFilterC, ldC_);
            d.SetKorrTime(kFilterZ, ldZ_);
            d.SetKorrTime(kKorrMeasurementId, ldE_);
            d.SetKorrText(kFilterA, ktA_);
            d.SetKorrText(kFilterC, ktC_);
            d.SetKorrText(kFilterZ, ktZ_);
            // The imported corrections belong to the file's measurement position.
            d.SetKorrText(kKorrMeasurementId, eOrtText_);
            break;
        case korrmode::kDirect:
            d.SetKorrTime(kFilterA, ldA_);
            d.SetKorrTime(kFilterC, ldC_);
            d.SetKorrTime(kFilterZ, ldZ_);
            // Direct entry has no measurement at the position, so the time of the Z entry stands
            // in for it.
            d.SetKorrTime(kKorrMeasurementId, ldZ_);
            d.SetKorrCalcText(calcText_);
            d.SetKorrText(kKorrMeasurementId, eOrtText_);
            d.SetKorrText(kFilterA, ktA_);
            d.SetKorrText(kFilterC, ktC_);
            d.SetKorrText(kFilterZ, ktZ_);
            break;
        default:
            break;
    }
    return true;
}

// --- web status

QString GetKorrModel::GetWebString() const {
    // Builds a line of fields separated by semicolons: the step number, three values, then a field
    // that depends on the step. The three values are normally the corrections in tenths of a dB,
    // so -6.02 appears as -60.
    const QString sc = QStringLiteral(";");
    auto r10 = [](double v) { return QString::number(std::lround(10.0 * v)); };
    QString s = QString::number(cIndex_) + sc;
    switch (cIndex_) {
        case step::kMeasurePosition:
        case step::kMeasureDual:
            // While these measurements run the corrections are not known yet, so the latest
            // monitor values are sent instead.
            s += QString::number(wla_.load()) + sc + QString::number(wlc_.load()) + sc +
                 QString::number(wlf_.load()) + sc;
            break;
        case step::kLevelAdjust:
        case step::kLevelAdjustDual: {
            // During level adjustment the first field carries the input level in whole dB, not
            // tenths: an RMS of 0.1 gives -20. Outside the two limits, which also keeps zero away
            // from the logarithm, the correction for A is sent as usual.
            const double rms = source_.rmsSlow(1);
            s += (rms < kWebRmsMin || rms > kWebRmsMax
                      ? r10(klA_)
                      : QString::number(std::lround(20.0 * std::log10(rms)))) +
                 sc + r10(klC_) + sc + r10(klZ_) + sc;
            break;
        }
        default:
            s += r10(klA_) + sc + r10(klC_) + sc + r10(klZ_) + sc;
            break;
    }
    switch (cIndex_) {
        case step::kDescription:
        case step::kPositionText:
        case step::kFurtherText:
            s += memo_ + sc;
            break;
        case step::kImmission:
        case step::kImmissionDual:
            s += meUseTg_ ? QStringLiteral("ON;") : QStringLiteral("OFF;");
            break;
        case step::kMeasureImmission:
        case step::kMeasurePosition:
        case step::kMeasureDual:
        case step::kMeasureFurther:
            // Seconds left, rounded up: with 300 ticks, tick 1 gives 298 / 10 + 1 = 30 and tick
            // 299 gives 0 / 10 + 1 = 1.
            s += QString::number((messEnd_ - messCount_ - 1) / 10 + 1) + sc;
            break;
        case step::kLevelAdjust:
        case step::kLevelAdjustDual:
            s += QString::number(spin_) + QStringLiteral("dB;");
            break;
        case step::kConfig: {
            QString d;
            switch (messDauer_) {
                case 15:
                    d = QStringLiteral("15s;");
                    break;
                case 30:
                    d = QStringLiteral("30s;");
                    break;
                case 45:
                    d = QStringLiteral("45s;");
                    break;
                case 60:
                    d = QStringLiteral("1 min");
                    break;
                default:
                    d = QStringLiteral("2 min");
                    break;
            }
            s += text(t::kDuration) + d + sc;
            break;
        }
        case step::kLocList: {
            const int a = store_.GetIdKFA(), c = store_.GetIdKFC(), z = store_.GetIdKFZ();
            auto loc = [this](int id) { return store_.GetLocText(id, false).left(kWebTextChars); };
            const QString join = QStringLiteral(" \u00a7 ");
            // Filters that share a location are named together, so no text is sent twice. With two
            // locations exactly one pair is equal; if it is neither A and C nor A and Z, it must
            // be C and Z.
            switch (store_.GetNumDifLoc()) {
                case 1:
                    s += loc(a);
                    break;
                case 2:
                    if (a == c)
                        s += QStringLiteral("A, C: ") + loc(a) + join + QStringLiteral("Z:   ") +
                             loc(z);
                    else if (a == z)
                        s += QStringLiteral("A, Z: ") + loc(a) + join + QStringLiteral("C:   ") +
                             loc(c);
                    else
                        s += QStringLiteral("A:   ") + loc(a) + join + QStringLiteral("C, Z: ") +
                             loc(c);
                    break;
                default:
                    s += QStringLiteral("A: ") + loc(a) + join + QStringLiteral("C: ") + loc(c) +
                         join + QStringLiteral("Z: ") + loc(z);
                    break;
            }
            break;
        }
        default:
            break;
    }
    return s;
}

}  // namespace sonvera
