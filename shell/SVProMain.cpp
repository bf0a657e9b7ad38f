#include "SVProMain.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QShortcut>

#include "DrawPrimitives.h"
#include "TextTable.h"
#include "TrayNotifier.h"
#include "uInfoWindow.h"
#include "uSVPreset.h"
#include "uSVType.h"
#include "uStartUp.h"
#include "uTMessage.h"

namespace sonvera {

namespace {
constexpr int kGraphTimerMs = 50;
constexpr int kWelcomeTimeOutMs = 15000;
// ShowCmd values of the stored placement.
constexpr int kShowNormal = 1;
constexpr int kShowMaximized = 3;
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

    handlers_ = {
        {MasterCore::kCodeRedrawGraph, [this](int64_t) { update(); }},
        {notify::kLiveValues, [this](int64_t) { update(); }},
        {notify::kMeterRepaint, [this](int64_t) { refreshDisplay_ = true; }},
        {kCodeInfoClosed, [this](int64_t r) { onInfoClosed(r); }},
        {kCodeLanguage, [this](int64_t lang) { SetLanguage(static_cast<int>(lang)); }},
        {MasterCore::kCodeLoadPreset,
         [this](int64_t) {
             if (TSVPresetHandler* p = core_->presets())
                 p->LoadUserPreset(core_->commandLine().presetToLoad);
         }},
    };
    auto* german = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), this);
    connect(german, &QShortcut::activated, this,
            [this] { sink_.post(kCodeLanguage, kLangGerman); });
    auto* english = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this);
    connect(english, &QShortcut::activated, this,
            [this] { sink_.post(kCodeLanguage, kLangEnglish); });
}

TSVProMaster::~TSVProMaster() {
    shutDown();
}

void TSVProMaster::setPreviousSettings(std::unique_ptr<QSettings> previous) {
    core_->setPreviousSettings(std::move(previous));
}

bool TSVProMaster::startUp() {
    statusText_ = GetText(209);
    return core_->start();
}

void TSVProMaster::shutDown() {
    if (leaving_) return;
    leaving_ = true;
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
    const auto it = handlers_.find(code);
    if (it == handlers_.end()) return;
    // A failing handler must not take the window down with it.
    try {
        it->second(arg);
    } catch (...) {
    }
}

void TSVProMaster::onGraphTick() {
    if (++graphTicks_ % 6 == 0 && !core_->GetMessungLaeuft()) {
        sink_.post(MasterCore::kCodeRedrawGraph, 0);
    }
    refreshDisplay_ = false;
}

void TSVProMaster::onInfoClosed(int64_t /*result*/) {
    // Results 1, 3, 5 and 6 open the audio configuration, the display
    // selection, the correction procedure and the calibration; those windows
    // come with their own parts. 0 asks nothing more.
}

void TSVProMaster::SpecialEvent(const QString& eventText, bool showIcon, bool showNoRun) {
    core_->addEventLine(eventText);
    if (!core_->GetMessungLaeuft() && showNoRun) {
        ShowMessageWindow(eventText, 861, 0, 1054, this);
    }
    if (showIcon) {
        const QString when =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        tray_->announce(GetText(101) + QStringLiteral(": ") + eventText,
                        eventText + QLatin1Char('\n') + when);
    }
}

void TSVProMaster::SetLanguage(int langId) {
    if (langId != kLangGerman && langId != kLangEnglish) return;
    SetCurrentLanguage(langId);
    core_->settings().set(QStringLiteral("Lang"), langId);
    setCaption();
    statusText_ = GetText(209);
    showCorrections();
    update();
}

void TSVProMaster::SetDisplayLayout(int layout) {
    core_->settings().set(QStringLiteral("DisplayLayout"), layout);
    applyLayout(layout);
}

bool TSVProMaster::ResetAllSettings() {
    const QString text = GetText(853) + QStringLiteral("\n\n") + GetText(854);
    if (ShowMessageWindow(text, 852, 1122, 403, this) != msgresult::kLeft) return false;
    core_->settings().resetAll();
    core_->state().MicMode.store(1);
    if (TDaten* record = core_->settingsRecord()) record->InitValues();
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

bool TSVProMaster::closeQuery() {
    closeInfoWindow();
    if (windowsEnde_) return true;
    if (core_->GetMessungLaeuft()) {
        ShowMessageWindow(GetText(76) + QLatin1Char('\n') + GetText(77), 78, 0, 1054, this);
        return false;
    }
    return ShowMessageWindow(80, 101, 1125, 208, this) == msgresult::kRight;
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
    // The input is named wherever levels could be read from it: the demo
    // signal must never pass for a measurement.
    QString left = statusText_;
    if (core_->demoInputRunning()) left += QString::fromUtf8(kListSeparator) + GetText(59);
    p.drawText(line.adjusted(m, 0, -m, 0), Qt::AlignLeft | Qt::AlignVCenter, left);
    p.drawText(line.adjusted(m, 0, -m, 0), Qt::AlignRight | Qt::AlignVCenter,
               p.fontMetrics().elidedText(correctionsText_, Qt::ElideLeft, width() / 2));
}

// --- MasterUi

bool TSVProMaster::askImportPrevious() {
    return ShowMessageWindow(793, 101, 403, 427, this) == msgresult::kRight;
}

bool TSVProMaster::askClearCorrections() {
    return ShowMessageWindow(266, 101, 1012, 939, this) == msgresult::kLeft;
}

void TSVProMaster::showWelcome(const QString& versionString) {
    InfoWindowRequest r;
    r.title = QStringLiteral("Sonvera Pro, Version ") + versionString;
    r.text = GetText(568) + QStringLiteral("\n\n") + GetText(573);
    r.rightText = GetText(562);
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
    if (TinfoWindow* info = CurrentInfoWindow()) {
        const int l = CurrentLayout();
        info->Set_color(LayoutColor(l, ColorRole::Text),
                        LayoutColor(l, ColorRole::DialogBackground),
                        LayoutColor(l, ColorRole::Frame));
    }
    update();
}

void TSVProMaster::setCaption() {
    setWindowTitle(GetText(101));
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
}

void TSVProMaster::showReminder(const QString& text) {
    ShowMessageWindow(text, 1088, 0, 1126, this);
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

}  // namespace sonvera
