#pragma once
// The calibration wizard without its window: the steps, buttons, texts,
// indicator colours and results of calibrating the measurement chain with an
// acoustic calibrator (or against a sound level meter's reading), and of the
// shorter check with the calibrator before and after a measurement.
//
// The window (TKalibrierung), the command line and the tests drive it alike:
// they call tick() every 250 ms while a phase runs (isTimerRunning()), the
// button and key entries when the operator acts, and read the state back to
// paint it. The model reads live levels only through a CalLevelSource and
// never writes a record: the caller stores the results (GetCalM, GetCTM ...)
// after the run ends with ModalResult::Ok, or M's result alone when GetMCG()
// says M was accepted before an R run was cancelled.
//
// Levels: the source gives full-scale values without any calibration or
// correction offset, so the result does not depend on the calibration and
// corrections in force while the wizard measures.
//
// One thread (the GUI thread, or the command line's loop) owns the model.

#include <QString>
#include <QStringList>
#include <array>
#include <functional>

#include "engine/TDateTime.h"

namespace sonvera {

class TCalLog;

// What the wizard reads from the level engine, for microphone 1 (M) or 2 (R).
class CalLevelSource {
  public:
    virtual ~CalLevelSource() = default;
    // Highest C-weighted peak since the last call, linear full scale
    // (1.0 = digital full scale); the call starts a new hold.
    virtual double peak(int mic) = 0;
    // RMS over the last second, linear full scale.
    virtual double rmsSlow(int mic) = 0;
    // Short-period energy mean on the equivalent-level scale
    // (level = LevelFactor * log10(E)), relative to full scale.
    virtual double leqEnergy(int mic) = 0;
    // The input volume of the capture device (0..100), or -1 when the
    // input has no volume the operator could change during a calibration.
    virtual int inputVolume() { return -1; }
};

// Purpose of a run (Kal_Pos).
enum class KalPos : int { Calibration = 1, CheckBefore = 3, CheckAfter = 4 };
// Method (Berechnungs_art).
enum class CalMethod : int { CalibratorMode = 0, MeterCompareMode = 1 };
// Which microphones a calibration covers (the choice page's boxes).
enum class MicChoice { MeasurementOnly, Both, ReferenceOnly };

// The step the wizard reports to the main window (and so to remote clients).
enum class CalStepCode : int {
    Start = 0,           // choice / start page, calibrator method
    PreCheck = 1,        // level pre-check running
    Measuring = 2,       // measuring phase running
    Result = 3,          // measuring phase finished, result page
    Warning = 4,         // warning page, warning symbol
    Information = 5,     // warning page, information symbol
    MeterStart = 6,      // start page, meter comparison
    PreCheckPassed = 8,  // Next offered
    PreCheckBad = 9,     // input too low or implausible
};

// Notifications to the main window (wParam of the window message).
namespace calnotify {
inline constexpr int kStepCode = 264;   // lParam: CalStepCode
inline constexpr int kIpControl = 265;  // lParam: 1 ticked, 0 not
}  // namespace calnotify

// Remote commands (wParam of the messages the web display sends).
namespace calremote {
inline constexpr int kStart = 261;
inline constexpr int kCancel = 262;
inline constexpr int kMiddleButton = 263;
inline constexpr int kAccept = 266;
inline constexpr int kRightButton = 267;
}  // namespace calremote

// What a button does (modeBMitte, modeBRechts); Hidden is no button.
enum class ButtonMode : int {
    Hidden = 0,
    Apply = 1,
    Next = 2,
    Start = 3,
    Repeat = 4,
    GoToStep = 5
};

enum class CalPage { Art, Beschreibung, Kalibrierung, Ref, VGL, Ende, Warnung };

enum class ModalResult { None, Ok, Cancel };

// Colours of the indicator squares and the crest display; the window maps
// them to the theme.
enum class CalColor { White, Red, Yellow, Green, Light };

// The wizard's step indices (cIndex) that have a meaning of their own.
namespace calstep {
inline constexpr int kChoice = 1;
inline constexpr int kDescription = 2;
inline constexpr int kNominalLevel = 3;
inline constexpr int kMeterDescription = 4;
inline constexpr int kReadyToStart = 9;
inline constexpr int kResult = 15;
inline constexpr int kRepeatReference = 19;
inline constexpr int kCheckStart = 20;
inline constexpr int kLevelPhase = 21;  // pre-check and measuring phase
inline constexpr int kRestartReference = 257;
inline constexpr int kRestartPreCheck = 258;
inline constexpr int kRestartWizard = 259;
}  // namespace calstep

struct CalSetup {
    int newCalMode = 0;  // KALART: 1 two microphones, 0 one
    double lastRefVal = 94.0;
    TDateTime lastCalTimeM = 0;
    CalMethod berechnungsArt = CalMethod::CalibratorMode;
    double lastKalVal = 120.0;
    KalPos kalPos = KalPos::Calibration;
    bool showVgl = false;  // offer the meter comparison
    TDateTime lastCalTimeR = 0;
    double lastCalValR = 120.0;
};

class KalibrierungModel {
  public:
    static constexpr int kTickMs = 250;
    static constexpr int kShowNextMs = 3000;  // warning page: buttons appear after this
    static constexpr int kBlinkMs = 80;
    // Amplitude ratio of the stability band: +-1.5 dB.
    static const double StabilityFactor;

