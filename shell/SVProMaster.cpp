#include "shell/SVProMaster.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <chrono>
#include <exception>

#include "audio/DemoInput.h"
#include "calibration/CalLogEdit.h"
#include "calibration/CalLogEditModel.h"
#include "calibration/EditKorr.h"
#include "calibration/EditKorrModel.h"
#include "calibration/GetKorr.h"
#include "calibration/IKal.h"
#include "calibration/ILevel.h"
#include "calibration/Kalibrierung.h"
#include "calibration/KorrWertSource.h"
#include "calibration/ShowCalTable.h"
#include "calibration/WertLevelSource.h"
#include "data/AskPW.h"
#include "data/Daten.h"
#include "display/DrawPrimitives.h"
#include "display/InfoWindow.h"
#include "display/SelectDisplay.h"
#include "display/TMessage.h"
#include "engine/Calcer.h"
#include "engine/VuThread.h"
#include "network/DMXVal.h"
#include "network/IpHandling.h"
#include "presets/OptionTextIds.h"
#include "presets/OptionenMessung.h"
#include "presets/SVPreset.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"
#include "report/EndOfMeasurement.h"
#include "report/Hinweise.h"
#include "report/MessProtokoll.h"
#include "report/Protokoll.h"
#include "shell/AudioDeviceLister.h"
#include "shell/Grundeinstellung.h"
#include "shell/IOSelect.h"
#include "shell/KorrTestSignal.h"
#include "shell/RestoreOffer.h"
#include "shell/ShellLog.h"
#include "shell/StartUp.h"
#include "shell/SvpOptionen.h"
#include "shell/TrayNotifier.h"

namespace sonvera {

namespace {
constexpr int kGraphTimerMs = 50;
constexpr int kWelcomeTimeOutMs = 15000;
// ShowCmd values of the stored placement.
constexpr int kShowNormal = 1;
constexpr int kShowMaximized = 3;
// The settings holding the display mode of level fields 1 to 4.
const char* const kFieldModeSetting[4] = {"Oben", "Mitte", "UntenL", "UntenR"};
// The information note's results that open the audio configuration and
// that ask to change its field's mode.
constexpr int64_t kInfoAudioSetup = 1;
constexpr int64_t kInfoChangeDisplay = 3;
constexpr int64_t kInfoCorrections = 5;
}  // namespace

TSVProMaster::TSVProMaster(std::unique_ptr<ProgramSettings> settings, const AppPaths& paths,
                           const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), sink_(this) {
    core_ = std::make_unique<MasterCore>(std::move(settings), paths, arguments, sink_,
                                         static_cast<MasterUi&>(*this));
    setFont(DisplayFont(9));
    setWindowIcon(TrayNotifier::appIcon());
    setMinimumSize(480, 320);
    tray_ = new TrayNotifier(this);
    connect(tray_, &TrayNotifier::activated, this, [this] {
        showMaximized();
        bringToFront();
    });
    graphTimer_.setInterval(kGraphTimerMs);
    connect(&graphTimer_, &QTimer::timeout, this, [this] { onGraphTick(); });

    MeasurementSession& session = core_->session();
    session.setUi(static_cast<SessionUi*>(this));
    for (auto& [code, fn] : SessionRoutes(session))
        handlers_[code] = std::move(fn);
    const std::pair<NotifyCode, std::function<void(int64_t)>> own[] = {
        {NotifyCode::RedrawGraph, [this](int64_t) { redrawGraph(); }},
        {NotifyCode::LiveValues,
         [this](int64_t a) {
             core_->session().OnLiveValues(a);
             refreshLevelValues();
             update();
         }},
        {NotifyCode::LimitPopup, [this](int64_t) { limitPopup(); }},
        {NotifyCode::MicMode,
         [this](int64_t m) { core_->applyMicMode(m == kMicModeTwo ? kMicModeTwo : 1); }},
        {NotifyCode::Readiness, [this](int64_t) { updateReadiness(); }},
        {NotifyCode::ReadinessAudio, [this](int64_t) { updateReadiness(); }},
        {NotifyCode::AudioNotResponding, [this](int64_t) { core_->onAudioNotResponding(); }},
        {NotifyCode::SampleRateWarning,
         [this](int64_t rate) { core_->onRateWarning(static_cast<int>(rate)); }},
        {NotifyCode::ResetASIODriver, [this](int64_t why) { core_->onResetAsioDriver(why); }},
        {NotifyCode::MeterRepaint,
         [this](int64_t) {
             refreshDisplay_ = true;
             refreshLevelMeter();
         }},
        {NotifyCode::InfoClosed, [this](int64_t r) { onInfoClosed(r); }},
        {NotifyCode::DisplaySelected, [this](int64_t r) { onDisplaySelected(r); }},
        {NotifyCode::Language, [this](int64_t lang) { SetLanguage(static_cast<int>(lang)); }},
        {NotifyCode::OpenFile,
         [this](int64_t) { openMeasurementFile(core_->commandLine().fileToOpen); }},
        {NotifyCode::LoadPreset,
         [this](int64_t) { loadPresetFile(core_->commandLine().presetToLoad); }},
    };
    for (const auto& [code, fn] : own)
        handlers_[code] = fn;
    handlers_[NotifyCode::SecondTick] = [this](int64_t) { onSecondTick(); };
    handlers_[kNotifyServerLines] = [this](int64_t) { refreshServerInfo(); };
    core_->webCommands().setHandler([this](const WebRemoteCommand& c) { onWebRemote(c); });
    handlers_[NotifyCode::KorrEditorClosed] = [this](int64_t a) { onKorrEditorClosed(a); };
    handlers_[NotifyCode::EndMeasurementDone] = [this](int64_t) { onEndDone(); };
    handlers_[NotifyCode::CheckAfterMeasurement] = [this](int64_t) { onCheckAfter(); };
    handlers_[NotifyCode::EditHints] = [this](int64_t where) { openHints(where); };
    handlers_[NotifyCode::HintsOk] = [this](int64_t) { onHintsClosed(true); };
    handlers_[NotifyCode::HintsCancel] = [this](int64_t) { onHintsClosed(false); };
    buildMenus();
    display_ = new TLevelDisplay(this);
    setCentralWidget(display_);
    graph_ = new TGraphView;
    display_->setGraphWidget(graph_);
    connect(graph_, &TGraphView::redrawRequested, this,
            [this] { sink_.post(NotifyCode::RedrawGraph, 0); });
    connect(graph_, &TGraphView::optionsChanged, this, [this] { storeGraphOptions(); });
    connect(display_, &TLevelDisplay::fieldClicked, this, [this](int field, QPoint at) {
        if (!core_->settings().getBool(QStringLiteral("ShowInfo"))) return;
        infoField_ = field + 1;
        OpenInfoWindow(display_->fieldInfoRequest(field, at), this, &sink_, &core_->gate());
    });
    // The address part of the clock line opens the communication page with
    // its top-left corner there (idle only).
    connect(display_, &TLevelDisplay::addressClicked, this, [this](QPoint topLeft) {
        if (!core_->GetMessungLaeuft())
            openOptions(static_cast<int>(OptionPage::Ip), std::max(1, topLeft.x()),
                        std::max(1, topLeft.y()));
    });
    connect(display_, &TLevelDisplay::limitsClicked, this,
            [this](bool upper) { onLimitsClicked(upper); });
    rememberTime();
    auto* watch = new TimeChangeWatch(this);
    connect(watch, &TimeChangeWatch::timeChanged, this, [this] { onTimeChange(); });
    connect(display_, &TLevelDisplay::clockClicked, this, [this](bool right, QPoint at) {
        if (right) clockMenu(at);
    });
    auto* german = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), this);
    connect(german, &QShortcut::activated, this,
            [this] { sink_.post(NotifyCode::Language, kLangGerman); });
    auto* english = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this);
    connect(english, &QShortcut::activated, this,
            [this] { sink_.post(NotifyCode::Language, kLangEnglish); });
}

TSVProMaster::~TSVProMaster() {
    shutDown();
}

void TSVProMaster::setPreviousSettings(std::unique_ptr<QSettings> previous) {
    core_->setPreviousSettings(std::move(previous));
}

bool TSVProMaster::startUp() {
    statusText_ = GetText(textid::menu::kSettings);
    const bool started = core_->start();
    startUpDone_ = true;
    configureLevelDisplay();
    if (started && !closeRequested_) startWebServer();
    qCInfo(lcShell).noquote() << "start-up complete" << (started ? "" : "(ended early)")
                              << (closeRequested_ ? "(close requested)" : "");
    return started;
}

void TSVProMaster::requestClose() {
    if (closeRequested_ || leaving_) return;
    qCInfo(lcShell) << "close requested";
    closeRequested_ = true;
    windowsEnde_ = true;
    core_->setClosing();
    // Every question now takes its safe answer; the open ones return with it.
    SetMessageWindowsClosing(true);
    closeInfoWindow();
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    // Before and during start-up the request waits for startUp() to return:
    // its caller closes the window (the event loop has not run yet).
    if (startUpDone_) QTimer::singleShot(0, this, [this] { finishRequestedClose(); });
}

void TSVProMaster::finishRequestedClose() {
    // A closed window's caller is still on the stack until its exec returns:
    // closing now would free what that caller goes on to use.
    if (OpenMessageWindows() > 0 || dialogDepth_ > 0 || QApplication::activeModalWidget()) {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
        QTimer::singleShot(0, this, [this] { finishRequestedClose(); });
        return;
    }
    close();
    QCoreApplication::quit();
}

