#pragma once
// TSVProMaster: the main window. It owns the program's objects through
// MasterCore, runs the start-up and close order, receives every worker's
// notification as a queued event and answers the visible steps of start-up.

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include "display/GraphView.h"
#include "display/LevelDisplay.h"
#include "shell/CommandTable.h"
#include "shell/MasterCore.h"
#include "shell/QueuedNotifySink.h"
#include "shell/TimeChangeWatch.h"

class QAction;
class QMenu;
class QPainter;

namespace sonvera {

class TEditKorr;
class TKalibrierung;
class TaKorr;
class TEndOfMeasurement;
class TProtokoll;
class THinweise;
class TSelectDisplay;
class TShowCalTable;
class TStartUp;
class TrayNotifier;

class TSVProMaster : public QMainWindow, private MasterUi, private SessionUi {
    Q_OBJECT
  public:
    TSVProMaster(std::unique_ptr<ProgramSettings> settings, const AppPaths& paths,
                 const QStringList& arguments, QWidget* parent = nullptr);
    ~TSVProMaster() override;

    void setPreviousSettings(std::unique_ptr<QSettings> previous);
    void setSplash(TStartUp* splash) { splash_ = splash; }
    // Builds the program; false when it must end (self-test failed).
    bool startUp();

    MasterCore& core() { return *core_; }
    NotifySink& notifySink() { return sink_; }
    QTimer& graphTimer() { return graphTimer_; }
    TGraphView* graphView() const { return graph_; }
    TLevelDisplay* levelDisplay() const { return display_; }
    int handledCount() const { return handled_; }
    // Notifications whose handler threw (each is logged under sonvera.shell).
    int failedHandlerCount() const { return failedHandlers_; }
    // Adds or replaces the handler of a notification code.
    void setHandler(NotifyCode code, std::function<void(int64_t)> handler) {
        handlers_[code] = std::move(handler);
    }

    // Records an event: in the event list, as a message when idle and asked,
    // and on the tray icon when asked.
    void SpecialEvent(const QString& eventText, bool showIcon, bool showNoRun);
    // The language switch (1 German, 2 English) and the layout (0, 1).
    void SetLanguage(int langId);
    void SetDisplayLayout(int layout);
    // "Reset all settings", after asking.
    bool ResetAllSettings();
    // Raises the window (a second start or the tray asked for it).
    void bringToFront();
    // The session is ending: closing is allowed without a question.
    void setSessionEnding(bool on) { windowsEnde_ = on; }
    // A termination request (a signal): the program closes as at the end of
    // the session, without a question. Open message windows are closed at
    // once; the close itself runs when no start-up step and no window's
    // event loop is left on the stack. Until startUp() has returned it is
    // only remembered: the caller of startUp() closes the window then.
    void requestClose();
    bool closeRequested() const { return closeRequested_; }
    // A measurement file to open (the command line, a second start): it
    // opens in the report window; while measuring the operator is told why
    // not.
    void openMeasurementFile(const QString& fileName);

    // Runs a menu command as its item would.
    void runCommand(Command c);
    // The action of a menu item (null when the item is not offered yet).
    QAction* action(Command c) const;
    // The open correction text editor, if any.
    TEditKorr* korrEditor() const;
    // The end-of-measurement window while a stopped measurement waits in it.
    TEndOfMeasurement* endWindow() const;
    // The open notes editor, if any.
    THinweise* hintsEditor() const;
    // The report window once it has been opened (it is kept, hidden when closed).
    TProtokoll* reportWindow() const;

  protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

  private:
    // MasterUi
    bool askImportPrevious() override;
    bool askClearCorrections() override;
    void showWelcome(const QString& versionString) override;
    void releaseSplash() override;
    void applyLayout(int layout) override;
    void setCaption() override;
    void applyWindowPlacement() override;
    void enableDisplayTimer(bool on) override;
    void closeInfoWindow() override;
    void showCorrections() override;
    void readWindowPlacement() override;
    void showReminder(const QString& text) override;
    void offerRestore(const QString& folder) override;
    void showAudioNotice(const QString& text, int titleId) override;
    void openBasicSettings() override;
    void afterAudioLost(NotRespondingAnswer answer) override;