    // `log` (optional) gives the last calibration for the comparisons;
    // `now` the program clock for the accepted results.
    KalibrierungModel(CalLevelSource& source, const TCalLog* log, std::function<TDateTime()> now);

    // The main window's posted messages: (wParam, lParam).
    void setNotify(std::function<void(int, int)> notify) { notify_ = std::move(notify); }
    // The highest limit of the preset's three quantities (dB).
    void setHighestLimit(double l) { highestLimit_ = l; }
    // The decimal separator the entries are parsed with.
    void setDecimalSeparator(QChar c) { decimal_ = c; }
    // The IP handling has an address in use: the remote-control box may be offered.
    void setIpAvailable(bool on) { ipAvailable_ = on; }

    // --- set-up (SetMode and friends)
    void SetMode(const CalSetup& s);
    void SetCalibratorText(const QString& t) { calibratorText_ = t; }
    QString GetCalibratorText() const { return calibratorText_; }
    void EnableCalibratorEdit(bool canEdit) { calibratorEditable_ = canEdit; }
    bool calibratorEditable() const { return calibratorEditable_; }
    void EnableModeSelect(bool enableIt) { modeSelectEnabled_ = enableIt; }
    bool modeSelectEnabled() const { return modeSelectEnabled_; }
    void SetRefVol(int v) { volRef_ = v; }
    int GetRefVol() const { return volRef_; }

    // --- results
    double GetRefVal() const { return refVal_; }
    double GetCalM() const { return KalM_; }
    double GetCalR() const { return KalR_; }
    TDateTime GetCTM() const { return Cal_Time_M_; }
    TDateTime GetCTR() const { return Cal_Time_R_; }
    bool GetMCG() const { return MicCalGood_; }
    double GetCalLogDif() const { return calLogDif_; }
    int GetKalArtId() const { return berechnungsArt_ == CalMethod::MeterCompareMode ? 1 : 0; }
    bool OnlyRef() const { return CurrentMic_ == 2 && DualMode_ == 1; }
    ModalResult modalResult() const { return modal_; }
    // The last measuring phase's figures of the current microphone (dB).
    double peakLevel() const { return CurrentMic_ == 2 ? cMessR_ : cMessM_; }
    double rmsLevel() const { return CurrentMic_ == 2 ? messValR_ : messValM_; }
    double crest() const { return crestVal_; }
    double calculatedMaximum() const { return CurrentMic_ == 2 ? maxDBCR_ : maxDBCM_; }
    double resultOfCurrentMic() const { return CurrentMic_ == 2 ? calResR_ : calResM_; }

    // --- status for remote clients
    int GetProz() const;
    double GetCrest() const { return crestVal_; }
    double GetMaxDb() const;
    int GetMicId() const;
    QString GetInfoText() const { return warnungText_; }
    bool IpEnabled() const { return ipControl_; }

