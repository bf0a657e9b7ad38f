/*
 * Drives a calibration or check run step by step: it takes the operator's entries, judges the
 * input signal, measures it and offers the result for acceptance. The current step in cIndex_
 * decides what nextByIndex() does, page_ decides what is shown, and the two button modes decide
 * what a click triggers. SetMode() has to run first, since it loads the stored values and restarts
 * the wizard. tick() then feeds either the pre-check or the measuring phase, and six good
 * pre-check ticks in a row are needed before measuring can start. Results stay provisional in
 * calResM_ and calResR_ until accept() or the step from M to R copies them to KalM_ and KalR_.
 */
#include "calibration/KalibrierungModel.h"

#include <cmath>

#include "calibration/CalLog.h"
#include "engine/Levels.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace t = textid::wizard;

// Ratio for 1.5 dB of amplitude, about 1.189. measureTick() divides and multiplies a level by it,
// which gives a band of 1.5 dB to either side.
const double KalibrierungModel::StabilityFactor = std::pow(10.0, 1.5 / 20.0);

namespace {

// Accepted ranges of the entries (dB).
constexpr double kNominalEditMin = 70, kNominalEditMax = 180;
// Used by goToPage() when the page opens. A level of 150 is therefore marked red on entry although
// editNominal() accepts it when typed.
constexpr double kNominalPageMin = 70, kNominalPageMax = 140;
constexpr double kMeterMin = 70, kMeterMax = 120;
// Lies below every accepted range, so the ordinary range tests also reject text that is not a
// number and no separate error flag is needed.
constexpr double kUnparsable = -100;
// Step 9 (ready to start) needs a nominal level strictly inside this range.
constexpr double kReadyMin = 70, kReadyMax = 140;

// The pre-check: ticks of good input before Next, and what counts as good.
constexpr int kGoodTicksForNext = 6;
// Compared with the squared peak in dB, so the limit corresponds to a peak of 0.001 of full scale.
constexpr double kLowInputDb = -60;  // full scale
// Smaller than kNoCrest, so a crest factor that could not be computed counts as implausible too.
constexpr double kImplausibleCrest = 50;
constexpr double kCheckMaxDeviation = 10;  // check mode: dB from the last calibration
constexpr double kCrestMin = 2.0, kCrestMax = 4.0;
constexpr double kCrestFineMin = 2.8, kCrestFineMax = 3.2;
// Marks a missing crest factor. It has to stay above 99 for crestText() to show dashes, and above
// kImplausibleCrest and kCrestMax for the pre-checks to fail.
constexpr double kNoCrest = 100;

// The measuring phase, in ticks of 250 ms.
constexpr int kTicksCalibration = 100;
// With the band set at tick 9, a check averages 66 peaks (ticks 10 to 75) and 15 energy values (61
// to 75). A calibration of 100 ticks averages 91 and 40. A total of 60 or less would leave no
// energy values, and finishMeasuring() would then report an unstable input.
constexpr int kTicksCheck = 75;
constexpr int kStabilityTick = 9;    // the band is set here, checked after it
constexpr int kEnergyFromTick = 60;  // the energy mean is averaged after this tick

// Smaller differences from the log are not mentioned on the result page.
constexpr double kLogDifferenceShown = 0.25;  // dB

QString text(int id) {
    return GetText(id);
}

QString dateTimeText(TDateTime t) {
    const CivilTime c = DecodeDateTime(t);
    // Pads to two digits, so 7 becomes "07".
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const QString time = two(c.hour) + QLatin1Char(':') + two(c.minute);
    // German puts the day first with dots; every other language gets year, month, day with
    // hyphens. The time part is the same for both.
    if (CurrentLanguage() == kLangGerman)
        return two(c.day) + QLatin1Char('.') + two(c.month) + QLatin1Char('.') +
               QString::number(c.year) + QLatin1Char(' ') + time;
    return QString::number(c.year) + QLatin1Char('-') + two(c.month) + QLatin1Char('-') +
           two(c.day) + QLatin1Char(' ') + time;
}

// Replaces the first %s only and returns a text without a placeholder unchanged, so a translation
// that lacks it still displays.
QString withArg(int id, const QString& value) {
    QString s = text(id);
    const int at = s.indexOf(QStringLiteral("%s"));
    if (at >= 0) s.replace(at, 2, value);
    return s;
}

}  // namespace

// The log may be null: the log comparison then yields 0 and the check falls back on the last
// result. The clock is passed in and is read at the moment a result is accepted.
KalibrierungModel::KalibrierungModel(CalLevelSource& source, const TCalLog* log,
                                     std::function<TDateTime()> now)
    : source_(source), log_(log), now_(std::move(now)) {}

// --- set-up

void KalibrierungModel::SetMode(const CalSetup& s) {
    // The order matters in this method: restartWizard() at the end picks the first page from the
    // fields set here.
    twoMics_ = s.newCalMode == 1;
    // A negative method means none was stored, and the calibrator method is taken.
    berechnungsArt_ =
        static_cast<int>(s.berechnungsArt) < 0 ? CalMethod::CalibratorMode : s.berechnungsArt;
    // A stored meter comparison also opens the choice page; otherwise the operator could not
    // switch back to the calibrator.
    enableVgl_ = s.showVgl || berechnungsArt_ == CalMethod::MeterCompareMode;
    // Last_Result_ keeps the value in force before this run. The check measures its deviation
    // against it, while calResM_ is overwritten by each new result.
    KalM_ = calResM_ = Last_Result_ = s.lastKalVal;
    KalR_ = calResR_ = s.lastCalValR;
    refVal_ = s.lastRefVal;
    Cal_Time_M_ = s.lastCalTimeM;
    Cal_Time_R_ = s.lastCalTimeR;
    Kal_Pos_ = s.kalPos;
    micChoice_ = MicChoice::Both;
    MicCalGood_ = false;
    accepted_ = false;
    modal_ = ModalResult::None;
    restartWizard();
}

