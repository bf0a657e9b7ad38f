#pragma once
// The correction procedure without its window: determines the corrections
// between the immission location (the loudest place the audience reaches) and
// the measurement position, by one of five methods, and stores them into the
// settings record when the operator accepts them.
//
// Like the calibration wizard's model, it reads the level engine only through
// a source (KorrLevelSource), plays the test signal only through an output
// (KorrSignalOutput), asks its questions through KorrQuestions, and keeps no
// timers of its own: the window (or a test) calls tick() while
// measureTimerRunning() after measureIntervalMs(), rampTick() every kRampMs
// while rampRunning(), and errorTimerElapsed() kErrorDelayMs after
// errorTimerPending() turned true.
//
// The model's state (step, method, values) is its own. The session's status
// while the procedure is open, the preset override and the test-signal
// output's start and stop belong to the caller; the model never touches them.
// Nothing is written to the settings record before SetKorrResults, which the
// caller calls only after the run ended with KorrResult::Ok. Locations
// measured during the run stay in the location store even after Cancel.
//
// One thread (the GUI thread) owns the model. wla/wlc/wlf are atomics so that
// a reader elsewhere may follow the running difference; GetWebString itself
// reads the rest of the state and belongs to the owning thread.

#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>

#include "data/Daten.h"
#include "engine/TDateTime.h"