    // --- the operator's input
    void setMethod(CalMethod m);
    void setMicChoice(MicChoice c);
    MicChoice micChoice() const { return micChoice_; }
    CalMethod method() const { return berechnungsArt_; }
    // The nominal level (or the meter reading) as typed: accepted while
    // editing from 70 to 180 dB (meter 70 to 120).
    void editNominal(const QString& text);
    void editMeterReading(const QString& text);
    QString nominalText() const { return nominalText_; }
    QString meterText() const { return meterText_; }
    bool entryRed() const { return entryRed_; }
    // The pop-up menu of the nominal level: "94 dB", "114 dB" and the last used.
    QStringList nominalMenu() const;
    void pickNominal(int item);
    void rightButton();
    void middleButton();
    void cancel();
    void enterKey();
    // The summary on the measurement page: back to the start, or to the nominal level.
    void clickCalibratorSummary();
    void clickNominalSummary();
    void setIpControl(bool on);
    // ControlKal: 0 cancel, 1 start, 3 accept, 4 repeat, 5 next by step, 6 close OK.
    void ControlKal(int cMode);
    // A remote command (calremote); obeyed only while remote control is ticked.
    void TalkToMe(int wParam);

    // --- timers
    // True while the pre-check or the measuring phase runs: call tick() every kTickMs.
    bool isTimerRunning() const { return levelTimer_ || measureTimer_; }
    bool preCheckRunning() const { return levelTimer_; }
    bool measuringRunning() const { return measureTimer_; }
    void tick();
    // True while the warning page waits kShowNextMs before it shows its buttons.
    bool showNextPending() const { return showNextPending_; }
    void showNextElapsed();
    // The blinking indicators advance (kBlinkMs); painting only.
    void blink() { ++iLowLevelBlink_; }

    // --- what the window shows
    CalPage page() const { return page_; }
    int stepIndex() const { return cIndex_; }
    int currentMic() const { return CurrentMic_; }
    bool isCheck() const { return Kal_Pos_ != KalPos::Calibration; }
    KalPos kalPos() const { return Kal_Pos_; }
    bool twoMicMode() const { return twoMics_; }
    bool methodChoiceShown() const { return enableVgl_; }
    ButtonMode middleMode() const { return modeBMitte_; }
    ButtonMode rightMode() const { return modeBRechts_; }
    QString buttonCaption(ButtonMode m) const;
    QString cancelCaption() const;
    QString caption() const;
    QString statusLeft() const { return statusL_; }
    QString statusRight() const { return statusR_; }
    QString nominalHint() const;
    // The step list: 14 labels, which are shown, and the current one.
    static constexpr int kStepLabels = 14;
    QString stepLabel(int i) const;
    bool stepShown(int i) const;
    int stepHighlight() const;
    // The description page's heading; the level entry pages' texts.
    QString descriptionHeading() const;
    // The measurement page.
    QStringList instructionLines() const;
    QString summaryCalibrator() const;
    QString summaryNominal() const;
    QString bigLabel() const { return bigLabel_; }
    QString lastLine() const { return lastLine_; }
    QStringList hintLines() const { return hintLines_; }
    int squaresShown() const { return squaresShown_; }
    CalColor square(int i) const;  // 0..5
    bool summaryShown() const { return summaryShown_; }
    bool crestShown() const { return crestShown_; }
    QString crestText() const;
    CalColor crestColor() const;
    bool progressShown() const { return progressShown_; }
    int progress() const { return progress_; }
    int progressMax() const { return progressMax_; }
    bool ipControlShown() const;
    // The result page.
    QString resultHeading() const { return resultHeading_; }
    QStringList resultLines() const { return resultLines_; }
    QString resultLogLine() const { return resultLogLine_; }  // bold; empty when none
    // The warning page.
    QString warningHeader() const { return warnungHeader_; }
    QString warningText() const { return warnungText_; }
    bool warningIsInformation() const { return warnungOk_; }