// Returns to the first page but keeps the nominal level, the method of a calibration and the
// microphone choice, so the operator does not have to enter them again.
void KalibrierungModel::restartWizard() {
    stopTimers();
    CurrentMic_ = 1;
    modeBRechts_ = ButtonMode::Next;
    modeBMitte_ = ButtonMode::Hidden;
    showNextPending_ = false;
    progress_ = 0;
    progressShown_ = false;
    // A check covers one microphone with the calibrator and has nothing to choose, so it opens
    // directly on the measurement page.
    if (isCheck()) {
        DualMode_ = 1;
        berechnungsArt_ = CalMethod::CalibratorMode;
        cIndex_ = calstep::kCheckStart;
        goToPage(CalPage::VGL);
    } else {
        if (!twoMics_) {
            DualMode_ = 1;
        } else {
            // Sets DualMode_ and CurrentMic_ again from the stored choice, because CurrentMic_ was
            // just put back to 1. With ReferenceOnly it becomes 2 here.
            setMicChoice(micChoice_);
        }
        // The choice page appears only if there is a method or a microphone to choose.
        if (enableVgl_ || twoMics_) {
            cIndex_ = calstep::kChoice;
            goToPage(CalPage::Art);
        } else {
            berechnungsArt_ = CalMethod::CalibratorMode;
            cIndex_ = calstep::kDescription;
            goToPage(CalPage::Beschreibung);
        }
    }
    updateStatusLines();
    // Remembers the level at the start of this pass; the nominal menu offers it as the last used
    // one once the entry differs.
    oldKalRef_ = refVal_;
    nominalText_ = meterText_ = number(refVal_, 1);
}

void KalibrierungModel::updateStatusLines() {
    if (isCheck()) {
        // Times up to 1.0 count as no date at all, so an unset time of 0 shows the text for a
        // missing verification.
        statusL_ = Cal_Time_M_ > 1.0 ? text(t::kLastVerification) + QStringLiteral(": ") +
                                           dateTimeText(Cal_Time_M_)
                                     : text(t::kNoVerification);
        statusR_ = QStringLiteral("---");
        return;
    }
    statusL_ = Cal_Time_M_ > 1.0 ? text(t::kLastCalibrationM) + dateTimeText(Cal_Time_M_)
                                 : text(t::kNoCalibrationM);
    if (twoMics_)
        statusR_ = Cal_Time_R_ > 1.0 ? text(t::kLastCalibrationR) + dateTimeText(Cal_Time_R_)
                                     : text(t::kNoCalibrationR);
    else
        statusR_ = QStringLiteral("---");
}

// --- the operator's choices and entries

void KalibrierungModel::setMethod(CalMethod m) {
    // A check is tied to the calibrator method, so the choice is ignored there.
    if (!modeSelectEnabled_ || isCheck()) return;
    berechnungsArt_ = m;
}

// Both gives DualMode_ 2 and starts with M, ReferenceOnly gives DualMode_ 1 with microphone 2, and
// the remaining choice gives DualMode_ 1 with microphone 1. With a single microphone the call has
// no effect.
void KalibrierungModel::setMicChoice(MicChoice c) {
    if (!twoMics_) return;
    micChoice_ = c;
    DualMode_ = c == MicChoice::Both ? 2 : 1;
    CurrentMic_ = c == MicChoice::ReferenceOnly ? 2 : 1;
}

double KalibrierungModel::parseLevel(const QString& s) const {
    QString n = s.trimmed();
    // Only the current separator is a decimal point: "94,0" with a dot
    // separator is not a number, as the operator was told.
    if (decimal_ != QLatin1Char('.') && n.contains(QLatin1Char('.'))) return kUnparsable;
    n.replace(decimal_, QLatin1Char('.'));
    bool ok = false;
    const double v = n.toDouble(&ok);
    return ok && std::isfinite(v) ? v : kUnparsable;
}

// Counterpart of parseLevel(): text produced here can be read back there as long as the separator
// stays the same.
QString KalibrierungModel::number(double v, int decimals) const {
    return QString::number(v, 'f', decimals).replace(QLatin1Char('.'), decimal_);
}

void KalibrierungModel::editNominal(const QString& s) {
    nominalText_ = s;
    // The level follows every edit, so a half-typed entry also replaces the old value. Next stays
    // hidden until the entry is in range again.
    refVal_ = parseLevel(s);
    const bool ok = refVal_ >= kNominalEditMin && refVal_ <= kNominalEditMax;
    entryRed_ = !ok;
    modeBRechts_ = ok ? ButtonMode::Next : ButtonMode::Hidden;
}

// Writes to the same refVal_ as the nominal level: in the meter comparison the meter's reading
// takes over the part of the calibrator's level.
void KalibrierungModel::editMeterReading(const QString& s) {
    meterText_ = s;
    refVal_ = parseLevel(s);
    const bool ok = refVal_ >= kMeterMin && refVal_ <= kMeterMax;
    entryRed_ = !ok;
    modeBRechts_ = ok ? ButtonMode::Next : ButtonMode::Hidden;
}

QStringList KalibrierungModel::nominalMenu() const {
    QStringList items{text(t::kMenuReference), QStringLiteral("94 dB"), QStringLiteral("114 dB")};
    // The fourth entry is present only when it would change something. Its position, like that of
    // the others, is the item number pickNominal() expects.
    if (oldKalRef_ != refVal_)
        items << text(t::kMenuLastUsed) + QStringLiteral(": ") + number(oldKalRef_, 1) +
                     QStringLiteral(" dB");
    return items;
}

void KalibrierungModel::pickNominal(int item) {
    // The menu belongs to the calibrator's level page; on the meter page a pick is ignored.
    if (page_ != CalPage::Kalibrierung) return;
    switch (item) {
        case 1:
            // Built with the current separator, because editNominal() parses the text like typed
            // input and would reject a foreign one. Going through it also updates the red mark and
            // the Next button.
            editNominal(QStringLiteral("94") + decimal_ + QLatin1Char('0'));
            break;
        case 2:
            editNominal(QStringLiteral("114") + decimal_ + QLatin1Char('0'));
            break;
        case 3:
            // Repeats the condition of nominalMenu(), so item 3 does nothing when the menu did not
            // contain it.
            if (oldKalRef_ != refVal_) editNominal(number(oldKalRef_, 1));
            break;
        default:
            break;  // the heading
    }
}