namespace sonvera {

class PasswordProvider;
class TKorrLocation;

// What the procedure reads from the level engine. Levels are linear RMS
// relative to digital full scale (1.0), without calibration or correction.
class KorrLevelSource {
  public:
    virtual ~KorrLevelSource() = default;
    // False when there is no engine to measure with.
    virtual bool hasEngine() { return true; }
    // RMS over the last second of input 1 (measurement microphone) or 2
    // (reference microphone).
    virtual double rmsSlow(int input) = 0;
    // The engine's correction mode: A-, C- and unweighted RMS since
    // startGetKorr of input 1 (getKorrVal, true when all three are above 0)
    // and of input 2 (getKorrVgl); stopGetKorr ends the accumulation and
    // gives input 1's figures.
    virtual void startGetKorr() = 0;
    virtual bool getKorrVal(double& a, double& c, double& z) = 0;
    virtual void getKorrVgl(double& a, double& c, double& z) = 0;
    virtual void stopGetKorr(double& a, double& c, double& z) = 0;
    // Volumes of the audio session (0..100), -1 when the input or output
    // has no volume the operator could change.
    virtual int inputVolume() { return -1; }
    virtual int outputVolume() { return -1; }
};

// The test signal (the main window's codes 18 and 19).
class KorrSignalOutput {
  public:
    virtual ~KorrSignalOutput() = default;
    // Plays (true) or stops (false) the pink noise.
    virtual void setSignal(bool on) = 0;
    // The noise level in dB (-60 .. 0); kMuteLevel mutes it.
    virtual void setLevel(int dB) = 0;
    // The remote-control box was ticked (true) or cleared (code 276).
    virtual void ipControlChanged(bool on) { (void)on; }
    static constexpr int kMuteLevel = -90;
};

// The questions, asked through the program's message window. Each gets the
// text, the title and the captions of the left and right buttons; true means
// the right button for the reuse question and the left one ("Clear") for the
// removal.
class KorrQuestions {
  public:
    virtual ~KorrQuestions() = default;
    virtual bool reuseLocations(const QString& text, const QString& title, const QString& left,
                                const QString& right) = 0;
    virtual bool removeLocation(const QString& text, const QString& title, const QString& left,
                                const QString& right) = 0;
};

// The methods (KorrMode; stored as the record's correction kind).
namespace korrmode {
inline constexpr int kNone = -1;
inline constexpr int kSerial = 1;  // one microphone, locations in turn
inline constexpr int kNoCorrection = 2;
inline constexpr int kTwoMics = 3;  // measurement and reference microphone at once
inline constexpr int kImport = 4;   // from another measurement file
inline constexpr int kDirect = 5;   // entered directly
}  // namespace korrmode

// Remote commands (wParam of the messages the web display and the main
// window send to the procedure).
namespace korrremote {
inline constexpr int kRampTarget = 19;    // lParam: level in dB
inline constexpr int kInputVolume = 259;  // the session's input volume changed
inline constexpr int kMiddle = 277;       // "KORREPEAT"
inline constexpr int kNext = 278;         // "KORNEXT"
inline constexpr int kCancel = 280;       // "KORCANCEL"
inline constexpr int kLevel = 281;        // 0 down, 1 up, v > 1: -v dB
inline constexpr int kNoise = 282;        // > 0 on, else off
inline constexpr int kFileInfo = 296;     // repaint the file information
}  // namespace korrremote

// The steps (cIndex); also the first field of the web status.
namespace korrstep {
inline constexpr int kDescription = 1;  // immission location (1, 3) / position (2)
inline constexpr int kMethod = 2;
inline constexpr int kValues = 3;     // direct entry of the values
inline constexpr int kImmission = 4;  // before the first immission measurement
inline constexpr int kMeasureImmission = 5;
inline constexpr int kPositionText = 6;  // description of the measurement position
inline constexpr int kPosition = 7;      // before the measurement-position measurement
inline constexpr int kMeasurePosition = 8;
inline constexpr int kTimeoutImmission = 9;
inline constexpr int kResult = 10;
inline constexpr int kLevelAdjust = 11;
inline constexpr int kDirectA = 12;
inline constexpr int kDirectC = 13;
inline constexpr int kFile = 14;
inline constexpr int kTimeoutPosition = 15;
inline constexpr int kImmissionDone = 16;
inline constexpr int kLevelAdjustDual = 19;
inline constexpr int kImmissionDual = 20;
inline constexpr int kDualInfo = 22;
inline constexpr int kConfig = 24;
inline constexpr int kVariation = 25;
inline constexpr int kMeasureDual = 26;
inline constexpr int kDualAccepted = 27;
inline constexpr int kPositive = 28;
inline constexpr int kTimeoutDual = 29;
inline constexpr int kLocList = 30;
inline constexpr int kFurtherText = 32;
inline constexpr int kFurther = 33;
inline constexpr int kTimeoutFurther = 34;  // a timeout while measuring a further location
inline constexpr int kMeasureFurther = 35;
inline constexpr int kDirectPosition = 36;
inline constexpr int kDirectZ = 37;
}  // namespace korrstep

enum class KorrPage {
    Art,         // method boxes
    VglConfig,   // duration, music note, remote control
    Edit,        // a description
    Immi,        // immission page (one or two microphones), level adjustment, measuring
    MessMess,    // measurement position
    DualMicCal,  // two-microphone information
    Load,        // file page
    Rech,        // direct entry of the values
    LocList,     // location list
    Error,       // warning page
    Ende,        // results
};

enum class KorrResult { None, Ok, Cancel };

// The colour of a correction value (the display's state colours).
enum class KorrColor { Red, Yellow, Green };
KorrColor KorrValueColor(double dB);

// The middle button's caption.
enum class KorrMiddle { Hidden, Repeat, Back, AddLocation };

struct KorrSetup {
    bool canDual = false;        // two microphones in use
    int minSpl = -60;            // dBFS that starts a measurement
    bool music = false;          // measured with music, not noise
    bool allowDirect = false;    // the direct entry may be offered
    bool outputRunning = false;  // the test-signal output runs on an output device
    bool ipAvailable = false;    // the web server has an address in use
    double kalDiv = 0;           // reference minus measurement microphone calibration, dB
    double calVal = 0;           // the settings record's calibration value, dB
    double vMicCalVal = 0;       // the reference microphone's calibration value, dB
};

class GetKorrModel {
  public:
    static constexpr int kTickMs = 100;
    static constexpr int kFirstTickMs = 1000;
    static constexpr int kRampMs = 25;
    static constexpr int kErrorDelayMs = 3000;
    static constexpr int kWaitTicks = 30;  // ticks waiting for level before the timeout
    static constexpr int kMinDescription = 6;
    static constexpr int kMinLevel = -60, kMaxLevel = 0;
    static constexpr double kInvalid = -1000;  // an invalid entry or an unavailable ratio
    static constexpr int kStepEntries = 17;