    // SessionUi
    void showMessage(const QString& text, int titleId) override;
    NotRespondingAnswer askNotResponding(const QString& text, int titleId) override;
    bool confirmStop() override;
    bool confirmReplace(const QString& fileName) override;
    QString askSaveName(const QString& folder, const QString& suggestion) override;
    void specialEvent(const QString& text, bool balloon) override;
    void measuringChanged(bool measuring) override;
    StartCheckResult confirmStart(const StartCheckContent& content) override;
    HeadroomAnswer confirmHeadroom(const HeadroomContent& content) override;
    bool openEndWindow(bool checkRequired) override;
    QString closeEndWindow() override;

    // The end-of-measurement window's requests: "Done" ends the measurement
    // with its password; "Verification" runs the check after it.
    void onEndDone();
    void onCheckAfter();
    void releaseEndWindow();
    // The report data window (modal), after settling an open notes editor.
    void openReportData();
    // The notes editor: one at a time, centred (0) or at the top-left
    // corner (1) of the main window; its close stores an applied text.
    void openHints(int64_t where);
    void onHintsClosed(bool applied);
    // The report window, created on first use with the graph's look; shown
    // with a measurement file, or with a copy of the running measurement.
    TProtokoll* ensureReportWindow();
    // The report window's place, kept in the settings (protPosX, protPosY).
    void rememberReportPosition();
    void showReportFile(const QString& fileName);
    void showReport();
    // The print flow for the last measurement's file (or, when that is gone,
    // for a file the operator chooses) or for a chosen file.
    void printReport(bool lastMeasurement);
    // The last measurement's file when it still exists, else empty.
    QString lastReportFile() const;
    void storeHints(const QString& text);
    void closeHints();
    // An open notes editor at the end of a measurement: its text is kept
    // when unchanged or when `forced`, else the operator decides.
    void settleHintsAtEnd(bool forced);

    // A measurement start from the menu; what the operator asked for in the
    // start check (calibrate, change the settings, enter the report data)
    // comes back as its refusal and is acted on here.
    void startMeasurement();
    // The audio configuration (modal, idle only): after OK the choice is
    // stored (the audio group) and the input restarts with it; Cancel
    // changes nothing.
    void openAudioSetup();
    // The measurement options (modal): the chosen preset measures from the
    // next start on, and the level display shows its limits at once.
    void openMeasurementOptions();
    void restoreFromMenu();
    // The options dialog on a page (an index outside 0..7: "Display"),
    // placed by x and y (0 centred on the window; see PlaceOptionsDialog).
    // On OK the options are taken back and applied; the page shown then is
    // the one the menu opens next time.
    void openOptions(int page, int x, int y);
    // A click on the limits panel: idle the upper quarter opens the report
    // data, the rest the measurement options; measuring, the report window.
    void onLimitsClicked(bool upperQuarter);
    // A preset file from the command line (".svo", ".sup", ".svl") becomes
    // the user-defined preset and the one in force; a file that cannot be
    // read is named to the operator.
    void loadPresetFile(const QString& fileName);