// --- buttons and commands

void KalibrierungModel::actOn(ButtonMode m) {
    // Next and GoToStep run the same code; the difference lies in cIndex_, which abortUnstable()
    // has set to a restart step before GoToStep is shown.
    switch (m) {
        case ButtonMode::Apply:
            accept();
            break;
        case ButtonMode::Next:
        case ButtonMode::GoToStep:
            nextByIndex();
            break;
        case ButtonMode::Start:
            startPreCheck();
            break;
        case ButtonMode::Repeat:
            repeat();
            break;
        case ButtonMode::Hidden:
            break;
    }
}

// A hidden button has no action, so calls that arrive during a measurement or a warning's delay
// are ignored.
void KalibrierungModel::rightButton() {
    actOn(modeBRechts_);
}

void KalibrierungModel::middleButton() {
    actOn(modeBMitte_);
}

void KalibrierungModel::cancel() {
    stopTimers();
    // Without this, a delay that is still running would bring the warning's buttons back after the
    // cancel.
    showNextPending_ = false;
    modal_ = ModalResult::Cancel;
}

void KalibrierungModel::enterKey() {
    // The description memo takes Enter for its own line breaks.
    if (modeBRechts_ != ButtonMode::Hidden && page_ != CalPage::Beschreibung) rightButton();
}

// Commands 1 and 3 work only while the right button offers the same action, so a caller cannot
// start or accept out of turn. Commands 4 and 5 do not look at the buttons: repeat() refuses while
// a timer runs, and nextByIndex() goes by the current step.
void KalibrierungModel::ControlKal(int cMode) {
    switch (cMode) {
        case 0:
            cancel();
            break;
        case 1:
            if (modeBRechts_ == ButtonMode::Start) startPreCheck();
            break;
        case 3:
            if (modeBRechts_ == ButtonMode::Apply) accept();
            break;
        case 4:
            repeat();
            break;
        case 5:
            nextByIndex();
            break;
        case 6:
            // Closing with OK hands the results to the caller, which stores
            // them as a new calibration: only once one was accepted.
            modal_ = accepted_ ? ModalResult::Ok : ModalResult::Cancel;
            stopTimers();
            break;
        default:
            break;
    }
}

void KalibrierungModel::TalkToMe(int wParam) {
    // Remote commands count only after IP control was switched on.
    if (!ipControl_) return;
    switch (wParam) {
        case calremote::kStart:
            ControlKal(1);
            break;
        case calremote::kCancel:
            ControlKal(0);
            break;
        case calremote::kMiddleButton:
            middleButton();
            break;
        case calremote::kAccept:
            ControlKal(3);
            break;
        case calremote::kRightButton:
            rightButton();
            break;
        default:
            break;
    }
}

void KalibrierungModel::setIpControl(bool on) {
    ipControl_ = on;
    // Sent directly and not through post(), which is silent while IP control is off; the listener
    // would otherwise not learn that it was switched off.
    if (notify_) notify_(calnotify::kIpControl, on ? 1 : 0);
}

void KalibrierungModel::clickCalibratorSummary() {
    // The summary reacts only on an idle measurement page, so a click cannot break into a running
    // measurement.
    if (isTimerRunning() || page_ != CalPage::VGL) return;
    restartWizard();
    // A check goes back to the calibrator's description, not to the
    // measurement page it starts on.
    if (isCheck()) {
        cIndex_ = calstep::kDescription;
        goToPage(CalPage::Beschreibung);
    }
}

void KalibrierungModel::clickNominalSummary() {
    if (isTimerRunning() || page_ != CalPage::VGL) return;
    // Both methods use the same step number and differ only in the page: the meter reading or the
    // calibrator's level.
    if (berechnungsArt_ == CalMethod::MeterCompareMode) {
        cIndex_ = calstep::kNominalLevel;
        goToPage(CalPage::Ref);
    } else {
        cIndex_ = calstep::kNominalLevel;
        goToPage(CalPage::Kalibrierung);
    }
}

// --- the steps

void KalibrierungModel::nextByIndex() {
    // Each case sets the next step before it changes the page, because building the measurement
    // page may already send a notification.
    const bool meter = berechnungsArt_ == CalMethod::MeterCompareMode;
    switch (cIndex_) {
        case calstep::kChoice:
            if (twoMics_) setMicChoice(micChoice_);
            cIndex_ = meter ? calstep::kMeterDescription : calstep::kDescription;
            goToPage(CalPage::Beschreibung);
            break;
        case calstep::kDescription:
            cIndex_ = calstep::kNominalLevel;
            goToPage(CalPage::Kalibrierung);
            break;
        // repeat() also comes through here with the step set back, so a repeated run reaches the
        // measurement page by the same path as the first.
        case calstep::kNominalLevel:
            progress_ = 0;
            if (refVal_ > kReadyMin && refVal_ < kReadyMax) cIndex_ = calstep::kReadyToStart;
            goToPage(CalPage::VGL);
            break;
        case calstep::kMeterDescription:
            cIndex_ = calstep::kNominalLevel;
            goToPage(CalPage::Ref);
            break;
        case calstep::kResult:
            // M of a run over both microphones was accepted: on to R.
            if (DualMode_ != 2 || CurrentMic_ != 1) break;
            // M is stored before R is measured. accepted_ is not set here, so it is R's acceptance
            // that completes the run.
            KalM_ = calResM_;
            Cal_Time_M_ = now_();
            MicCalGood_ = true;
            CurrentMic_ = 2;
            // R skips the description and the level entry and uses the same nominal level as M.
            cIndex_ = calstep::kReadyToStart;
            goToPage(CalPage::VGL);
            break;
        case calstep::kRepeatReference:
            cIndex_ = calstep::kLevelPhase;
            goToPage(CalPage::VGL);
            break;
        case calstep::kCheckStart:
            if (meter) {
                cIndex_ = calstep::kNominalLevel;
                goToPage(CalPage::Ref);
            } else {
                cIndex_ = calstep::kReadyToStart;
                goToPage(CalPage::VGL);
            }
            break;
        case calstep::kLevelPhase:
            // Only a passed pre-check leads to the measuring phase.
            if (levelTimer_ && iCounterShowWeiter_ >= kGoodTicksForNext) startMeasuring();
            break;
        case calstep::kRestartReference:
            cIndex_ = calstep::kRepeatReference;
            // The page has to come first: startPreCheck() returns at once on any other page, and
            // it hides the Start button that the page has just set. The operator thus goes
            // straight into the pre-check, and M's result is kept.
            goToPage(CalPage::VGL);
            startPreCheck();
            break;
        case calstep::kRestartPreCheck:
            cIndex_ = calstep::kLevelPhase;
            goToPage(CalPage::VGL);
            startPreCheck();
            break;
        case calstep::kRestartWizard:
            restartWizard();
            break;
        default:
            break;
    }
}