    GetKorrModel(KorrLevelSource& source, KorrSignalOutput& output, KorrQuestions& questions,
                 TKorrLocation& store, std::function<TDateTime()> now);

    void setDecimalSeparator(QChar c) { decimal_ = c; }
    QChar decimalSeparator() const { return decimal_; }
    // For reading an encrypted import file; null counts the prompt as cancelled.
    void setPasswordProvider(PasswordProvider* p) { prompts_ = p; }

    // --- set-up by the caller, before start()
    void SetMode(const KorrSetup& s);
    void SetEOrtText(const QString& t) { eOrtText_ = t; }
    void SetKorrEText(const QString& t) { eOrtText_ = t; }
    void SetDirectInfo(const QString& locA, const QString& locC, const QString& locZ);
    void SetKorrCalcText(const QString& t) { calcText_ = t; }
    QString GetKorrCalcText() const { return calcText_; }
    void SetCorrMode(int kMode);
    void SetCorrFileName(const QString& kFile);
    // The value page's entries, from the record's corrections (two decimals).
    void SetDirectValues(double a, double c, double z);
    // The remembered state of the remote-control box (no notification).
    void UseIp(bool on);
    // The operator ticks or clears the box: the main window is told (code 276).
    void clickIpBox(bool on);
    bool GetUseIP() const { return useIp_; }
    bool IsIpEnabled() const;
    // Opens the procedure: the reuse question, then the location list or the method page.
    void start();

    // --- results
    bool SetKorrResults(TDaten& theData) const;
    QString GetCorrFileName() const { return loadFileName_; }
    bool DataLoaded() const { return KorrMode_ == korrmode::kImport; }
    TDateTime GetCorrDate() const { return KorrDate_; }
    TDateTime GetVKorrDate() const { return VKorrDate_; }
    int GetMessDauer() const { return messDauer_; }
    QString GetKorrIText(int id) const;
    KorrResult result() const { return result_; }
    double klA() const { return klA_; }
    double klC() const { return klC_; }
    double klZ() const { return klZ_; }
    int korrMode() const { return KorrMode_; }
    // Empty, or why the location store's file could not be written.
    QString storeProblem() const { return storeProblem_; }

    // --- the operator's input
    void setMethod(int kMode);       // a method box
    void setMemo(const QString& t);  // the description memo
    QString memo() const { return memo_; }
    void setDuration(int seconds);  // a duration box (15, 30, 45, 60, 120)
    bool durationEnabled(int seconds) const;
    void setNoise(bool on);  // the noise box
    bool noiseEnabled() const;
    bool noise() const { return meUseTg_; }
    void setSpinLevel(int dB);                          // the level spin
    void startRamp(int target);                         // a level button or pop-up entry
    void resetLevel();                                  // double click on the spin
    void setValueText(int which, const QString& text);  // 0 A, 1 C, 2 Z
    QString valueText(int which) const;
    bool valueRed(int which) const;
    void selectFile(const QString& path);  // the file tree's selection
    void hoverLocation(int row);           // -1 none
    void clickLocation(int row);
    void next();
    void middle();
    void left();  // Back or Cancel, by step
    void cancel();
    void enterKey(bool memoHasFocus);
    // A message from the web display or the main window (korrremote).
    void TalkToMe(int wParam, int lParam);