    void paintMeasurement(QPainter& p, const QRect& area);
    // The level display: its set-up from the preset and the settings record,
    // its values from the engine (codes 45, 47, 49, 55-57), its meter (16).
    void configureLevelDisplay();
    void refreshLevelValues();
    // The history graph: its appearance from the settings, its redraw
    // (RedrawGraph) and the settings written back after a menu change.
    void configureGraph();
    void redrawGraph();
    void storeGraphOptions();
    void refreshLevelMeter();
    void refreshLevelStatus();
    void buildMenus();
    void captionMenus();
    void updateMenus();
    void updateReadiness();
    void explainNotReady();
    void showCurrentSettings();
    // The calibration wizard for a calibration or a check with the
    // calibrator; its results are stored and saved at once.
    void runCalibration(KalPos pos);
    // The correction procedure (modal). An accepted run is stored into the
    // settings record, which is saved at once; in every case the engine's
    // set-up returns and the test signal stops.
    void runCorrection();
    // The remark editor for a log entry (modal); a stored remark is saved
    // to the log file at once.
    void editCalLogRemark(int entry, int mode);
    // The calibration log's list window: one at a time, freed when closed.
    void showCalTable();
    // Writes the log file now; a failure is shown.
    void saveCalLogNow();
    // The items of the correction texts: one per distinct immission location
    // of the settings record, and the measurement position's.
    void updateKorrTextItems();
    void updateReportItems();
    // The correction text editor for a mode (KorrTextMode), where it was last
    // or at the mouse; one at a time. Its close (KorrEditorClosed) stores an
    // applied text in the settings record and saves the record at once.
    void openKorrEditor(int mode);
    // The editor for the item-th immission location of the menu.
    void openImmissionEditor(size_t item);
    void onKorrEditorClosed(int64_t applied);
    void limitPopup();
    void rememberTime();
    // The one-second tick: the clock watch's reference and the clock line.
    void onSecondTick();
    void onTimeChange();
    // The clock's context menu: network time on or off.
    void clockMenu(QPoint at);
    void handleNotify(int code, int64_t arg);
    // The web display: the server started with the settings (a port that
    // cannot be opened is reported), its information and approval code on
    // the status line, the state copy its request threads read (taken at
    // every display tick), and the remote commands carried to the wizards.
    void startWebServer();
    void refreshServerInfo();
    void publishWebState();
    void onWebRemote(const WebRemoteCommand& c);
    void onGraphTick();
    void onInfoClosed(int64_t result);
    // The display selection for a level field 1..4: one window, reused
    // while it is open; its answer (NotifyCode::DisplaySelected) frees it.
    void openSelectDisplay(int field);
    void onDisplaySelected(int64_t result);
    bool closeQuery();
    void shutDown();
    void finishRequestedClose();

    QueuedNotifySink sink_;
    std::unique_ptr<MasterCore> core_;
    std::unordered_map<NotifyCode, std::function<void(int64_t)>> handlers_;
    TStartUp* splash_ = nullptr;
    TrayNotifier* tray_ = nullptr;
    QTimer graphTimer_;
    int graphTicks_ = 0;
    int handled_ = 0;
    int failedHandlers_ = 0;
    uint64_t droppedLogged_ = 0;  // sink_.droppedCount() at the last warning
    bool leaving_ = false;
    bool windowsEnde_ = false;
    bool startUpDone_ = false;
    bool closeRequested_ = false;
    int dialogDepth_ = 0;  // own modal dialogs whose exec has not returned
    bool audioSetupOpen_ = false;
    bool refreshDisplay_ = false;
    ClockReference zeitSpeicher_;
    std::unordered_map<int, QAction*> actions_;  // by Command
    std::vector<std::pair<int, QMenu*>> menus_;  // by caption text id
    QString statusText_;
    QString correctionsText_;
    bool korrUseIp_ = false;  // the correction procedure's remote-control box, between runs
    // The wizards while their exec runs (remote commands and web status).
    TKalibrierung* kalDialog_ = nullptr;
    TaKorr* korrDialog_ = nullptr;
    int kalStatus_ = 0;  // the calibration wizard's last step code
    QString webStatusText_;
    TLevelDisplay* display_ = nullptr;
    TGraphView* graph_ = nullptr;
    QPointer<TShowCalTable> calTable_;
    QPointer<TEditKorr> editKorr_;
    std::optional<QPoint> editKorrPos_;  // where the editor was when it last closed
    QPointer<TSelectDisplay> selectDisplay_;
    QPointer<TEndOfMeasurement> endWindow_;
    QPointer<THinweise> hints_;
    QPointer<TProtokoll> report_;
    int reportPage_ = 0;    // the report data window's page last used (event 0, PA 1)
    int infoField_ = 0;     // level field 1..4 of the last note opened from a field
    int lastOptionID_ = 0;  // the options page last confirmed (not stored)
};

}  // namespace sonvera