// Gives each page its starting buttons and clears the red mark of the previous one. showResult()
// and showWarning() set page_ and the buttons themselves.
void KalibrierungModel::goToPage(CalPage p) {
    page_ = p;
    entryRed_ = false;
    switch (p) {
        case CalPage::Art:
        case CalPage::Beschreibung:
            modeBRechts_ = ButtonMode::Next;
            modeBMitte_ = ButtonMode::Hidden;
            break;
        case CalPage::Kalibrierung: {
            // Entering the page is stricter than editing on it.
            const bool ok = refVal_ >= kNominalPageMin && refVal_ <= kNominalPageMax;
            entryRed_ = !ok;
            modeBRechts_ = ok ? ButtonMode::Next : ButtonMode::Hidden;
            modeBMitte_ = ButtonMode::Hidden;
            break;
        }
        case CalPage::Ref: {
            // Same limits as in editMeterReading(), so a reading taken over from an earlier run,
            // such as 130, hides Next until it is corrected.
            const bool ok = refVal_ >= kMeterMin && refVal_ <= kMeterMax;
            entryRed_ = !ok;
            modeBRechts_ = ok ? ButtonMode::Next : ButtonMode::Hidden;
            modeBMitte_ = ButtonMode::Hidden;
            break;
        }
        case CalPage::VGL:
            showMeasurementPage();
            break;
        case CalPage::Ende:
        case CalPage::Warnung:
            break;
    }
}

// Puts the page into its state before a start and wipes the squares, label and hints of the
// previous run.
void KalibrierungModel::showMeasurementPage() {
    modeBRechts_ = ButtonMode::Start;
    modeBMitte_ = ButtonMode::Hidden;
    summaryShown_ = true;
    crestShown_ = false;
    progressShown_ = false;
    squaresShown_ = isCheck() ? 2 : 6;
    squares_.fill(CalColor::White);
    squaresBlink_ = false;
    bigLabel_ = QStringLiteral("---");
    lastLine_.clear();
    hintLines_.clear();
    // Comes last, since postStart() looks at page_ and the timers to decide whether to notify.
    postStart();
}

void KalibrierungModel::stopTimers() {
    // These flags are what tick() looks at; with both false a tick does nothing.
    levelTimer_ = measureTimer_ = false;
}

void KalibrierungModel::post(CalStepCode c) {
    if (ipControl_ && notify_) notify_(calnotify::kStepCode, static_cast<int>(c));
}

void KalibrierungModel::postStart() {
    const CalStepCode c = berechnungsArt_ == CalMethod::MeterCompareMode ? CalStepCode::MeterStart
                                                                         : CalStepCode::Start;
    // Differs from post(): the start state is also announced while IP control is off, provided it
    // is available and the measurement page is idle.
    if (ipControl_ || (ipAvailable_ && page_ == CalPage::VGL && !isTimerRunning())) {
        if (notify_) notify_(calnotify::kStepCode, static_cast<int>(c));
    }
}

// --- the level pre-check

void KalibrierungModel::startPreCheck() {
    if (page_ != CalPage::VGL) return;
    // Pre-check and measurement exclude each other. A measurement left on here would resume as
    // soon as the level timer stopped.
    measureTimer_ = false;
    iCounterShowWeiter_ = 0;
    // Clears the two-tick memory, so no peak from an earlier run enters the first value.
    aClatch_ = {0.0, 0.0};
    clpos_ = 0;
    ringCount_ = 0;
    runningLight_ = 0;
    inputBad_ = false;
    maxDb_ = -1;
    levelStatus_ = 0;
    cIndex_ = calstep::kLevelPhase;
    hintLines_.clear();  // shown only while the input is bad
    bigLabel_ = isCheck() ? text(t::kPreVerification) : QStringLiteral("---");
    lastLine_ = text(isCheck() ? t::kInputEvaluation : t::kCalculatedMax);
    squaresShown_ = isCheck() ? 2 : 6;
    squares_.fill(CalColor::White);
    squaresBlink_ = false;
    crestShown_ = true;
    crestVal_ = kNoCrest;
    // Stays hidden until preCheckTick() has counted enough good ticks.
    modeBRechts_ = ButtonMode::Hidden;
    modeBMitte_ = ButtonMode::Hidden;
    levelTimer_ = true;
    post(CalStepCode::PreCheck);
}

void KalibrierungModel::lightSquareFor(double v) {
    squares_.fill(CalColor::White);
    // The thresholds are relative to the limit, and exactly one square lights. With a limit of
    // 120, a value of 98 lights the first in red, 118 the third in red, 122 the fourth in yellow
    // and 130 the fifth in green.
    const double l = highestLimit_;
    if (v < l - 20)
        squares_[0] = CalColor::Red;
    else if (v < l - 5)
        squares_[1] = CalColor::Red;
    else if (v < l)
        squares_[2] = CalColor::Red;
    else if (v < l + 5)
        squares_[3] = CalColor::Yellow;
    else if (v < l + 15)
        squares_[4] = CalColor::Green;
    else
        squares_[5] = CalColor::Green;
}

double KalibrierungModel::lastLogCalibration(double value) const {
    // Without a log the difference is 0, which stays below the threshold of showResult().
    return log_ ? log_->GetDifference(CalMode::CalibrationFamily, value) : 0.0;
}