    // --- timers
    bool measureTimerRunning() const { return messTimer_; }
    int measureIntervalMs() const { return messInterval_; }
    void tick();
    bool rampRunning() const { return ramp_; }
    void rampTick();
    bool errorTimerPending() const { return errorTimer_; }
    void errorTimerElapsed();

    // --- what the window shows
    int stepIndex() const { return cIndex_; }
    KorrPage page() const { return page_; }
    QString caption() const;
    bool nextShown() const { return nextShown_; }
    QString nextCaption() const;
    QString leftCaption() const;
    bool leftIsBack() const;
    KorrMiddle middleButton() const { return middle_; }
    QString middleCaption() const;
    // The step list.
    QString stepLabel(int entry) const;
    bool stepShown(int entry) const;
    int stepHighlight() const { return highlight_; }
    bool stepAlarm() const { return stepAlarm_; }
    // The method page.
    bool methodShown(int kMode) const;
    QString methodLabel(int kMode) const;
    // The configuration page.
    bool musicNoteShown() const { return doMusic_; }
    bool ipBoxShown() const { return ipAvailable_; }
    // Description pages.
    QString heading() const { return heading_; }
    QStringList headingLines() const { return headingLines_; }
    QString descriptionHint() const;  // text 622 while the memo is too short, else empty
    // Immission and position pages.
    QString header() const { return header_; }
    QString progressText() const { return progress_; }
    QStringList warningLines() const;  // while measuring: texts 606, 607
    QStringList hintLines() const { return hints_; }
    bool levelControlsShown() const { return levelShown_; }
    bool levelControlsEnabled() const;
    int spinLevel() const { return spin_; }
    bool noValidData() const { return noValidData_; }
    // Live monitor: a weighting's running ratio (kInvalid when not available)
    // and its line "ΔA: -6.0 dB" with colour; empty line when not available.
    double ratio(int weighting) const;  // 0 A, 1 C, 2 Z
    QString monitorLine(int weighting) const;
    KorrColor monitorColor(int weighting) const;
    // The value page's hint (texts 508 + 509 or 510).
    QString valueHint() const;
    // The file page.
    QString fileInfo() const { return fileInfo_; }
    QString selectedFile() const { return selectedFile_; }
    // The location list.
    QString locListHeading() const;
    struct LocRow {
        int location = -1;  // index in the store
        QString labels;     // "RIA, RIZ"
        QString text;
    };
    std::vector<LocRow> locRows() const;
    QString locListFooter() const;
    // The warning page.
    QString warnHeader() const { return warnHeader_; }
    QString warnText() const { return warnText_; }
    bool warnIsInformation() const { return isWarnInfo_; }
    // The result page: rows A, C, Z.
    struct ResultRow {
        QString label, location, date, value;
        KorrColor color = KorrColor::Yellow;
    };
    ResultRow resultRow(int weighting) const;

    // --- status for the web display
    QString GetWebString() const;

  private:
    void goStep(int step);
    void showPage(KorrPage p);
    void openDescription(int step, int headingId, int line1, int line2, const QString& memoText);
    void refreshDescriptionButtons();
    void reuseQuestion(bool fromMethodPage);
    int reusableCount(bool methodChosen) const;
    void openLocList();
    void openImmissionPage(int step);
    void openLevelAdjust(int step);
    void openPositionPage();
    void startRampBeforeMeasuring(int step);
    void rampArrived();
    void startMeasuring(int step);
    void stopTimers();
    void tickWaiting();
    void tickImmission();
    void tickPosition();
    void finishImmission();
    void finishPosition();
    void positiveCheck();
    void acceptDual();
    void acceptImmission();
    void timeout(int step);
    void variationWarning();
    void noiseWarning();
    void showWarning(const QString& header, const QString& text, bool information);
    void setMonitor(double ra, double rc, double rz, double d);
    void remainingLabel(int seconds);
    void readImportFile();
    void applyLevel(int dB);
    void addLocation(double refA, double refC, double refZ);
    bool isTwoMics() const { return KorrMode_ == korrmode::kTwoMics; }
    bool isMeasuring() const { return messTimer_; }
    double parseValue(const QString& text) const;
    QString number(double v, int decimals) const;
    int highlightFor(int step) const;