  private:
    void restartWizard();
    void startWizardAt(int step, CalPage page);
    void nextByIndex();
    void goToPage(CalPage p);
    void showMeasurementPage();
    void startPreCheck();
    void startMeasuring();
    void stopTimers();
    void preCheckTick();
    void measureTick();
    void finishMeasuring();
    void abortUnstable();
    void abortVolumeChanged();
    void showResult();
    void showWarning(const QString& header, const QString& text, bool information);
    void accept();
    void repeat();
    void actOn(ButtonMode m);
    void post(CalStepCode c);
    void postStart();
    void updateStatusLines();
    double lastLogCalibration(double value) const;  // value - last calibration; 0 when none
    double parseLevel(const QString& text) const;
    QString number(double v, int decimals) const;
    void lightSquareFor(double v);

    CalLevelSource& source_;
    const TCalLog* log_;
    std::function<TDateTime()> now_;
    std::function<void(int, int)> notify_;
    double highestLimit_ = 0;
    QChar decimal_ = QLatin1Char('.');
    bool ipAvailable_ = false;

    // Set-up.
    bool twoMics_ = false;  // KALART 1
    bool enableVgl_ = false;
    KalPos Kal_Pos_ = KalPos::Calibration;
    CalMethod berechnungsArt_ = CalMethod::CalibratorMode;
    double Last_Result_ = 0;
    double oldKalRef_ = 94;
    QString calibratorText_;
    bool calibratorEditable_ = true;
    bool modeSelectEnabled_ = true;
    MicChoice micChoice_ = MicChoice::Both;

    // The run.
    int cIndex_ = 0;
    CalPage page_ = CalPage::Beschreibung;
    int DualMode_ = 1;
    int CurrentMic_ = 1;
    ButtonMode modeBMitte_ = ButtonMode::Hidden;
    ButtonMode modeBRechts_ = ButtonMode::Next;
    ButtonMode deferredMiddle_ = ButtonMode::Hidden;  // shown after the warning's delay
    ButtonMode deferredRight_ = ButtonMode::Hidden;
    bool showNextPending_ = false;
    ModalResult modal_ = ModalResult::None;
    bool levelTimer_ = false;
    bool measureTimer_ = false;
    bool ipControl_ = false;

    // Entries.
    double refVal_ = 94;
    QString nominalText_;
    QString meterText_;
    bool entryRed_ = false;

    // Pre-check.
    std::array<double, 2> aClatch_{};
    int clpos_ = 0;
    int ringCount_ = 0;
    int iCounterShowWeiter_ = -1;
    int iLowLevelBlink_ = 0;
    int levelStatus_ = 0;
    int runningLight_ = 0;   // position of the running red light while the input is bad
    bool inputBad_ = false;  // the pre-check's last verdict (calibration mode)
    std::array<CalColor, 6> squares_{};
    bool squaresBlink_ = false;  // check mode: squares 1 and 2 blink red alternately
    int squaresShown_ = 6;
    double maxDb_ = -1;
    double crestVal_ = 0;

    // Measuring phase.
    int progress_ = 0;
    int progressMax_ = 100;
    bool progressShown_ = false;
    double cLatch_ = 0, lLatch_ = 0;
    int iCCounter_ = 0, iACounter_ = 0;
    double lowLimit_ = 0, highLimit_ = 0;
    int volAtStart_ = -1;
    int volRef_ = -1;

    // Results.
    double messValM_ = 0, messValR_ = 0;
    double cMessM_ = 0, cMessR_ = 0;
    double maxDBCM_ = 0, maxDBCR_ = 0;
    double calResM_ = 0, calResR_ = 0;
    double KalM_ = 0, KalR_ = 0;
    TDateTime Cal_Time_M_ = 0, Cal_Time_R_ = 0;
    bool MicCalGood_ = false;
    bool accepted_ = false;  // a result was applied: the run may close with Ok
    double calLogDif_ = 0;

    // Texts.
    QString statusL_, statusR_;
    QString bigLabel_, lastLine_;
    QStringList hintLines_;
    bool summaryShown_ = true;
    bool crestShown_ = false;
    QString resultHeading_;
    QStringList resultLines_;
    QString resultLogLine_;
    QString warnungHeader_, warnungText_;
    bool warnungOk_ = false;
};

}  // namespace sonvera