void TSVProMaster::shutDown() {
    if (leaving_) return;
    leaving_ = true;
    qCInfo(lcShell) << "closing";
    // The core joins every thread before it frees what they use; afterwards
    // nothing can post any more, and queued notifications are dropped.
    core_->close();
    sink_.setReceiver(nullptr);
    QCoreApplication::removePostedEvents(this, NotifyEvent::type());
}

bool TSVProMaster::event(QEvent* e) {
    if (e->type() == NotifyEvent::type()) {
        const auto* n = static_cast<NotifyEvent*>(e);
        handleNotify(n->code(), n->arg());
        return true;
    }
    return QMainWindow::event(e);
}

void TSVProMaster::handleNotify(int code, int64_t arg) {
    ++handled_;
    if (leaving_) return;
    const auto it = handlers_.find(notifyCode(code));
    if (it == handlers_.end()) return;
    // A failing handler must not take the window down with it; it is counted and logged.
    try {
        it->second(arg);
    } catch (const std::exception& e) {
        ++failedHandlers_;
        qCWarning(lcShell) << "handler of notification" << code << "failed:" << e.what();
    } catch (...) {
        ++failedHandlers_;
        qCWarning(lcShell) << "handler of notification" << code << "failed";
    }
}

void TSVProMaster::onGraphTick() {
    if (const uint64_t dropped = sink_.droppedCount(); dropped != droppedLogged_) {
        qCWarning(lcShell) << dropped - droppedLogged_ << "notifications were lost (out of memory)";
        droppedLogged_ = dropped;
    }
    if (++graphTicks_ % 6 == 0 && !core_->GetMessungLaeuft()) {
        sink_.post(NotifyCode::RedrawGraph, 0);
    }
    refreshDisplay_ = false;
    if (core_->webServerActive()) publishWebState();
}

void TSVProMaster::onInfoClosed(int64_t result) {
    // Results 1, 5 and 6 open the audio configuration, the correction
    // procedure and the calibration (which comes with its own part).
    // 0 asks nothing more. Only a level field's note offers result 3.
    if (result == kInfoAudioSetup) openAudioSetup();
    if (result == kInfoChangeDisplay) openSelectDisplay(infoField_);
    if (result == kInfoCorrections) runCorrection();
}

void TSVProMaster::openSelectDisplay(int field) {
    if (!display_ || field < 1 || field > 4) return;
    if (!selectDisplay_) selectDisplay_ = new TSelectDisplay(this);
    const LevelDisplayConfig& c = display_->config();
    selectDisplay_->setFilters(c.leqFilter, c.peakFilter);
    selectDisplay_->SetMeHa(&sink_);
    selectDisplay_->SetCurrentId(
        core_->settings().getInt(QLatin1String(kFieldModeSetting[field - 1])), field);
    selectDisplay_->show();
    selectDisplay_->raise();
    selectDisplay_->activateWindow();
}

void TSVProMaster::onDisplaySelected(int64_t result) {
    // The window is freed whatever the answer; a later request makes a new one.
    if (selectDisplay_) {
        selectDisplay_->hide();
        selectDisplay_->deleteLater();
        selectDisplay_ = nullptr;
    }
    const std::optional<SelectDisplayChoice> choice = DecodeSelectDisplayResult(result);
    if (!choice) return;  // cancelled
    core_->settings().set(QLatin1String(kFieldModeSetting[choice->field - 1]), choice->mode);
    configureLevelDisplay();
}

void TSVProMaster::SpecialEvent(const QString& eventText, bool showIcon, bool showNoRun) {
    core_->addEventLine(eventText);
    if (!core_->GetMessungLaeuft() && showNoRun) {
        ShowMessageWindow(eventText, textid::alarm::kSpecialEvents, textid::kNone,
                          textid::button::kOkay, this);
    }
    if (showIcon) {
        const QString when =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        tray_->announce(GetText(textid::program::kCaption) + QStringLiteral(": ") + eventText,
                        eventText + QLatin1Char('\n') + when);
    }
}

void TSVProMaster::SetLanguage(int langId) {
    if (langId != kLangGerman && langId != kLangEnglish) return;
    SetCurrentLanguage(langId);
    core_->settings().set(QStringLiteral("Lang"), langId);
    setCaption();
    statusText_ = GetText(textid::menu::kSettings);
    showCorrections();
    captionMenus();
    if (selectDisplay_) selectDisplay_->retranslate();
    configureLevelDisplay();
    update();
}

void TSVProMaster::SetDisplayLayout(int layout) {
    core_->settings().set(QStringLiteral("DisplayLayout"), layout);
    applyLayout(layout);
}

bool TSVProMaster::ResetAllSettings() {
    const QString text = GetText(textid::program::kResetAllWarning) + QStringLiteral("\n\n") +
                         GetText(textid::program::kClickYesToProceed);
    if (ShowMessageWindow(text, textid::menu::kResetAll, textid::button::kReset,
                          textid::button::kCancel, this) != msgresult::kLeft)
        return false;
    core_->settings().resetAll();
    if (TIpHandling* ips = core_->ipHandling()) ips->SetUseState(0);
    core_->applyMicMode(1);
    if (TDaten* record = core_->settingsRecord()) record->InitValues();
    core_->korrLocation().Clear();
    // The record's initial limits are not the preset's: the preset in force
    // gives them back before anything shows or measures against them.
    core_->session().ApplySettings();
    configureLevelDisplay();
    showCorrections();
    update();
    return true;
}

void TSVProMaster::bringToFront() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void TSVProMaster::openMeasurementFile(const QString& fileName) {
    if (fileName.isEmpty() || leaving_ || closeRequested_) return;
    qCInfo(lcShell) << "open requested:" << fileName;
    bringToFront();
    const QString name = QDir::toNativeSeparators(fileName);
    if (core_->GetMessungLaeuft()) {
        ShowMessageWindow(GetText(textid::program::kStillMeasuring) + QLatin1Char('\n') +
                              GetText(textid::program::kStopMeasurementFirst),
                          textid::program::kStillMeasuringTitle, textid::kNone,
                          textid::button::kOkay, this);
    } else if (!QFileInfo::exists(fileName)) {
        ShowMessageWindow(GetText(textid::files::kNotFound) + QLatin1Char('\n') + name,
                          textid::menu::kShowReport, textid::kNone, textid::button::kGotIt, this);
    } else {
        showReportFile(fileName);
    }
}

TProtokoll* TSVProMaster::reportWindow() const {
    return report_;
}

TProtokoll* TSVProMaster::ensureReportWindow() {
    if (!report_) {
        report_ = new TProtokoll(this);
        report_->setGraphLook(graph_->grafik());
        // Where the operator last left it; unset, it keeps its own place.
        const ProgramSettings& s = core_->settings();
        if (s.isSet(QStringLiteral("protPosX")) && s.isSet(QStringLiteral("protPosY")))
            report_->move(s.getInt(QStringLiteral("protPosX")),
                          s.getInt(QStringLiteral("protPosY")));
        connect(report_, &TProtokoll::closed, this, [this] { rememberReportPosition(); });
    }
    return report_;
}

void TSVProMaster::rememberReportPosition() {
    if (!report_) return;
    core_->settings().set(QStringLiteral("protPosX"), report_->x());
    core_->settings().set(QStringLiteral("protPosY"), report_->y());
}

void TSVProMaster::showReportFile(const QString& fileName) {
    TProtokoll* w = ensureReportWindow();
    w->show();
    w->raise();
    w->activateWindow();
    const bool loaded = w->LoadProt(fileName);
    qCInfo(lcShell) << (loaded ? "report shown:" : "report not loaded:") << fileName;
}

// "Show Report": while measuring a copy of the running measurement, else the
// last measurement's file, or one the operator chooses.
void TSVProMaster::showReport() {
    if (core_->GetMessungLaeuft()) {
        TProtokoll* w = ensureReportWindow();
        if (TDaten* rec = core_->measurementRecord()) w->LoadProt(*rec);
        w->show();
        w->raise();
        return;
    }
    if (const QString last = lastReportFile(); !last.isEmpty()) {
        showReportFile(last);
        return;
    }
    TProtokoll* w = ensureReportWindow();
    w->show();
    w->raise();
    w->DoFileSelect();
}

QString TSVProMaster::lastReportFile() const {
    const QString last = core_->settings().get(QStringLiteral("LastProt")).toString();
    return !last.isEmpty() && QFileInfo(last).isFile() ? last : QString();
}

void TSVProMaster::printReport(bool lastMeasurement) {
    if (core_->GetMessungLaeuft() || leaving_ || closeRequested_) return;
    const QString last = lastMeasurement ? lastReportFile() : QString();
    TProtokoll* w = ensureReportWindow();
    w->show();
    w->raise();
    const bool loaded = last.isEmpty() ? w->DoFileSelect() == 1 : w->LoadProt(last);
    if (loaded) w->DoProt();
}

// The last report's item names its file, and is offered only while that file
// exists and nothing is measured.
void TSVProMaster::updateReportItems() {
    QAction* a = action(Command::PrintLastReport);
    if (!a) return;
    const QString last = lastReportFile();
    a->setEnabled(!last.isEmpty() && !core_->GetMessungLaeuft());
    const QString hint =
        last.isEmpty() ? GetText(textid::menu::kNoFileAssigned) : QDir::toNativeSeparators(last);
    a->setStatusTip(hint);
    a->setToolTip(hint);
}