void KalibrierungModel::preCheckTick() {
    const double pk = source_.peak(CurrentMic_);
    const double p = pk * pk;
    const double rms = source_.rmsSlow(CurrentMic_);
    // Silence has no logarithm; -200 stands for it and is recognised below when the crest factor
    // is formed.
    const double r = rms > 0 ? 20.0 * std::log10(rms) : -200.0;

    aClatch_[clpos_] = p;
    clpos_ = (clpos_ + 1) % 2;
    // The first tick only fills the ring. Next can therefore appear on the seventh tick at the
    // earliest.
    if (++ringCount_ < 2) return;
    const double ringSum = aClatch_[0] + aClatch_[1];
    double v = 0;
    if (ringSum > 0) {
        // Averages the last two squared peaks. Example: peaks of 0.5 give about -6.0 dB, so with a
        // nominal level of 94 the calculated maximum is about 100.0. An RMS of 0.354 is about -9.0
        // dB, which makes the crest factor about 3.0, that of a sine.
        const double lring = 10.0 * std::log10(ringSum / 2);
        v = refVal_ - lring;
        crestVal_ = r <= -200 ? kNoCrest : lring - r;
    } else {
        crestVal_ = kNoCrest;
    }
    // Uses this tick alone and not the average, so a drop of the input is noticed at once.
    const double lnow = p > 0 ? 10.0 * std::log10(p) : -100.0;

    bool good = false;
    if (isCheck()) {
        // Against the last calibration in the log or, when the log has none,
        // the calibration in force: the calculated maximum and the
        // calibration value differ by the crest factor only.
        const double d = log_ && log_->GetLastCalId(CalMode::CalibrationFamily) >= 0
                             ? std::fabs(lastLogCalibration(v))
                             : std::fabs(v - Last_Result_);
        const bool levelOk = d < kCheckMaxDeviation;
        // A missing crest factor of 100 falls outside this range and fails as well.
        const bool crestOk = crestVal_ >= kCrestMin && crestVal_ <= kCrestMax;
        squares_.fill(CalColor::White);
        squares_[0] = levelOk ? CalColor::Green : CalColor::White;
        squares_[1] = crestOk ? CalColor::Green : CalColor::White;
        // Reported by GetMaxDb() in place of a level while a check is in its pre-check.
        levelStatus_ = levelOk ? 100 : 0;
        good = levelOk && crestOk;
        // square() lets the blinking cover both colours, so the pair blinks even if one of the two
        // conditions is met. The hint below appears only for the level.
        squaresBlink_ = !good;
        hintLines_ = levelOk ? QStringList{} : QStringList{text(t::kLevelDiffers)};
        maxDb_ = v;
        if (good) {
            ++iCounterShowWeiter_;
        } else {
            // Good ticks have to follow one another; a single bad one starts the count again and
            // takes back a Next that was already shown.
            iCounterShowWeiter_ = 0;
            modeBRechts_ = ButtonMode::Hidden;
        }
    } else {
        const bool bad = lnow < kLowInputDb || std::fabs(crestVal_) > kImplausibleCrest;
        inputBad_ = bad;
        if (bad) {
            post(CalStepCode::PreCheckBad);
            squares_.fill(CalColor::White);
            // A red light runs across the squares, then one tick all white.
            static constexpr int kLightOrder[] = {1, 2, 3, 4, 5, 0};
            // The counter runs from 0 to 6; at 6 no square is lit, which makes the dark tick
            // between two passes.
            if (runningLight_ < 6) squares_[kLightOrder[runningLight_]] = CalColor::Red;
            runningLight_ = (runningLight_ + 1) % 7;
            // Doubles as a mark for the bad state: the first good tick sees the negative value and
            // reports the pre-check as running again, once.
            iCounterShowWeiter_ = -1;
            modeBRechts_ = ButtonMode::Hidden;
            maxDb_ = -100;
            bigLabel_ = text(t::kCalibratorProblem);
            hintLines_ = {text(t::kBelow60), text(berechnungsArt_ == CalMethod::MeterCompareMode
                                                      ? t::kCheckWiring
                                                      : t::kCheckCalibrator)};
        } else {
            if (iCounterShowWeiter_ < 0) {
                post(CalStepCode::PreCheck);
                iCounterShowWeiter_ = 0;
            }
            ++iCounterShowWeiter_;
            maxDb_ = v;
            // Cuts off the decimals without rounding: 100.9 shows as 100dB.
            bigLabel_ = QString::number(static_cast<int>(std::trunc(v))) + QStringLiteral("dB");
            hintLines_.clear();
            lightSquareFor(v);
            good = true;
        }
    }
    // Tests for equality so that the pass is reported once. The count goes on rising afterwards
    // and Next stays until a bad tick hides it.
    if (good && iCounterShowWeiter_ == kGoodTicksForNext) {
        post(CalStepCode::PreCheckPassed);
        modeBRechts_ = ButtonMode::Next;
    }
}

CalColor KalibrierungModel::square(int i) const {
    if (i < 0 || i >= 6) return CalColor::White;
    // The blinking overrides the stored colours of the first two squares; the others are not
    // affected.
    if (squaresBlink_ && i < 2) {
        // Squares 1 and 2 blink red in turn.
        return (iLowLevelBlink_ % 2) == i ? CalColor::Red : CalColor::White;
    }
    return squares_[static_cast<size_t>(i)];
}

QString KalibrierungModel::crestText() const {
    // Catches kNoCrest, which would otherwise be shown as a measured 100.
    return crestVal_ > 99 ? QStringLiteral("---") : number(crestVal_, 1);
}

CalColor KalibrierungModel::crestColor() const {
    // The narrow range surrounds the 3.0 dB of a pure sine. It has to be tested first because it
    // lies inside the yellow one.
    if (crestVal_ >= kCrestFineMin && crestVal_ <= kCrestFineMax) return CalColor::Light;
    if (crestVal_ >= kCrestMin && crestVal_ <= kCrestMax) return CalColor::Yellow;
    return CalColor::Red;
}

// --- the measuring phase