    KorrLevelSource& source_;
    KorrSignalOutput& out_;
    KorrQuestions& questions_;
    TKorrLocation& store_;
    std::function<TDateTime()> now_;
    PasswordProvider* prompts_ = nullptr;
    QChar decimal_ = QLatin1Char('.');

    // Set-up.
    int KorrMode_ = korrmode::kNone;
    int KorrModeLoad_ = korrmode::kNone;
    bool canDual_ = false;
    bool doMusic_ = false;
    bool allowDirect_ = false;
    bool canOut_ = false;
    bool ipAvailable_ = false;
    bool useIp_ = false;
    double kalDiv_ = 0;
    double calVal_ = 0, vMicCalVal_ = 0;
    double Amp_Thres_Start_ = 0.001;
    double Amp_Jump_Max_ = 0, Amp_Jump_Min_ = 0;
    bool checkAmpJitter_ = true;
    bool reused_ = false;  // stored locations reused: noise, level and duration fixed
    bool lClearLocs_ = false;

    // Configuration.
    int messDauer_ = 15;
    int meTgVol_ = -60;
    bool meUseTg_ = false;
    int meVolIn_ = -1, meVolOut_ = -1;
    int meDauer_ = 15;
    int spin_ = -60;
    int levelTarget_ = -60;

    // Run.
    int cIndex_ = 1;
    KorrPage page_ = KorrPage::Art;
    KorrResult result_ = KorrResult::None;
    bool nextShown_ = true;
    KorrMiddle middle_ = KorrMiddle::Hidden;
    KorrMiddle deferredMiddle_ = KorrMiddle::Hidden;
    bool deferredNext_ = false;
    bool cancelOnly_ = false;  // the noise-level warning: only Cancel leaves it
    int highlight_ = 0;
    bool stepAlarm_ = false;
    bool messTimer_ = false;
    int messInterval_ = kFirstTickMs;
    bool ramp_ = false;
    int rampStep_ = 0;  // the step whose measurement starts when the ramp arrives
    bool errorTimer_ = false;
    int measuringStep_ = 0;
    int messCount_ = 0, messEnd_ = 150;
    int llc_ = 0;
    bool firstStartSampling_ = true;
    double latchRmsStart_ = 0;

    // Values.
    double meA_ = 0, meC_ = 0, meZ_ = 0;
    TDateTime meT_ = 0;
    double aMess_ = 0, cMess_ = 0, zMess_ = 0;
    double aDirectV_ = 0, cDirectV_ = 0, zDirectV_ = 0;
    double klA_ = 0, klC_ = 0, klZ_ = 0;
    std::array<double, 3> zr_{0, 0, 0};
    double monitorD_ = 0;
    std::atomic<int> wla_{0}, wlc_{0}, wlf_{0};
    TDateTime eGetTime_ = 0;
    TDateTime KorrDate_ = 0;
    bool noValidData_ = false;

    // Texts.
    QString imText_, eOrtText_, memo_;
    QString textReA_, textReC_, textReZ_;
    QString ktA_, ktC_, ktZ_;
    TDateTime ldA_ = 0, ldC_ = 0, ldZ_ = 0, ldE_ = 0;
    QString calcText_;
    std::array<QString, 3> valueTexts_;
    QString loadFileName_, selectedFile_, fileInfo_;
    TDateTime VKorrDate_ = 0;
    QString heading_;
    QStringList headingLines_;
    QString header_, progress_;
    QStringList hints_;
    bool levelShown_ = false;
    bool warningLinesShown_ = false;
    QString warnHeader_, warnText_;
    bool isWarnInfo_ = false;
    int locListSel_ = -1;
    QString storeProblem_;
};

}  // namespace sonvera