bool TSVProMaster::closeQuery() {
    closeInfoWindow();
    if (windowsEnde_) return true;
    if (core_->GetMessungLaeuft()) {
        ShowMessageWindow(GetText(textid::program::kStillMeasuring) + QLatin1Char('\n') +
                              GetText(textid::program::kStopMeasurementFirst),
                          textid::program::kStillMeasuringTitle, textid::kNone,
                          textid::button::kOkay, this);
        return false;
    }
    return ShowMessageWindow(textid::program::kExitWhileMeasuring, textid::program::kCaption,
                             textid::button::kContinueProgram, textid::button::kExit,
                             this) == msgresult::kRight;
}

void TSVProMaster::closeEvent(QCloseEvent* e) {
    if (leaving_) {
        e->accept();
        return;
    }
    if (!closeQuery()) {
        e->ignore();
        return;
    }
    shutDown();
    e->accept();
}

void TSVProMaster::paintEvent(QPaintEvent*) {
    // The level display areas come with the live display; until then the
    // window shows its background and the status line.
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int layout = CurrentLayout();
    p.fillRect(rect(), RoleColor(layout, ColorRole::WindowBackground));
    const int lineH = 26;
    const QRect line(0, height() - lineH, width(), lineH);
    p.fillRect(line, RoleColor(layout, ColorRole::DialogBackground));
    p.setPen(RoleColor(layout, ColorRole::Text));
    p.setFont(DisplayFont(9));
    const int m = 12;
    paintMeasurement(p, QRect(m, menuBar()->height() + m, width() - 2 * m,
                              height() - lineH - menuBar()->height() - 2 * m));
    // The input is named wherever levels could be read from it: the demo
    // signal must never pass for a measurement.
    QString left = core_->GetMessungLaeuft() ? core_->session().statusLine() : statusText_;
    if (core_->demoInputRunning())
        left += QString::fromUtf8(kListSeparator) + GetText(kDemoDeviceTextId);
    p.drawText(line.adjusted(m, 0, -m, 0), Qt::AlignLeft | Qt::AlignVCenter, left);
    p.drawText(line.adjusted(m, 0, -m, 0), Qt::AlignRight | Qt::AlignVCenter,
               p.fontMetrics().elidedText(correctionsText_, Qt::ElideLeft, width() / 2));
}

// --- menus and commands

void TSVProMaster::buildMenus() {
    for (const MenuEntry& e : MainMenu()) {
        if (!e.built) continue;
        const Command c = e.command;
        if (e.itemTextId == textid::kNone && !e.fixedItem) {
            // A command of the menu bar itself.
            QAction* a = menuBar()->addAction(QString());
            a->setObjectName(QString::fromLatin1(e.name));
            connect(a, &QAction::triggered, this, [this, c] { runCommand(c); });
            actions_[static_cast<int>(c)] = a;
            continue;
        }
        const int menuKey = e.menuTextId ? e.menuTextId : -1;
        auto it = std::find_if(menus_.begin(), menus_.end(),
                               [menuKey](const auto& m) { return m.first == menuKey; });
        if (it == menus_.end()) {
            QMenu* m = menuBar()->addMenu(QString());
            menus_.emplace_back(menuKey, m);
            it = std::prev(menus_.end());
        }
        QAction* a = it->second->addAction(QString());
        a->setObjectName(QString::fromLatin1(e.name));
        connect(a, &QAction::triggered, this, [this, c] { runCommand(c); });
        actions_[static_cast<int>(c)] = a;
    }
    for (const auto& [id, menu] : menus_) {
        if (id == textid::menu::kMeasure)
            connect(menu, &QMenu::aboutToShow, this, [this] { explainNotReady(); });
        if (id == textid::menu::kSettings)
            connect(menu, &QMenu::aboutToShow, this,
                    [this] { sink_.post(NotifyCode::Readiness, 0); });
        if (id == textid::menu::kDataAndHints)
            connect(menu, &QMenu::aboutToShow, this, [this] { updateKorrTextItems(); });
        if (id == textid::menu::kReport)
            connect(menu, &QMenu::aboutToShow, this, [this] { updateReportItems(); });
    }
    captionMenus();
    updateMenus();
}

void TSVProMaster::captionMenus() {
    for (const auto& [id, menu] : menus_)
        menu->setTitle(id > 0 ? GetText(id) : QStringLiteral("Layout"));
    for (const MenuEntry& e : MainMenu()) {
        if (QAction* a = action(e.command))
            a->setText(e.itemTextId  ? GetText(e.itemTextId)
                       : e.fixedItem ? QString::fromLatin1(e.fixedItem)
                                     : GetText(e.menuTextId));
    }
    // The preset start names its preset.
    if (QAction* a = action(Command::StartMeasurement)) {
        const TSVPresetHandler* p = core_->presets();
        const QString name =
            p ? p->GetPresetText(TSVPresetHandler::kCurrentId, CurrentLanguage()) : QString();
        if (!name.isEmpty())
            a->setText(GetText(textid::menu::kStartMeasurement) + QStringLiteral(" (") + name +
                       ')');
    }
    // The free start is the start with the operator's own limits.
    if (QAction* a = action(Command::FreeStart))
        a->setText(GetText(textid::menu::kStartMeasurement) + QStringLiteral(" (") +
                   GetText(textid::measurement::kUserDefinedSetting) + ')');
    updateKorrTextItems();
}

QAction* TSVProMaster::action(Command c) const {
    const auto it = actions_.find(static_cast<int>(c));
    return it == actions_.end() ? nullptr : it->second;
}

void TSVProMaster::updateMenus() {
    const bool measuring = core_->GetMessungLaeuft();
    for (const MenuEntry& e : MainMenu()) {
        if (QAction* a = action(e.command)) a->setVisible(EntryVisible(e, measuring));
    }
    // "Reset peak" exists only while the meter holds its peaks until reset.
    if (QAction* a = action(Command::ResetVuPeak))
        a->setVisible(core_->settings().getFloat(QStringLiteral("RLZ")) == 0.0);
    updateKorrTextItems();
}

void TSVProMaster::updateKorrTextItems() {
    const TDaten* rec = core_->settingsRecord();
    const bool idle = !core_->GetMessungLaeuft();
    const std::vector<KorrTextItem> items = rec ? KorrTextItems(*rec) : std::vector<KorrTextItem>{};
    const Command itemCommands[] = {Command::ImmissionText1, Command::ImmissionText2,
                                    Command::ImmissionText3};
    for (size_t i = 0; i < std::size(itemCommands); ++i) {
        QAction* a = action(itemCommands[i]);
        if (!a) continue;
        if (i < items.size()) a->setText(items[i].caption);
        a->setVisible(idle && i < items.size());
    }
    if (QAction* a = action(Command::MeasurementLocation))
        a->setVisible(idle && rec && MeasurementPositionItemShown(*rec));
}

void TSVProMaster::updateReadiness() {
    const Readiness r = core_->session().UpdateReadiness();
    QString hint = GetText(r.hintTextId);
    if (r.hintTextId == textid::readiness::kCorrectionsDetermined && core_->settingsRecord())
        hint += QStringLiteral(" ") + QLocale().toString(QDateTime::currentDateTime());
    if (QAction* a = action(Command::StartMeasurement)) {
        a->setEnabled(r.startEnabled);
        a->setToolTip(hint);
    }
    if (QAction* a = action(Command::FreeStart)) {
        a->setEnabled(true);
        a->setToolTip(hint);
    }
    captionMenus();
}

void TSVProMaster::explainNotReady() {
    updateReadiness();
    const int id = core_->session().StatusID();
    if (core_->GetMessungLaeuft() || id == readiness::kReady || id == readiness::kReadyTwoMicsNoRef)
        return;
    static const std::pair<int, std::pair<int, int>> kReasons[] = {
        {readiness::kNeedsCalibration,
         {textid::readiness::kNoCalibrationTitle, textid::readiness::kNoCalibrationHint}},
        {readiness::kNoCorrections,
         {textid::readiness::kNoCorrectionsTitle, textid::readiness::kNoCorrectionsHint}},
        {readiness::kNoCorrectionsOf2,
         {textid::readiness::kNoCorrectionsTitle, textid::readiness::kNoCorrectionsHint}},
        {readiness::kNoAudio, {textid::readiness::kNoAudioTitle, textid::readiness::kNoAudioHint}}};
    for (const auto& [status, texts] : kReasons) {
        if (status != id) continue;
        InfoWindowRequest r;
        r.title = GetText(texts.first);
        r.text = GetText(texts.second) + QStringLiteral("\n\n") +
                 GetText(core_->session().readiness().hintTextId);
        r.rightText = GetText(textid::button::kClose);
        r.rightCode = 0;
        r.timeOutMs = kWelcomeTimeOutMs;
        r.timeOutCode = 0;
        OpenInfoWindow(r, this, &sink_, &core_->gate());
    }
}

void TSVProMaster::showCurrentSettings() {
    const TSVPreset& p = core_->session().currentPreset();
    InfoWindowRequest r;
    r.title = GetText(textid::measurement::kCurrentSettings);
    QString text = GetText(textid::measurement::kSelectedConfiguration) + QStringLiteral(": ") +
                   (CurrentLanguage() == kLangGerman ? p.InfoD : p.InfoE);
    for (int i = 0; i < 3; ++i) {
        if (IsReported(p.messungen[i].Status))
            text += QLatin1Char('\n') + TSVPresetHandler::GetInfo(p, i);
    }
    r.text = text;
    r.rightText = GetText(textid::button::kClose);
    r.rightCode = 0;
    r.timeOutMs = kWelcomeTimeOutMs;
    r.timeOutCode = 0;
    OpenInfoWindow(r, this, &sink_, &core_->gate());
}