void KalibrierungModel::startMeasuring() {
    levelTimer_ = false;
    squaresShown_ = 0;
    summaryShown_ = false;
    crestShown_ = false;
    hintLines_.clear();
    lastLine_.clear();  // the calculated maximum is not shown while measuring
    cLatch_ = lLatch_ = 0;
    iCCounter_ = iACounter_ = 0;
    const int vol = source_.inputVolume();
    // A negative volume means it cannot be read. The last known value is then kept in volRef_, and
    // measureTick() leaves out its volume test.
    if (vol >= 0) volRef_ = vol;
    volAtStart_ = vol;
    progressShown_ = true;
    progressMax_ = isCheck() ? kTicksCheck : kTicksCalibration;
    progress_ = 0;
    measureTimer_ = true;
    post(CalStepCode::Measuring);
    bigLabel_ =
        text(isCheck() ? t::kVerifying : (CurrentMic_ == 2 ? t::kCalibratingR : t::kCalibratingM));
    modeBRechts_ = modeBMitte_ = ButtonMode::Hidden;
}

void KalibrierungModel::measureTick() {
    // Any change of the input volume shifts the levels already summed, so the run cannot be
    // continued with them.
    if (volAtStart_ >= 0 && source_.inputVolume() != volAtStart_) {
        abortVolumeChanged();
        return;
    }
    const double s = source_.rmsSlow(CurrentMic_);
    const double p = source_.peak(CurrentMic_);
    const double e = source_.leqEnergy(CurrentMic_);
    // Counts from 1. Ticks 1 to 8 are only checked for a volume change and do not enter the
    // result.
    const int n = ++progress_;
    if (n == kStabilityTick) {
        // A silent input would set a band of zero width at zero and pass
        // every later tick: it is as unstable as a jump.
        if (!(s > 0)) {
            abortUnstable();
            return;
        }
        // Example: a level of 0.100 at tick 9 allows about 0.084 to 0.119 for the rest of the run.
        // The band is not moved afterwards, so a slow drift also ends the measurement.
        lowLimit_ = s / StabilityFactor;
        highLimit_ = s * StabilityFactor;
        cLatch_ = lLatch_ = 0;
        iCCounter_ = iACounter_ = 0;
    } else if (n > kStabilityTick) {
        if (s < lowLimit_ || s > highLimit_) {
            abortUnstable();
            return;
        }
        // Squares are summed because the average has to be one of power, not of amplitude.
        cLatch_ += p * p;
        ++iCCounter_;
        if (n > kEnergyFromTick) {
            // The later start keeps the first part of the run out of the energy mean. It has its
            // own counter, since its number of values differs from that of the peaks.
            lLatch_ += e * e;
            ++iACounter_;
        }
    }
    if (n >= progressMax_) finishMeasuring();
}

void KalibrierungModel::finishMeasuring() {
    measureTimer_ = false;
    // Guards the divisions and logarithms below against zero.
    if (!(cLatch_ > 0 && iCCounter_ > 0 && lLatch_ > 0 && iACounter_ > 0)) {
        // Nothing was measured: no level to calibrate against.
        abortUnstable();
        return;
    }
    // The values are already squared, hence the factor 10. The energy mean below is brought back
    // to an amplitude by the root before LevelFactor is applied.
    const double peakLevel = 10.0 * std::log10(cLatch_ / iCCounter_);
    const double rmsLevel = LevelFactor * std::log10(std::sqrt(lLatch_ / iACounter_));
    // Each microphone has its own pair, so measuring R does not overwrite M.
    if (CurrentMic_ == 2) {
        cMessR_ = peakLevel;
        messValR_ = rmsLevel;
    } else {
        cMessM_ = peakLevel;
        messValM_ = rmsLevel;
    }
    showResult();
}

void KalibrierungModel::abortUnstable() {
    stopTimers();
    progressShown_ = false;
    post(CalStepCode::Warning);
    showWarning(text(t::kUnstable), text(t::kUnstableText), false);
    bigLabel_ = text(t::kUnstable);
    // The restart point keeps as much as possible: for R after M only the reference is repeated, a
    // check afterwards begins the wizard again, and all other runs return to the pre-check.
    if (DualMode_ == 2 && CurrentMic_ == 2)
        cIndex_ = calstep::kRestartReference;
    else if (Kal_Pos_ == KalPos::CheckAfter)
        cIndex_ = calstep::kRestartWizard;
    else
        cIndex_ = calstep::kRestartPreCheck;
    // After the warning's delay the operator may start again from the
    // restart point instead of cancelling the whole wizard.
    deferredRight_ = ButtonMode::GoToStep;
    deferredMiddle_ = ButtonMode::Hidden;
}

void KalibrierungModel::abortVolumeChanged() {
    stopTimers();
    progressShown_ = false;
    post(CalStepCode::Warning);
    showWarning(text(t::kVolumeChanged), text(t::kVolumeChangedText), false);
    // Repeat leads through repeat() to the Start button, whereas GoToStep after an unstable input
    // starts the pre-check directly.
    deferredRight_ = ButtonMode::Repeat;
    deferredMiddle_ = ButtonMode::Hidden;
}

void KalibrierungModel::showWarning(const QString& header, const QString& body, bool information) {
    warnungHeader_ = header;
    warnungText_ = body;
    warnungOk_ = information;
    page_ = CalPage::Warnung;
    // Both buttons are hidden for the delay, so the warning cannot be clicked away unread. The
    // caller sets the deferred modes that showNextElapsed() puts in their place.
    modeBRechts_ = modeBMitte_ = ButtonMode::Hidden;
    showNextPending_ = true;
}

void KalibrierungModel::showNextElapsed() {
    // A delay that ends after cancel() or repeat() finds the flag cleared and leaves the buttons
    // alone.
    if (!showNextPending_) return;
    showNextPending_ = false;
    modeBRechts_ = deferredRight_;
    modeBMitte_ = deferredMiddle_;
}