void TSVProMaster::runCommand(Command c) {
    MeasurementSession& session = core_->session();
    const std::pair<Command, std::function<void()>> table[] = {
        {Command::Exit, [this] { close(); }},
        {Command::LanguageGerman, [this] { sink_.post(NotifyCode::Language, kLangGerman); }},
        {Command::LanguageEnglish, [this] { sink_.post(NotifyCode::Language, kLangEnglish); }},
        {Command::ResetAll, [this] { ResetAllSettings(); }},
        {Command::StartMeasurement, [this] { startMeasurement(); }},
        {Command::FreeStart, [this] { startMeasurement(); }},
        {Command::SelectLimits, [this] { openMeasurementOptions(); }},
        {Command::Options, [this] { openOptions(lastOptionID_, 0, 0); }},
        {Command::Configuration, [this] { openBasicSettings(); }},
        {Command::AudioSetup, [this] { openAudioSetup(); }},
        {Command::ResetVuPeak,
         [this] {
             if (TVuThread* vu = core_->vuThread()) vu->resetPeakLatch();
         }},
        {Command::EndMeasurement,
         [this, &session] {
             // A stopped measurement waits in its window: that window comes back.
             if (session.EndPending() && endWindow_) {
                 endWindow_->show();
                 endWindow_->raise();
                 endWindow_->activateWindow();
             } else {
                 session.StopMessung(StopMode::User);
             }
         }},
        {Command::EditDescription, [this] { openReportData(); }},
        {Command::ShowReport, [this] { showReport(); }},
        {Command::PrintLastReport, [this] { printReport(true); }},
        {Command::PrintReportFromFile, [this] { printReport(false); }},
        {Command::EditHints, [this] { openHints(0); }},
        {Command::CurrentSettings, [this] { showCurrentSettings(); }},
        {Command::Calibrate, [this] { runCalibration(KalPos::Calibration); }},
        {Command::Verification, [this] { runCalibration(KalPos::CheckBefore); }},
        {Command::CalibrationTable, [this] { showCalTable(); }},
        {Command::GetCorrection, [this] { runCorrection(); }},
        {Command::RestoreReport, [this] { restoreFromMenu(); }},
        {Command::About, [this] { showWelcome(GetVersionString()); }},
        {Command::LayoutSunny, [this] { SetDisplayLayout(0); }},
        {Command::LayoutDark, [this] { SetDisplayLayout(1); }},
        {Command::ImmissionText1, [this] { openImmissionEditor(0); }},
        {Command::ImmissionText2, [this] { openImmissionEditor(1); }},
        {Command::ImmissionText3, [this] { openImmissionEditor(2); }},
        {Command::MeasurementLocation,
         [this] { openKorrEditor(KorrTextMode::MeasurementPosition); }},
    };
    for (const auto& [command, fn] : table) {
        if (command == c) fn();
    }
    update();
}

void TSVProMaster::startMeasurement() {
    switch (core_->session().StartMessung(false)) {
        case StartRefusal::CalibrateFirst:
            runCalibration(KalPos::Calibration);
            break;
        // No kind of correction chosen: the corrections are determined first.
        case StartRefusal::NoCorrectionType:
            runCorrection();
            break;
        case StartRefusal::ReportDataFirst:
            openReportData();
            break;
        case StartRefusal::OptionsFirst:
            openMeasurementOptions();
            break;
        default:
            break;
    }
}

void TSVProMaster::openMeasurementOptions() {
    TSVPresetHandler* presets = core_->presets();
    if (!presets || core_->GetMessungLaeuft() || core_->session().EndPending()) return;
    OptionenMessungModel model(*presets);
    model.Open(core_->settings().getInt(QStringLiteral("LastPresetId")));
    model.InitUserPreset(presets->GetPreset(TSVPresetHandler::kUserId));
    TOptionenMessung dialog(model, this);
    ++dialogDepth_;
    const bool ok = dialog.exec() == QDialog::Accepted;
    --dialogDepth_;
    const SaveResult saved = core_->takeMeasurementOptions(ok, model.GetPresetId());
    if (!saved.ok)
        showMessage(core_->paths().defaultDatenDatei + QStringLiteral(":\r\n") + saved.error,
                    textid::files::kCouldNotSave);
    configureLevelDisplay();
    updateReadiness();
    update();
}

void TSVProMaster::loadPresetFile(const QString& fileName) {
    TSVPresetHandler* presets = core_->presets();
    if (!presets || leaving_ || closeRequested_) return;
    if (core_->GetMessungLaeuft() || !presets->LoadUserPreset(fileName)) {
        qCWarning(lcShell) << "preset file not loaded:" << fileName;
        ShowMessageWindow(QDir::toNativeSeparators(fileName), textid::options::kLoadTitle,
                          textid::kNone, textid::button::kGotIt, this);
        return;
    }
    // The file's preset becomes the user-defined one and measures from the
    // next start on; the operator sees what is now in force.
    const SaveResult saved = core_->takeMeasurementOptions(true, TSVPresetHandler::kUserId);
    if (!saved.ok)
        showMessage(core_->paths().defaultDatenDatei + QStringLiteral(":\r\n") + saved.error,
                    textid::files::kCouldNotSave);
    qCInfo(lcShell) << "preset file loaded:" << fileName;
    configureLevelDisplay();
    captionMenus();
    showCurrentSettings();
}

void TSVProMaster::onLimitsClicked(bool upperQuarter) {
    if (!core_->GetMessungLaeuft()) {
        if (upperQuarter) {
            openReportData();
        } else {
            openMeasurementOptions();
        }
    } else if (!upperQuarter) {
        showReport();
    }
}

void TSVProMaster::openOptions(int page, int x, int y) {
    TDaten* rec = core_->settingsRecord();
    TIpHandling* ips = core_->ipHandling();
    if (!rec || !ips || leaving_ || closeRequested_ || core_->GetMessungLaeuft()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SvpOptionenModel model;
    model.Fill(core_->settings(), *rec, *ips);
    model.Select_Window(page);
    // Cancel puts the Art-Net settings back as they were at opening.
    TDMXData& dmx = core_->dmxData();
    dmx.BackItUp(0);
    model.FillDmx(dmx);
    TsvpOptionen dialog(model, this);
    dialog.setDmxData(&dmx);
    const QRect client(mapToGlobal(QPoint(0, 0)), size());
    const QPoint corner = x == 0 ? client.topLeft() : QPoint(std::abs(x), std::abs(y));
    const QScreen* screen = QGuiApplication::screenAt(corner);
    if (!screen) screen = this->screen();
    const QRect a = screen->availableGeometry();
    dialog.move(
        PlaceOptionsDialog(dialog.width(), dialog.height(),
                           {client.left(), client.top(), client.right() + 1, client.bottom() + 1},
                           x, y, {a.left(), a.top(), a.right() + 1, a.bottom() + 1}));
    QApplication::restoreOverrideCursor();
    ++dialogDepth_;
    const bool ok = dialog.exec() == QDialog::Accepted;
    --dialogDepth_;
    if (!ok) dmx.RestoreBackUp(0);
    if (ok && !leaving_) {
        // The web server listens anew when its port or addresses changed.
        ProgramSettings& settings = core_->settings();
        const int oldPort = settings.getInt(QStringLiteral("IpPort"));
        const QString oldAddresses = settings.getString(QStringLiteral("UseIpList"));
        const SaveResult saved = core_->takeOptions(model);
        if (settings.getInt(QStringLiteral("IpPort")) != oldPort ||
            settings.getString(QStringLiteral("UseIpList")) != oldAddresses)
            startWebServer();
        lastOptionID_ = dialog.GetSelectedWindowID();
        if (!saved.ok)
            showMessage(core_->paths().defaultDatenDatei + QStringLiteral(":\r\n") + saved.error,
                        textid::files::kCouldNotSave);
    }
    if (leaving_) return;
    // The display copy follows the settings record; the fields repaint.
    if (TDaten* shown = core_->anzeigeDaten()) rec->CopyTo(*shown);
    configureLevelDisplay();
    updateMenus();
    update();
}

void TSVProMaster::openAudioSetup() {
    // The input changes only while idle: a running measurement is never touched.
    // One at a time: a second request (a device that stops answering while
    // it is open) finds it open.
    const MeasurementSession& session = core_->session();
    if (leaving_ || closeRequested_ || audioSetupOpen_ || core_->GetMessungLaeuft() ||
        session.EndPending() || session.calibrating())
        return;
    ProgramSettings& settings = core_->settings();
    SystemAudioDevices devices(core_->audioSession());
    IOSelectModel model(devices);
    // Listing asks every driver (a JACK server, the sound server, each ALSA device).
    QApplication::setOverrideCursor(Qt::WaitCursor);
    model.Prepare(AudioChoice::Read(settings));
    QApplication::restoreOverrideCursor();
    TIOSelect dialog(model, this);
    ++dialogDepth_;
    audioSetupOpen_ = true;
    const bool ok = dialog.exec() == QDialog::Accepted;
    audioSetupOpen_ = false;
    --dialogDepth_;
    if (!ok || leaving_ || closeRequested_ || core_->GetMessungLaeuft()) return;
    QString notice;
    if (!model.Store(settings, &notice))
        qCWarning(lcShell) << "the audio choice could not be written to"
                           << settings.storeLocation();
    qCInfo(lcShell) << "audio configuration confirmed: mode"
                    << settings.getInt(QStringLiteral("IOMode"));
    if (!notice.isEmpty()) showMessage(notice, textid::iosel::kTitle);
    core_->restartAudio();
    configureLevelDisplay();
    updateReadiness();
    update();
}

void TSVProMaster::afterAudioLost(NotRespondingAnswer answer) {
    if (answer == NotRespondingAnswer::AudioSetup) openAudioSetup();
    // The close runs once the handler that asked has returned.
    if (answer == NotRespondingAnswer::ExitProgram)
        QTimer::singleShot(0, this, [this] { close(); });
}

void TSVProMaster::openBasicSettings() {
    if (leaving_ || closeRequested_) return;
    ProgramSettings& s = core_->settings();
    GrundeinstellungModel model;
    model.Fill(s);
    TGrundeinstellung dialog(model, this);
    ++dialogDepth_;
    const bool ok = dialog.exec() == QDialog::Accepted;
    --dialogDepth_;
    if (!ok || leaving_) return;
    if (model.GetVuAssign() != s.getInt(QStringLiteral("vuAssign"))) {
        s.set(QStringLiteral("vuAssign"), model.GetVuAssign());
        configureLevelDisplay();
        sink_.post(NotifyCode::MeterRepaint, 5);
    }
    const int mics = s.getBool(QStringLiteral("useTwoMics")) ? 2 : 1;
    if (model.GetMikroanzahl() != mics) {
        // Before the basic settings were confirmed once nothing is asked.
        bool apply = true;
        if (core_->basicSettingsConfirmed()) {
            const int question = model.GetMikroanzahl() == 2 ? textid::basicsettings::kToTwoMics
                                                             : textid::basicsettings::kToOneMic;
            apply =
                ShowMessageWindow(question, textid::basicsettings::kMicsTitle, textid::button::kUse,
                                  textid::button::kCancel, this) == msgresult::kLeft;
        }
        if (apply) {
            core_->changeMicCount(model.GetMikroanzahl());
            showCorrections();
        }
    }
    core_->takeBasicSettings(model);
    configureLevelDisplay();
    update();
}

void TSVProMaster::runCalibration(KalPos pos) {
    TWertCreate* wert = core_->wertCreate();
    TDaten* rec = core_->settingsRecord();
    if (!wert || !rec || core_->GetMessungLaeuft() || core_->session().calibrating()) return;
    // The check after a measurement belongs to a stopped measurement waiting
    // in its end window, and nothing else may run while one waits.
    if (core_->session().EndPending() != (pos == KalPos::CheckAfter)) return;
    const CalSetup setup = core_->beginCalibration(pos);
    WertLevelSource source(*wert);
    KalibrierungModel model(source, &core_->calLog(),
                            [this] { return core_->clock().ProgramClock(); });
    double highest = 0;
    for (const TPresetMessung& m : core_->session().currentPreset().messungen)
        highest = std::max(highest, m.Rot);
    model.setHighestLimit(highest);
    const QString point = QLocale().decimalPoint();
    if (!point.isEmpty()) model.setDecimalSeparator(point.front());
    model.SetMode(setup);
    model.SetCalibratorText(pos == KalPos::Calibration ? rec->GetCalText()
                                                       : rec->GetOffDeviceText());
    model.EnableCalibratorEdit(pos != KalPos::CheckAfter);
    model.EnableModeSelect(pos == KalPos::Calibration);
    model.setIpAvailable(core_->webServerActive());
    model.setNotify([this](int wParam, int lParam) {
        if (wParam == calnotify::kStepCode) kalStatus_ = lParam;
    });

    TKalibrierung dialog(model, this);
    kalDialog_ = &dialog;
    ++dialogDepth_;
    const bool ok = dialog.exec() == QDialog::Accepted;
    --dialogDepth_;
    kalDialog_ = nullptr;
    const MasterCore::CalibrationSaved saved = core_->endCalibration(model, pos, ok);
    if (saved.stored.stored) {
        QString failures;
        if (!saved.record.ok)
            failures += core_->paths().defaultDatenDatei + QStringLiteral(":\r\n") +
                        saved.record.error + QStringLiteral("\r\n");
        if (!saved.log.ok)
            failures += core_->calLogFile() + QStringLiteral(":\r\n") + saved.log.error;
        if (!failures.isEmpty()) showMessage(failures, textid::files::kCouldNotSave);
        const RemarkEditRequest remark =
            RemarkEditAfterCalibration(core_->calLog(), saved.stored, pos, model.GetCalLogDif(),
                                       core_->settings().getInt(QStringLiteral("clModePre")),
                                       core_->settings().getInt(QStringLiteral("clModePost")));
        if (remark.open() && !closeRequested_) editCalLogRemark(remark.entry, remark.mode);
        if (calTable_) calTable_->refresh();
        if (ok && pos == KalPos::Calibration && core_->correctionsPresent() &&
            askClearCorrections())
            core_->clearCorrections();
    }
    updateReadiness();
    update();
}

void TSVProMaster::runCorrection() {
    TWertCreate* wert = core_->wertCreate();
    TCalcer* calcer = core_->calcer();
    TDaten* rec = core_->settingsRecord();
    MeasurementSession& session = core_->session();
    if (!wert || !calcer || !rec || core_->GetMessungLaeuft() || session.calibrating() ||
        session.correcting() || session.EndPending() || closeRequested_)
        return;
    const KorrSetup setup = core_->beginCorrection();
    KorrWertSource source(*wert, *calcer);
    KorrTestSignal signal(core_->testSignal());
    KorrMessageQuestions questions(this);
    GetKorrModel model(source, signal, questions, core_->korrLocation(),
                       [this] { return core_->clock().ProgramClock(); });
    const QString point = QLocale().decimalPoint();
    if (!point.isEmpty()) model.setDecimalSeparator(point.front());
    model.SetMode(setup);
    model.SetEOrtText(rec->GetKorrText(kKorrMeasurementId));
    if (rec->GetKorrArt() == CorrectionKind::Entered)
        model.SetDirectInfo(rec->GetKorrText(1), rec->GetKorrText(2), rec->GetKorrText(4));
    model.SetKorrCalcText(rec->GetKorrCalcText());
    model.SetCorrMode(static_cast<int>(rec->GetKorrArt()));
    const QString copyFrom = rec->GetCopyKorFrom();
    model.SetCorrFileName(
        !copyFrom.isEmpty() && QFileInfo(copyFrom).isFile() ? copyFrom : core_->GetUserPath());
    model.SetDirectValues(rec->GetKorr(1), rec->GetKorr(2), rec->GetKorr(4));
    model.UseIp(korrUseIp_);
    model.start();

    const bool ok = [&] {
        // The reuse question may already have ended the run (no window then).
        if (model.result() != KorrResult::None) return model.result() == KorrResult::Ok;
        TaKorr dialog(model, core_->GetUserPath(), this);
        korrDialog_ = &dialog;
        ++dialogDepth_;
        const bool accepted = dialog.exec() == QDialog::Accepted;
        --dialogDepth_;
        korrDialog_ = nullptr;
        return accepted;
    }();
    korrUseIp_ = model.GetUseIP();
    const MasterCore::CorrectionSaved saved = core_->endCorrection(model, ok);
    if (saved.stored) {
        auto val = [&](int id) { return QLocale().toString(rec->GetKorr(id), 'f', 1); };
        correctionsText_ = GetText(textid::korr::kStatusLeq) + val(1) + QStringLiteral("dB, ") +
                           GetText(textid::korr::kStatusPeak) + val(2) + QStringLiteral("dB");
        if (!saved.record.ok)
            showMessage(
                core_->paths().defaultDatenDatei + QStringLiteral(":\r\n") + saved.record.error,
                textid::files::kCouldNotSave);
    }
    if (!model.storeProblem().isEmpty())
        qCWarning(lcShell) << "the correction locations were not saved:" << model.storeProblem();
    sink_.post(NotifyCode::Readiness, 0);
    updateReadiness();
    update();
}

void TSVProMaster::editCalLogRemark(int entry, int mode) {
    TCalLogEdit editor(&core_->calLog(), this);
    if (!editor.InitLog(entry, mode)) return;
    bool stored = false;
    connect(&editor, &TCalLogEdit::remarkStored, this, [&stored] { stored = true; });
    // The end window would cover the editor of the check made from it: it
    // steps aside while the editor is open.
    const QPointer<TEndOfMeasurement> aside =
        endWindow_ && endWindow_->isVisible() ? endWindow_ : nullptr;
    if (aside) aside->setWindowState(aside->windowState() | Qt::WindowMinimized);
    ++dialogDepth_;
    editor.exec();
    --dialogDepth_;
    if (aside) aside->setWindowState(aside->windowState() & ~Qt::WindowMinimized);
    if (stored) saveCalLogNow();
}

TEditKorr* TSVProMaster::korrEditor() const {
    return editKorr_;
}

void TSVProMaster::openImmissionEditor(size_t item) {
    const TDaten* rec = core_->settingsRecord();
    if (!rec) return;
    // The items as the record has them now, not as the menu was last shown.
    const std::vector<KorrTextItem> items = KorrTextItems(*rec);
    if (item < items.size()) openKorrEditor(items[item].mode);
}

void TSVProMaster::openKorrEditor(int mode) {
    TDaten* rec = core_->settingsRecord();
    if (!rec || core_->GetMessungLaeuft() || closeRequested_) return;
    // A hidden editor has reported its close, which is on its way.
    if (editKorr_ && editKorr_->isHidden()) return;
    if (!editKorr_) {
        editKorr_ = new TEditKorr(&sink_, this);
        // Where it was last, else at the mouse; always whole on the work area.
        const QPoint at = editKorrPos_.value_or(QCursor::pos());
        const QScreen* screen = QGuiApplication::screenAt(at);
        if (!screen) screen = QGuiApplication::primaryScreen();
        QPoint place = at;
        if (screen) {
            const QRect area = screen->availableGeometry();
            const QSize size = editKorr_->frameSize();
            place.setX(std::clamp(at.x(), area.left(),
                                  std::max(area.left(), area.right() - size.width() + 1)));
            place.setY(std::clamp(at.y(), area.top(),
                                  std::max(area.top(), area.bottom() - size.height() + 1)));
        }
        editKorr_->move(place);
    }
    editKorr_->SetMode(mode);
    editKorr_->SetIt(KorrTextOfMode(*rec, mode));
    editKorr_->show();
    editKorr_->raise();
    editKorr_->activateWindow();
}

void TSVProMaster::onKorrEditorClosed(int64_t applied) {
    if (!editKorr_) return;
    editKorrPos_ = editKorr_->pos();
    const QString text = editKorr_->GetIt();
    const int mode = editKorr_->Getmode();
    editKorr_->deleteLater();
    editKorr_ = nullptr;
    TDaten* rec = core_->settingsRecord();
    if (applied != 1 || !rec || !StoreKorrText(*rec, mode, text)) return;
    // A description must not wait for the program's end to be safe.
    const QString file = core_->paths().defaultDatenDatei;
    const SaveResult saved = rec->SaveToFile(file, QString());
    if (!saved.ok)
        showMessage(file + QStringLiteral(":\r\n") + saved.error, textid::files::kCouldNotSave);
    showCorrections();
    update();
}

void TSVProMaster::showCalTable() {
    if (calTable_) {
        calTable_->raise();
        calTable_->activateWindow();
        return;
    }
    calTable_ = new TShowCalTable(core_->calLog(), this);
    calTable_->setAttribute(Qt::WA_DeleteOnClose);
    connect(calTable_, &TShowCalTable::logChanged, this, &TSVProMaster::saveCalLogNow);
    calTable_->show();
}

void TSVProMaster::saveCalLogNow() {
    const SaveResult saved = core_->saveCalLog();
    if (!saved.ok)
        showMessage(core_->calLogFile() + QStringLiteral(":\r\n") + saved.error,
                    textid::files::kCouldNotSave);
}

void TSVProMaster::limitPopup() {
    const int aeMode = core_->settings().getInt(QStringLiteral("AEMode"));
    if (!core_->GetMessungLaeuft() || aeMode <= 0) return;
    if (aeMode == 3 || aeMode == 4) showMaximized();
    if (aeMode == 2 || aeMode == 4) {
        bringToFront();
    } else if (isMinimized()) {
        showNormal();
    }
}

void TSVProMaster::rememberTime() {
    using namespace std::chrono;
    zeitSpeicher_.remember(
        unixMs(system_clock::now()),
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TSVProMaster::onSecondTick() {
    rememberTime();
    if (!display_) return;
    ClockInput clock;
    clock.measuring = core_->GetMessungLaeuft();
    clock.now = core_->clock().ProgramClock();
    // The addresses the web display is reached at, or how to switch it on.
    std::vector<ServerAddress> addresses;
    TWebServer& server = core_->webServer();
    for (const QString& host : server.boundAddresses())
        addresses.push_back({host, server.boundPort()});
    display_->setClock(clock,
                       AddressText(addresses, server.active(), clock.measuring, CurrentLanguage()));
}

void TSVProMaster::clockMenu(QPoint at) {
    QMenu menu(this);
    QAction* sync = menu.addAction(GetText(textid::artnet::kSyncTime));
    sync->setCheckable(true);
    sync->setChecked(core_->settings().getBool(QStringLiteral("SyncWebTime")));
    sync->setEnabled(!core_->GetMessungLaeuft());
    if (menu.exec(at) != sync) return;
    core_->settings().set(QStringLiteral("SyncWebTime"), sync->isChecked());
    core_->requestNetworkTime();
}

void TSVProMaster::onTimeChange() {
    using namespace std::chrono;
    const int64_t sys = unixMs(system_clock::now());
    const int64_t steady =
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    if (core_->GetMessungLaeuft() && zeitSpeicher_.jumped(sys, steady)) {
        const QString now = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"));
        core_->session().SpecialEvent(
            GetText(textid::program::kSystemTimeChanged) + QStringLiteral(": ") + now, true);
    }
    rememberTime();
    core_->requestNetworkTime();
}

// --- SessionUi

void TSVProMaster::showMessage(const QString& text, int titleId) {
    ShowMessageWindow(text, titleId, textid::kNone, textid::button::kGotIt, this);
}

NotRespondingAnswer TSVProMaster::askNotResponding(const QString& text, int titleId) {
    const int r = ShowMessageWindow(text, titleId, textid::button::kExit,
                                    textid::iosel::kAudioSetupButton, this);
    return r == msgresult::kLeft    ? NotRespondingAnswer::ExitProgram
           : r == msgresult::kRight ? NotRespondingAnswer::AudioSetup
                                    : NotRespondingAnswer::Acknowledged;
}

bool TSVProMaster::confirmStop() {
    return ShowMessageWindow(textid::measurement::kSureToStop, textid::measurement::kSecurityCheck,
                             textid::button::kContinueMeasurement, textid::button::kExit,
                             this) == msgresult::kRight;
}

bool TSVProMaster::confirmReplace(const QString& fileName) {
    QString text = GetText(textid::files::kReplaceQuestion);
    text.replace(QStringLiteral("%s"), fileName);
    return ShowMessageWindow(text, textid::files::kReplaceTitle, textid::button::kCancel,
                             textid::button::kReplace, this) == msgresult::kRight;
}

QString TSVProMaster::askSaveName(const QString& folder, const QString& suggestion) {
    if (closeRequested_) return QString();
    // The text holds "description|pattern".
    const QStringList parts = GetText(textid::files::kSaveDialogFilter).split(QLatin1Char('|'));
    const QString filter = parts.size() == 2 ? parts[0] + QStringLiteral(" (") + parts[1] + ')'
                                             : GetText(textid::files::kSaveDialogFilter);
    QFileDialog::Options options;
    if (!core_->settings().getBool(QStringLiteral("OverWritePrompt")))
        options |= QFileDialog::DontConfirmOverwrite;
    ++dialogDepth_;
    const QString name =
        QFileDialog::getSaveFileName(this, GetText(textid::files::kSaveDialogTitle),
                                     QDir(folder).filePath(suggestion), filter, nullptr, options);
    --dialogDepth_;
    return name;
}

void TSVProMaster::specialEvent(const QString& text, bool balloon) {
    SpecialEvent(text, balloon, false);
}

void TSVProMaster::measuringChanged(bool /*measuring*/) {
    updateMenus();
    updateReadiness();
    configureLevelDisplay();
    update();
}

StartCheckResult TSVProMaster::confirmStart(const StartCheckContent& content) {
    // While the program closes every question takes its safe answer.
    if (closeRequested_) return StartCheckResult::Cancel;
    ++dialogDepth_;
    const StartCheckResult r = ShowStartCheck(content, this);
    --dialogDepth_;
    qCInfo(lcShell) << "start check answered:" << static_cast<int>(r);
    return r;
}

HeadroomAnswer TSVProMaster::confirmHeadroom(const HeadroomContent& content) {
    if (closeRequested_) return {HeadroomResult::Cancel, content.limitText};
    ++dialogDepth_;
    const HeadroomAnswer a = ShowHeadroomWarning(content, this);
    --dialogDepth_;
    qCInfo(lcShell) << "headroom warning answered:" << static_cast<int>(a.result);
    return a;
}

void TSVProMaster::paintMeasurement(QPainter& p, const QRect& area) {
    // The measurement log and the last stored value, until the level display
    // takes this place.
    const TDaten* mr = core_->measurementRecord();
    if (!mr || (mr->GetWerteAnzahl() == 0 && !core_->GetMessungLaeuft())) return;
    const int lang = CurrentLanguage();
    QStringList lines = core_->session().memoLines();
    const int n = mr->GetWerteAnzahl();
    if (n > 0) {
        const TSaveIT6 v = mr->GetWert(n - 1);
        const int nks = mr->GetNKS();
        lines << QString()
              << QStringLiteral("%1: %2   %3: %4   %5: %6   (%7)")
                     .arg(mr->GetLEQLabel(lang), QString::number(v.leq, 'f', nks),
                          mr->GetLEQKurzLabel(lang), QString::number(v.LeqK, 'f', nks),
                          mr->GetPeakLabel(lang), QString::number(v.Peak, 'f', nks))
                     .arg(n);
    }
    p.drawText(area, Qt::AlignLeft | Qt::AlignTop, lines.join(QLatin1Char('\n')));
}

void TSVProMaster::configureLevelDisplay() {
    TDaten* r = core_->settingsRecord();
    if (!display_ || !r) return;
    const ProgramSettings& s = core_->settings();
    const TSVPreset& p = core_->session().currentPreset();
    display_->setDisplayLayout(CurrentLayout());
    display_->setConfig(ConfigFromPreset(
        p,
        {r->GetRealLeqWarn(), r->GetRealLeqLimit(), r->GetRealPeakWarn(), r->GetRealPeakLimit(),
         static_cast<double>(r->GetMaxLEQ()), static_cast<double>(r->GetMaxPeak())},
        s.getInt(QStringLiteral("BlinkMode")), s.getBool(QStringLiteral("showProgress")),
        p.messungen[0].Dauer > 0, CurrentLanguage()));
    display_->setFieldModes({s.getInt(QStringLiteral("Oben")), s.getInt(QStringLiteral("Mitte")),
                             s.getInt(QStringLiteral("UntenL")),
                             s.getInt(QStringLiteral("UntenR"))});
    refreshLevelStatus();
    refreshLevelValues();
    configureGraph();
}

namespace {
// The settings of the graph's colours, by GraphColorId (0x00BBGGRR values).
const char* const kGraphColourSettings[] = {"Peak", "LEQKurz", "Leq", "LeqP", "Label"};
}  // namespace

void TSVProMaster::configureGraph() {
    if (!graph_) return;
    const ProgramSettings& s = core_->settings();
    GraphOptions o;
    o.showLeq = s.getBool(QStringLiteral("dLeq"));
    o.showLeqK = s.getBool(QStringLiteral("dLeqk"));
    o.showPeak = s.getBool(QStringLiteral("dPeak"));
    o.showLeqP = s.getBool(QStringLiteral("dLeqP"));
    o.drawMark = s.getBool(QStringLiteral("DrawMark"));
    o.lineWidth = s.getInt(QStringLiteral("Linewidth"));
    for (size_t i = 0; i < o.colours.size(); ++i)
        o.colours[i] = FromTColor(
            static_cast<uint32_t>(s.getInt(QString::fromLatin1(kGraphColourSettings[i]))));
    graph_->setOptions(o);
    graph_->setLanguage(CurrentLanguage());
    graph_->setDisplayLayout(CurrentLayout());
}

void TSVProMaster::storeGraphOptions() {
    ProgramSettings& s = core_->settings();
    const GraphOptions& o = graph_->options();
    s.set(QStringLiteral("dLeq"), o.showLeq);
    s.set(QStringLiteral("dLeqk"), o.showLeqK);
    s.set(QStringLiteral("dPeak"), o.showPeak);
    s.set(QStringLiteral("dLeqP"), o.showLeqP);
    s.set(QStringLiteral("DrawMark"), o.drawMark);
    s.set(QStringLiteral("Linewidth"), o.lineWidth);
    for (size_t i = 0; i < o.colours.size(); ++i)
        s.set(QString::fromLatin1(kGraphColourSettings[i]),
              static_cast<int>(ToTColor(o.colours[i])));
}

void TSVProMaster::redrawGraph() {
    if (!graph_) return;
    graph_->setRecords(core_->settingsRecord(), core_->measurementRecord(), core_->anzeigeDaten());
    graph_->setMeasuring(core_->GetMessungLaeuft());
    graph_->redraw();
}

void TSVProMaster::refreshLevelValues() {
    TWertCreate* w = core_->wertCreate();
    if (!display_ || !w) return;
    MeasurementSession& ms = core_->session();
    display_->updateValues(
        ReadEngineSnapshot(*w, ms.GetMessungLaeuft(), ms.GetAKorrA(), ms.GetCRef()));
    refreshLevelStatus();
}

void TSVProMaster::refreshLevelMeter() {
    TVuThread* vu = core_->vuThread();
    if (!display_ || !vu) return;
    double p1 = 0, p2 = 0, r1 = 0, r2 = 0;
    vu->getLevels(p1, p2, r1, r2);
    display_->updateMeter(p1, p2, r1, r2, true);
}

void TSVProMaster::refreshLevelStatus() {
    // The input is named wherever levels could be read from it: the demo
    // signal must never pass for a measurement.
    QString left = core_->GetMessungLaeuft() ? core_->session().statusLine() : statusText_;
    if (core_->demoInputRunning())
        left += QString::fromUtf8(kListSeparator) + GetText(kDemoDeviceTextId);
    display_->setStatusTexts(left, webStatusText_, correctionsText_);
    // The sound-device bar names the input that runs (the demo's text for
    // the demo), or says that none does.
    const bool input = core_->state().AudioStatus.load() & audiostatus::kInput;
    display_->setSoundLabel(input ? core_->inputName() : GetText(textid::audio::kDeviceStopped));
}

// --- MasterUi

bool TSVProMaster::askImportPrevious() {
    return ShowMessageWindow(textid::program::kImportPreviousSettings, textid::program::kCaption,
                             textid::button::kCancel, textid::button::kApply,
                             this) == msgresult::kRight;
}

bool TSVProMaster::askClearCorrections() {
    return ShowMessageWindow(textid::readiness::kClearCorrectionData, textid::program::kCaption,
                             textid::button::kClear, textid::button::kUse,
                             this) == msgresult::kLeft;
}

void TSVProMaster::showWelcome(const QString& versionString) {
    InfoWindowRequest r;
    r.title = QStringLiteral("Sonvera Pro, Version ") + versionString;
    r.text = GetText(textid::program::kWelcome) + QStringLiteral("\n\n") +
             GetText(textid::program::kWelcomeAdvice);
    r.rightText = GetText(textid::button::kNext);
    r.rightCode = 0;
    r.timeOutMs = kWelcomeTimeOutMs;
    r.timeOutCode = 0;
    OpenInfoWindow(r, this, &sink_, &core_->gate());
}

void TSVProMaster::releaseSplash() {
    if (!splash_) return;
    splash_->close();
    splash_->deleteLater();
    splash_ = nullptr;
}

void TSVProMaster::applyLayout(int layout) {
    SetCurrentLayout(layout);
    if (display_) display_->setDisplayLayout(CurrentLayout());
    if (selectDisplay_) selectDisplay_->update();
    if (TinfoWindow* info = CurrentInfoWindow()) {
        const int l = CurrentLayout();
        info->Set_color(LayoutColor(l, ColorRole::Text),
                        LayoutColor(l, ColorRole::DialogBackground),
                        LayoutColor(l, ColorRole::Frame));
    }
    update();
}

void TSVProMaster::setCaption() {
    setWindowTitle(GetText(textid::program::kCaption));
}

void TSVProMaster::applyWindowPlacement() {
    const ProgramSettings& s = core_->settings();
    const int left = s.getInt(QStringLiteral("Left")), top = s.getInt(QStringLiteral("Top"));
    const int right = s.getInt(QStringLiteral("Right")),
              bottom = s.getInt(QStringLiteral("Bottom"));
    const QScreen* screen = QGuiApplication::screenAt(QPoint(left, top));
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect a = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // A stored placement from another monitor set-up is pulled into view.
    Box r{left, top, right, bottom};
    if (r.width() < minimumWidth() || r.height() < minimumHeight()) {
        r = {a.left() + (a.width() - kDefaultWindowWidth) / 2,
             a.top() + (a.height() - kDefaultWindowHeight) / 2, 0, 0};
        r.right = r.left + kDefaultWindowWidth;
        r.bottom = r.top + kDefaultWindowHeight;
    }
    const QPoint at = FitIntoWorkArea(r, {a.left(), a.top(), a.right() + 1, a.bottom() + 1});
    setGeometry(at.x(), at.y(), std::min(r.width(), a.width()), std::min(r.height(), a.height()));
    if (s.getInt(QStringLiteral("ShowCmd")) == kShowMaximized) setWindowState(Qt::WindowMaximized);
}

void TSVProMaster::readWindowPlacement() {
    ProgramSettings& s = core_->settings();
    const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
    s.set(QStringLiteral("Left"), g.left());
    s.set(QStringLiteral("Top"), g.top());
    s.set(QStringLiteral("Right"), g.left() + g.width());
    s.set(QStringLiteral("Bottom"), g.top() + g.height());
    s.set(QStringLiteral("ShowCmd"), isMaximized() ? kShowMaximized : kShowNormal);
    if (report_ && report_->isVisible()) rememberReportPosition();
}

void TSVProMaster::showReminder(const QString& text) {
    ShowMessageWindow(text, textid::reminder::kTitle, textid::kNone, textid::button::kGotIt, this);
}

void TSVProMaster::showAudioNotice(const QString& text, int titleId) {
    ShowMessageWindow(text, titleId, textid::kNone, textid::button::kOkay, this);
}

void TSVProMaster::offerRestore(const QString& folder) {
    OfferRestore(folder, core_->paths().userPfad,
                 core_->settings().getBool(QStringLiteral("OverWritePrompt")), this);
}

// The restore from the menu: a backup folder chosen by the operator, starting
// at the one start-up moved the last interrupted measurement into.
void TSVProMaster::restoreFromMenu() {
    const QString folder = QFileDialog::getExistingDirectory(this, GetText(textid::restore::kTitle),
                                                             core_->restorePfad());
    if (!folder.isEmpty()) offerRestore(folder);
}

void TSVProMaster::enableDisplayTimer(bool on) {
    if (on) {
        graphTimer_.start();
    } else {
        graphTimer_.stop();
    }
}

void TSVProMaster::closeInfoWindow() {
    CloseInfoWindow();
}

void TSVProMaster::showCorrections() {
    const TDaten* r = core_->settingsRecord();
    if (!r) return;
    auto val = [&](int id) { return QLocale().toString(r->GetKorr(id), 'f', 1); };
    correctionsText_ = QStringLiteral("K A %1 dB  \u2022  K C %2 dB").arg(val(1), val(2));
    update();
}

// --- the end of a measurement, the report data and the notes

bool TSVProMaster::openEndWindow(bool checkRequired) {
    if (leaving_ || closeRequested_) return false;
    const ProgramSettings& st = core_->settings();
    auto* w = new TEndOfMeasurement(st.getBool(QStringLiteral("allowPW")),
                                    st.getBool(QStringLiteral("forcePW")), &sink_, this);
    w->SetForceKal(checkRequired);
    if (const TDaten* mr = core_->measurementRecord(); mr && core_->session().savedAtStop())
        w->setSavedFile(QDir::toNativeSeparators(mr->GetSaveName()));
    endWindow_ = w;
    w->show();
    w->raise();
    w->activateWindow();
    return true;
}

QString TSVProMaster::closeEndWindow() {
    settleHintsAtEnd(true);
    const QString password = endWindow_ ? endWindow_->passwordForEnd() : QString();
    releaseEndWindow();
    return password;
}

TEndOfMeasurement* TSVProMaster::endWindow() const {
    return endWindow_;
}

THinweise* TSVProMaster::hintsEditor() const {
    return hints_;
}

void TSVProMaster::releaseEndWindow() {
    if (!endWindow_) return;
    endWindow_->release();
    endWindow_->deleteLater();
    endWindow_ = nullptr;
}

void TSVProMaster::onEndDone() {
    MeasurementSession& session = core_->session();
    if (!endWindow_ || !session.EndPending()) return;
    settleHintsAtEnd(false);
    // The question about the notes may have let an emergency end through.
    if (!endWindow_ || !session.EndPending()) return;
    const QString password = endWindow_->passwordForEnd();
    releaseEndWindow();
    session.FinishMessung(password);
    update();
}

void TSVProMaster::onCheckAfter() {
    if (!endWindow_ || !core_->session().EndPending()) return;
    if (!endWindow_->model().verificationAvailable()) return;
    runCalibration(KalPos::CheckAfter);
    TDaten* rec = core_->settingsRecord();
    TDaten* mr = core_->measurementRecord();
    if (!endWindow_ || !rec || !mr) return;
    if (TakeCheckAfter(*rec, *mr))
        endWindow_->SetKalDone(rec->GetOffTimeNach(), rec->GetOffValNach());
    endWindow_->show();
    endWindow_->raise();
    endWindow_->activateWindow();
}

void TSVProMaster::openReportData() {
    TDaten* rec = core_->settingsRecord();
    if (!rec || leaving_ || closeRequested_) return;
    if (hints_ && hints_->IsChanged()) {
        const QString text = GetText(textid::reportdata::kNotesOpen) + QStringLiteral("\r\n\r\n") +
                             GetText(textid::reportdata::kSaveChanges);
        const int answer =
            ShowMessageWindow(text, textid::reportdata::kNotesOpenTitle, textid::button::kCancel,
                              textid::reportdata::kSave, this);
        if (answer == msgresult::kRight) {
            storeHints(hints_ ? hints_->GetTheHints() : rec->GetHinweisText());
            closeHints();
        } else if (answer == msgresult::kLeft) {
            closeHints();
            return;
        }
    }
    WindowPasswordProvider prompts(CurrentLanguage(), this);
    TMessProtokollEingabe dialog(&prompts, this);
    dialog.setPage(reportPage_ == 1 ? ReportPage::Pa : ReportPage::Event);
    dialog.SetData(*rec);
    QString root = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (root.isEmpty() || !QDir(root).exists()) root = core_->paths().userPfad;
    const TDaten* mr = core_->measurementRecord();
    dialog.setImportStart(root, mr ? mr->GetSaveName() : QString());
    ++dialogDepth_;
    const bool ok = dialog.exec() == QDialog::Accepted;
    --dialogDepth_;
    if (dialog.page() != ReportPage::Import) reportPage_ = static_cast<int>(dialog.page());
    if (!ok || leaving_) return;
    WriteReportData(dialog.data(), *rec);
    core_->session().noteInfoChanged();
    // The data must not wait for the program's end to be safe.
    const QString file = core_->paths().defaultDatenDatei;
    const SaveResult saved = rec->SaveToFile(file, QString());
    if (!saved.ok)
        showMessage(file + QStringLiteral(":\r\n") + saved.error, textid::files::kCouldNotSave);
    update();
}

void TSVProMaster::openHints(int64_t where) {
    TDaten* rec = core_->settingsRecord();
    if (!rec || leaving_ || closeRequested_) return;
    if (!hints_) {
        hints_ = new THinweise(this);
        hints_->SetTheHints(rec->GetHinweisText());
        hints_->SetMessageInfo(&sink_, toInt(NotifyCode::HintsCancel), toInt(NotifyCode::HintsOk));
        const QRect main = frameGeometry();
        QPoint at = where == 1 ? main.topLeft()
                               : main.center() - QPoint(hints_->width() / 2, hints_->height() / 2);
        if (const QScreen* screen = QGuiApplication::screenAt(main.center())) {
            const QRect area = screen->availableGeometry();
            at.setX(std::clamp(at.x(), area.left(),
                               std::max(area.left(), area.right() - hints_->width() + 1)));
            at.setY(std::clamp(at.y(), area.top(),
                               std::max(area.top(), area.bottom() - hints_->height() + 1)));
        }
        hints_->move(at);
    }
    hints_->show();
    hints_->raise();
    hints_->activateWindow();
}

void TSVProMaster::storeHints(const QString& text) {
    // The notes go into the set-up (for the next measurements) and into the
    // measurement record, which a stopped measurement saves at its end.
    if (TDaten* rec = core_->settingsRecord()) rec->SetHinweisText(text);
    if (TDaten* mr = core_->measurementRecord()) mr->SetHinweisText(text);
}

void TSVProMaster::closeHints() {
    if (!hints_) return;
    hints_->setShuttingDown();  // reports nothing more
    hints_->hide();
    hints_->deleteLater();
    hints_ = nullptr;
}

void TSVProMaster::onHintsClosed(bool applied) {
    if (!hints_) return;
    if (applied) storeHints(hints_->GetTheHints());
    closeHints();
}

void TSVProMaster::settleHintsAtEnd(bool forced) {
    if (!hints_) return;
    bool keep = forced || !hints_->IsChanged();
    if (!keep) {
        const QString text = GetText(textid::reportdata::kNotesOpen) + QStringLiteral("\r\n\r\n") +
                             GetText(textid::reportdata::kSaveChanges);
        keep = ShowMessageWindow(text, textid::reportdata::kNotesOpenTitle, textid::button::kCancel,
                                 textid::reportdata::kSave, this) == msgresult::kRight;
    }
    if (!hints_) return;
    if (keep) storeHints(hints_->GetTheHints());
    closeHints();
}

// --- web display

void TSVProMaster::startWebServer() {
    const WebStartResult r = core_->startWebServer();
    if (!r.ok) {
        QString text = GetText(textid::web::kStartFailed);
        text.replace(QStringLiteral("%s"),
                     QString::number(core_->settings().getInt(QStringLiteral("IpPort"))));
        ShowMessageWindow(text, textid::web::kStartFailedCaption, textid::kNone,
                          textid::button::kGotIt, this);
    }
    refreshServerInfo();
}

void TSVProMaster::refreshServerInfo() {
    // The addresses and clients for the information area, and the code a
    // browser types to be allowed to control the wizards.
    TWebServer& server = core_->webServer();
    webStatusText_.clear();
    if (server.active()) {
        webStatusText_ = core_->webAddressTexts().join(QString::fromUtf8(kListSeparator)) +
                         QString::fromUtf8(kListSeparator) + GetText(textid::web::kRemoteCode) +
                         server.sessions().approvalCode();
        const size_t n = server.sessions().sessions().size();
        if (n > 0)
            webStatusText_ += QString::fromUtf8(kListSeparator) +
                              GetText(textid::web::kClientsConnected) + QString::number(n);
    }
    if (display_) refreshLevelStatus();
}

void TSVProMaster::publishWebState() {
    WebDisplayState w;
    if (display_) {
        const DisplayArrays a = display_->publisher().snapshot();
        w.aFeldWert = a.aFeldWert;
        w.aStatusWert = a.aStatusWert;
        w.aStatusColor = a.aStatusColor;
        w.aFeldLabel = a.aFeldLabel;
        w.aStatusLabel = a.aStatusLabel;
    }
    MeasurementSession& ms = core_->session();
    w.statusMessung = ms.statusMessung();
    w.statusInfo = ms.statusInfo();
    w.kalStatus = kalStatus_;
    if (const TDaten* mr = core_->measurementRecord()) w.blockCount = mr->GetNumBlocks();
    const TDaten* rec = core_->settingsRecord();
    if (rec) w.header = rec->GetVeranstaltung();
    if (kalDialog_) {
        const KalibrierungModel& k = kalDialog_->model();
        w.kal = {true,
                 k.IpEnabled(),
                 static_cast<int>(std::lround(k.GetCrest() * 10)),
                 static_cast<int>(k.GetMaxDb()),
                 k.GetProz(),
                 k.GetMicId(),
                 k.GetInfoText()};
    } else if (rec) {
        const TCalLog& log = core_->calLog();
        w.calLog = {log.NumEntries() > 0, std::llround(log.GetAverage()), rec->GetWarnPeak(),
                    log.NumEntries(), std::llround(rec->GetOffDif() * 100)};
    }
    if (korrDialog_) {
        const GetKorrModel& k = korrDialog_->model();
        w.korr = {true, k.IsIpEnabled(), k.GetWebString()};
    }
    core_->webState().set(w);
}

void TSVProMaster::onWebRemote(const WebRemoteCommand& c) {
    const WebWizardMessage m = WizardMessageFor(c);
    switch (m.target) {
        case WebWizardMessage::Target::Calibration:
            if (!kalDialog_) return;
            kalDialog_->model().TalkToMe(m.wParam);
            kalDialog_->refresh();
            break;
        case WebWizardMessage::Target::Correction:
            if (!korrDialog_) return;
            korrDialog_->model().TalkToMe(m.wParam, m.lParam);
            korrDialog_->refresh();
            break;
        case WebWizardMessage::Target::Window:
            if (c.action == WebAction::StartPink) core_->StartPinkNoise();
            if (c.action == WebAction::StopPink) core_->StopPinkNoise();
            if (c.action == WebAction::PeakReset) {
                if (TVuThread* vu = core_->vuThread()) vu->resetPeakLatch();
            }
            break;
    }
    qCInfo(lcShell) << "remote command" << static_cast<int>(c.action) << "arg" << c.arg;
}

}  // namespace sonvera