void KalibrierungModel::showResult() {
    const bool r = CurrentMic_ == 2;
    const double peakLevel = r ? cMessR_ : cMessM_;
    const double rmsLevel = r ? messValR_ : messValM_;
    // Example: a nominal level of 94, a mean peak of -6.0 dB and an RMS level of -9.0 dB give a
    // maximum of 100.0, a calibration value of 103.0 and a crest factor of 3.0.
    const double maxLevel = refVal_ - peakLevel;
    const double result = refVal_ - rmsLevel;
    (r ? maxDBCR_ : maxDBCM_) = maxLevel;
    (r ? calResR_ : calResM_) = result;
    crestVal_ = peakLevel - rmsLevel;
    // The cut-off value is shown and also compared with the limit: at a limit of 100, a maximum of
    // 99.9 counts as 99 and leads to the warning.
    const int b = static_cast<int>(std::trunc(maxLevel));
    maxDb_ = b;
    cIndex_ = calstep::kResult;
    progressShown_ = false;

    const bool mOfBoth = DualMode_ == 2 && !r;
    const QString crestLine = text(t::kCrestIs) + number(crestVal_, 1);
    resultHeading_ = text(r ? t::kHeadingR : t::kHeadingM);
    resultLines_ = {text(t::kMaxYields) + QString::number(b) + QStringLiteral("dB."),
                    crestLine + QStringLiteral(" dB."), text(t::kIdealSine)};
    if (mOfBoth)
        resultLines_ << text(t::kApplyWithNext) << text(t::kThenReference);
    else
        resultLines_ << text(t::kApplyWithApply) << text(t::kRepeatWithRepeat);
    resultLogLine_.clear();
    // The log comparison is made for M with the calibrator only, not for R, the meter comparison
    // or a check.
    if (!r && berechnungsArt_ == CalMethod::CalibratorMode && !isCheck()) {
        calLogDif_ = lastLogCalibration(calResM_);
        if (std::fabs(calLogDif_) > kLogDifferenceShown && log_) {
            QString line = text(t::kDiffersFromLog);
            // The order counts: the first placeholder takes the difference, and once it is gone
            // the next search finds the one for the date.
            line.replace(line.indexOf(QStringLiteral("%s")), 2, number(calLogDif_, 3));
            line.replace(line.indexOf(QStringLiteral("%s")), 2,
                         dateTimeText(log_->GetLastCalDate(CalMode::CalibrationFamily)));
            resultLogLine_ = line;
        }
    }

    const ButtonMode accept = mOfBoth ? ButtonMode::Next : ButtonMode::Apply;
    const QString crlf = QStringLiteral("\r\n");
    // Applies to M in a calibration. The warning does not block the result: after the delay it can
    // still be accepted or repeated.
    if (Kal_Pos_ == KalPos::Calibration && !r && b < highestLimit_) {
        post(CalStepCode::Warning);
        showWarning(text(t::kMaxNotReached),
                    withArg(t::kCalculatedMaxOf, QString::number(b)) + crlf +
                        withArg(t::kBelowLimit, QString::number(std::lround(highestLimit_))) +
                        crlf + crlf + crestLine,
                    false);
    } else if (isCheck()) {
        // A check ends on the warning page as well, marked as information, and shows its distance
        // from the calibration in force.
        post(CalStepCode::Information);
        showWarning(text(t::kVerificationResult),
                    text(t::kVerificationDiffers).trimmed() + QLatin1Char(' ') +
                        number(std::fabs(calResM_ - Last_Result_), 1) + QStringLiteral(" dB ") +
                        crlf + withArg(t::kFromCalibration, dateTimeText(Cal_Time_M_)) + crlf +
                        crestLine,
                    true);
    } else {
        // The plain result needs no delay: the buttons are set at once, and the return skips the
        // deferred ones.
        post(CalStepCode::Result);
        page_ = CalPage::Ende;
        modeBRechts_ = accept;
        modeBMitte_ = ButtonMode::Repeat;
        return;
    }
    deferredRight_ = accept;
    deferredMiddle_ = ButtonMode::Repeat;
}

void KalibrierungModel::accept() {
    // When both microphones were measured, KalM_ was already stored on the way to R, so only R is
    // left to take over.
    if (CurrentMic_ == 2) {
        KalR_ = calResR_;
        Cal_Time_R_ = now_();
        accepted_ = true;
        modal_ = ModalResult::Ok;
        return;
    }
    if (DualMode_ == 2) {
        // Taking over M is left to nextByIndex(), which does it in its result step only; the index
        // is therefore set first. The wizard stays open.
        cIndex_ = calstep::kResult;
        nextByIndex();
        return;
    }
    KalM_ = calResM_;
    Cal_Time_M_ = now_();
    accepted_ = true;
    modal_ = ModalResult::Ok;
}

void KalibrierungModel::repeat() {
    // A running pre-check or measurement has to end or be cancelled first.
    if (isTimerRunning()) return;
    showNextPending_ = false;
    progress_ = 0;
    progressShown_ = false;
    // A check afterwards starts from its beginning. Otherwise the step is set so that
    // nextByIndex() leads back to the measurement page, for R without touching M.
    if (Kal_Pos_ == KalPos::CheckAfter) {
        restartWizard();
    } else {
        cIndex_ =
            DualMode_ == 2 && CurrentMic_ == 2 ? calstep::kRepeatReference : calstep::kNominalLevel;
        nextByIndex();
    }
    modeBRechts_ = ButtonMode::Start;
    modeBMitte_ = ButtonMode::Hidden;
    postStart();
}

// --- what the window shows

int KalibrierungModel::GetProz() const {
    // -1 tells the caller that no progress is to be shown, as distinct from 0 at the start.
    return progressShown_ ? progress_ : -1;
}

double KalibrierungModel::GetMaxDb() const {
    // The meaning depends on the state: the deviation in dB at a check's result, 100 or 0 during
    // its pre-check, otherwise the calculated maximum. That last value is -1 before the first
    // reading and -100 while the input is bad.
    if (isCheck() && cIndex_ == calstep::kResult) return std::fabs(calResM_ - Last_Result_);
    if (isCheck() && cIndex_ == calstep::kLevelPhase) return levelStatus_;
    return maxDb_;
}

int KalibrierungModel::GetMicId() const {
    const int mic = CurrentMic_ == 1 || CurrentMic_ == 2 ? CurrentMic_ : 0;
    // Adding 256 marks a check: M gives 1 in a calibration and 257 in a check.
    return mic + (isCheck() ? 256 : 0);
}

QString KalibrierungModel::buttonCaption(ButtonMode m) const {
    switch (m) {
        case ButtonMode::Apply:
            return text(t::kApply);
        case ButtonMode::Next:
            return text(t::kNext);
        case ButtonMode::Start:
            return text(isCheck() ? t::kStartVerification : t::kStartCalibration);
        case ButtonMode::Repeat:
        case ButtonMode::GoToStep:
            return text(t::kRepeat);
        case ButtonMode::Hidden:
            break;
    }
    // Reached only for a hidden button, whose caption is not meant to be read.
    return QStringLiteral("Mode Id: ") + QString::number(static_cast<int>(m));
}

QString KalibrierungModel::cancelCaption() const {
    return text(t::kCancel);
}

QString KalibrierungModel::caption() const {
    switch (Kal_Pos_) {
        case KalPos::CheckBefore:
            return text(t::kCaptionCheckBefore);
        case KalPos::CheckAfter:
            return text(t::kCaptionCheckAfter);
        case KalPos::Calibration:
            break;
    }
    return text(CurrentMic_ == 2 ? t::kCaptionR : t::kCaptionM);
}

QString KalibrierungModel::nominalHint() const {
    // Names the separator that parseLevel() accepts, so the hint and the parser have to change
    // together.
    return text(t::kNominalHint) + text(decimal_ == QLatin1Char('.') ? t::kUseDot : t::kUseComma);
}

QString KalibrierungModel::stepLabel(int i) const {
    // The position in this table is the step number that stepShown() and stepHighlight() also use.
    // An entry added or moved here has to be followed there.
    static constexpr int kLabels[kStepLabels] = {t::kStepSelectMode,       t::kStepEnterData,
                                                 t::kStepNominal,          t::kStepApplyCalibrator,
                                                 t::kStepMeasureReference, t::kStepPrepare,
                                                 t::kStepCheckMax,         t::kStepCalibrateM,
                                                 t::kStepVerify,           t::kStepPrepare,
                                                 t::kStepApplyCalibrator,  t::kStepCheckMax,
                                                 t::kStepCalibrateR,       t::kStepVerify};
    if (i < 0 || i >= kStepLabels) return {};
    if (isCheck() && i == 7) return text(t::kStepVerification);
    if (isCheck() && i == 8) return text(t::kStepInformation);
    return text(kLabels[i]);
}

bool KalibrierungModel::stepShown(int i) const {
    const bool cal = Kal_Pos_ == KalPos::Calibration;
    const bool calibrator = berechnungsArt_ == CalMethod::CalibratorMode;
    // False only when the reference microphone is measured alone. A check with the calibrator ends
    // up with steps 3, 6, 7 and 8; a calibration of both microphones with it shows all but 4, 5
    // and 9.
    const bool withM = !(DualMode_ == 1 && CurrentMic_ == 2);
    const bool withR = DualMode_ == 2 || CurrentMic_ == 2;
    switch (i) {
        case 0:
            return cal && (enableVgl_ || twoMics_);
        case 1:
            return cal;
        case 2:
            return cal && calibrator;
        case 3:
            return withM && calibrator;
        case 4:
        case 5:
            return !calibrator;
        case 6:
        case 7:
        case 8:
            return withM;
        case 9:
            return !calibrator && withR;
        case 10:
            return calibrator && withR;
        case 11:
        case 12:
        case 13:
            return withR;
        default:
            return false;
    }
}

int KalibrierungModel::stepHighlight() const {
    const bool r = CurrentMic_ == 2;
    const bool calibrator = berechnungsArt_ == CalMethod::CalibratorMode;
    switch (page_) {
        case CalPage::Art:
            return 0;
        case CalPage::Beschreibung:
            return 1;
        case CalPage::Kalibrierung:
            return 2;
        case CalPage::Ref:
            return 4;
        case CalPage::VGL:
            // The timers are asked before the idle cases, because the page stays the same through
            // preparation, pre-check and measurement.
            if (measureTimer_) return r ? 12 : 7;
            if (levelTimer_) return r ? 11 : 6;
            if (calibrator) return r ? 10 : 3;
            return r ? 9 : 5;
        case CalPage::Ende:
        case CalPage::Warnung:
            return r ? 13 : 8;
    }
    return 0;
}

QString KalibrierungModel::descriptionHeading() const {
    return text(berechnungsArt_ == CalMethod::MeterCompareMode ? t::kDescribeMeter
                                                               : t::kDescribeCalibrator);
}

QStringList KalibrierungModel::instructionLines() const {
    const bool r = CurrentMic_ == 2;
    QStringList lines;
    if (berechnungsArt_ == CalMethod::CalibratorMode)
        lines << text(r ? t::kApplyToR : t::kApplyToM) << text(t::kActivate) << text(t::kSeeManual);
    else
        lines << text(r ? t::kPositionR : t::kPositionM) << text(t::kAtMeterPosition)
              << text(t::kReplaySine);
    lines << text(isCheck() ? t::kThenStartVerification : t::kThenStart);
    return lines;
}

QString KalibrierungModel::summaryCalibrator() const {
    return calibratorText_;
}

QString KalibrierungModel::summaryNominal() const {
    return text(t::kNominalSpl) + QStringLiteral(": ") + number(refVal_, 1) + QStringLiteral(" dB");
}

bool KalibrierungModel::ipControlShown() const {
    // Offered only before a start. It is left out for R after M, where the setting made before M
    // still applies.
    return page_ == CalPage::VGL && ipAvailable_ && !isTimerRunning() &&
           (cIndex_ == calstep::kReadyToStart || cIndex_ == calstep::kCheckStart) &&
           !(DualMode_ == 2 && CurrentMic_ == 2);
}

void KalibrierungModel::tick() {
    // One clock serves both phases. The pre-check switches its own flag off when measuring begins,
    // so a tick reaches one of them at most.
    if (levelTimer_)
        preCheckTick();
    else if (measureTimer_)
        measureTick();
}

}  // namespace sonvera
