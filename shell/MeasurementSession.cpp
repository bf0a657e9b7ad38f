#include "shell/MeasurementSession.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStorageInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "audio/RecordIt.h"
#include "data/Daten.h"
#include "data/ProgramClock.h"
#include "engine/Calcer.h"
#include "engine/EngineResults.h"
#include "engine/Levels.h"
#include "engine/SampleRing.h"
#include "engine/VuThread.h"
#include "engine/WertCreate.h"
#include "presets/SafeSave.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"
#include "shell/AppPaths.h"
#include "shell/AudioIO.h"
#include "shell/ProgramSettings.h"
#include "shell/ShellLog.h"

namespace sonvera {

namespace {

// Calibration values outside this range are not plausible (dB).
constexpr double kCalMin = 40.0, kCalMax = 200.0, kCalSubstitute = 120.0;
constexpr double kMaxVerifyDeviation = 30.0;  // dB
constexpr double kMaxCorrection = 100.0;      // dB
// The weightings a correction value is kept for, by filter code.
constexpr int kCorrectionFilters[] = {kFilterA, kFilterC, kFilterZ};
constexpr double kAfterSubstitute = 120.0;          // "no verification after" marker
constexpr int32_t kCalibrationShortPeriodSec = 10;  // the short period while calibrating
// While the correction procedure is open: the short period A-weighted over
// 10 s, the peak C-weighted over 6000 samples.
constexpr int32_t kCorrectionShortPeriodSec = 10;
constexpr int32_t kCorrectionPeakSamples = 6000;
// Automatic names tried before a start gives up (each one is longer).
constexpr int kMaxAutoNames = 10;
constexpr int kMaxEmergencyCopies = 10000;  // Notstop0.svm ... Notstop9999.svm

QString withSuffix(const QString& name) {
    return name.isEmpty() || !QFileInfo(name).suffix().isEmpty() ? name
                                                                 : name + QStringLiteral(".svm");
}

QString systemError(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// The record keeps one limit and one warning level for both equivalent
// levels (the rating level's, or the short-period level's when only that is
// rated) and one pair for the peak, in whole dB.
void TakePresetLimits(const TSVPreset& preset, TDaten::HeaderEdit& record) {
    const auto& m = preset.messungen;
    const TPresetMessung& leq = IsReported(m[0].Status) || !IsReported(m[1].Status) ? m[0] : m[1];
    const TPresetMessung& peak = m[2];
    auto whole = [](double db) { return static_cast<int32_t>(std::lround(db)); };
    record.SetMaxLEQ(whole(leq.Rot));
    record.SetWarnLEQ(whole(leq.Gelb));
    record.SetMaxPeak(whole(peak.Rot));
    record.SetWarnPeak(whole(peak.Gelb));
}

QString civilText(TDateTime t, const char* format) {
    const CivilTime c = DecodeDateTime(t);
    const QDateTime dt(QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second));
    return dt.toString(QString::fromLatin1(format));
}
QString dateText(TDateTime t) {
    return civilText(t, "dd.MM.yyyy");
}
QString timeText(TDateTime t) {
    return civilText(t, "HH:mm:ss");
}
QString dateTimeText(TDateTime t) {
    return dateText(t) + QStringLiteral(", ") + timeText(t);
}

bool finiteIn(double v, double lo, double hi) {
    return std::isfinite(v) && v >= lo && v <= hi;
}

SetupCheck CheckSetupFields(TDaten::HeaderEdit& record) {
    SetupCheck r;
    double cal = record.GetCalVal();
    r.calValid = finiteIn(cal, kCalMin, kCalMax);
    if (!r.calValid) {
        cal = kCalSubstitute;
        record.SetCalVal(cal);
        record.SetCalTime(0);
    }
    if (!finiteIn(std::fabs(record.GetOffValVor()), 0, kMaxVerifyDeviation)) {
        record.SetOffValVor(0);
        record.SetOffTimeVor(0);
    }
    if (!finiteIn(std::fabs(record.GetOffValNach()), 0, kMaxVerifyDeviation)) {
        record.SetOffValNach(kAfterSubstitute);
        record.SetOffTimeNach(0);
    }
    r.corrValid = true;
    for (int id : kCorrectionFilters)
        r.corrValid = r.corrValid && finiteIn(record.GetKorr(id), -kMaxCorrection, kMaxCorrection);
    if (!r.corrValid) {
        // Corrections that are not plausible would move every level by an
        // arbitrary amount: they are cleared with their texts.
        for (int id : kCorrectionFilters)
            record.SetKorrVal(id, 0.0);
        for (int id : kCorrectionFilters)
            record.SetKorrText(id, QString());
        record.SetKorrText(kKorrMeasurementId, QString());
    }
    r.kA = cal + record.GetKorr(kFilterA);
    r.kC = cal + record.GetKorr(kFilterC);
    return r;
}

// The settings record at a start: the preset's rating set-up and the
// verification before the measurement.
void PrepareHeader(TDaten::HeaderEdit& r, const TSVPreset& preset, const QString& vor) {
    r.SetVorschrift(vor);
    // The verification before the measurement is the last one, unless the
    // microphone was calibrated since. Both are read before either is written:
    // once the time is set, the two checks tie and the older value would win.
    const TDateTime lastCheckTime = r.GetLastOffTime();
    const double lastCheckValue = r.GetLastOffValue();
    if (lastCheckTime < r.GetCalTime()) {
        r.SetOffTimeVor(r.GetCalTime());
        r.SetOffValVor(0);
    } else {
        r.SetOffTimeVor(lastCheckTime);
        r.SetOffValVor(lastCheckValue);
    }
    r.SetOffTimeNach(0);
    const auto& m = preset.messungen;
    r.SetProtStatus(m[0].Status, m[1].Status, m[2].Status);
    r.SetLEQDauer(m[0].Dauer);
    r.SetLEQKurzDauer(m[1].Dauer);
    r.SetPeakWerte(m[2].Dauer);
    r.SetLeqFilter(m[0].Filter);
    r.SetLeqKFilter(m[1].Filter);
    r.SetPeakFilter(m[2].Filter);
    // A short-period level with thresholds of its own keeps them in the record.
    if (m[1].Rot != m[0].Rot || m[1].Gelb != m[0].Gelb)
        r.SetShortLimits(static_cast<int32_t>(std::lround(m[1].Gelb)),
                         static_cast<int32_t>(std::lround(m[1].Rot)));
    else
        r.ClearShortLimits();
    r.SetSVVersion(ProgramVersion());
    r.SetOffValNach(0);
}

}  // namespace

// --- decisions without state

Readiness EvaluateReadiness(const ReadinessInput& in) {
    using namespace readiness;
    Readiness r;
    if (!in.audioRunning) return r;  // kNoAudio, "AUDIO I/O NOT RUNNING!", nothing enabled
    r.statusId = !in.validCalibration         ? kNeedsCalibration
                 : in.twoMicsWithoutReference ? kReadyTwoMicsNoRef
                                              : kReady;
    r.correctionEnabled = true;
    if (!in.correctionTimeSet) {
        r.statusId = r.statusId == kReady ? kNoCorrections : kNoCorrectionsOf2;
        r.hintTextId = textid::readiness::kNoCorrectionData;
    } else {
        r.hintTextId = textid::readiness::kCorrectionsDetermined;  // + the correction date
    }
    r.startEnabled = r.statusId == kReady || r.statusId == kReadyTwoMicsNoRef;
    return r;
}

SetupCheck CheckSetupRecord(TDaten& daten) {
    SetupCheck r;
    // Checked and repaired under one lock: no reader sees half a repair.
    daten.UpdateHeader([&r](TDaten::HeaderEdit& record) { r = CheckSetupFields(record); });
    return r;
}

QString AutoFileCandidate(const QString& dir, TDateTime now, int k) {
    return QDir(dir).filePath(civilText(now, "yyyy-MM-dd_HH-mm-ss").repeated(k + 1) +
                              QStringLiteral(".svm"));
}

QString AutoFileName(const QString& dir, TDateTime now) {
    QString name;
    for (int k = 0; QFileInfo::exists(name = AutoFileCandidate(dir, now, k)); ++k) {
    }
    return name;
}

// --- the reservation of a measurement's file

FileReservation::Result FileReservation::reserve(const QString& name, bool replaceExisting,
                                                 QString* error) {
    release();
    const QByteArray path = QFile::encodeName(name);
    const SaveResult made = ReserveFile(name);
    if (!made) {
        struct stat st {};
        if (::stat(path.constData(), &st) != 0) {
            if (error) *error = made.error;
            return Result::Failed;
        }
        if (!replaceExisting) return Result::Exists;
        if (!S_ISREG(st.st_mode)) {
            if (error) *error = systemError(EISDIR);
            return Result::Failed;
        }
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = systemError(errno);
        if (made) ::unlink(path.constData());
        return Result::Failed;
    }
    // A file another running measurement holds is in use, even when it was
    // created a moment ago by that measurement.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return Result::InUse;
    }
    name_ = name;
    fd_ = fd;
    created_ = made.ok;
    return Result::Held;
}

void FileReservation::release() {
    if (fd_ < 0) return;
    const QByteArray path = QFile::encodeName(name_);
    struct stat mine {
    }, now{};
    // Still the empty file created here (a saved file has replaced it).
    if (created_ && ::fstat(fd_, &mine) == 0 && ::stat(path.constData(), &now) == 0 &&
        mine.st_dev == now.st_dev && mine.st_ino == now.st_ino && now.st_size == 0)
        ::unlink(path.constData());
    ::close(fd_);  // ends the lock
    fd_ = -1;
    created_ = false;
    name_.clear();
}

bool EndsAtOnce(StopMode stopMode, bool endDirect, bool offCheck, int pwLength) {
    if (stopMode != StopMode::User && stopMode != StopMode::EndTime) return true;
    return endDirect && !offCheck && pwLength == 0;
}

// --- the first critical section

class SCOPED_CAPABILITY MeasurementSession::Section {
  public:
    explicit Section(MeasurementSession& s) ACQUIRE(s.section_) : s_(s) {
        s_.section_.lock();
        ++s_.sectionDepth_;
    }
    ~Section() RELEASE() {
        --s_.sectionDepth_;
        s_.section_.unlock();
    }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

  private:
    MeasurementSession& s_;
};

// --- the session

MeasurementSession::MeasurementSession(ProgramSettings& settings, QString userPfad,
                                       ProcessState& state, const Clock& clock, NotifySink& sink)
    : settings_(settings),
      userPfad_(std::move(userPfad)),
      state_(state),
      clock_(clock),
      sink_(sink),
      freeBytes_([](const QString& path) {
          return static_cast<int64_t>(QStorageInfo(path).bytesAvailable());
      }) {
    emergencyFolders_ = {userPfad_,
                         QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                             .filePath(QLatin1String(kFolderSuffix)),
                         QDir::tempPath()};
}

MeasurementSession::~MeasurementSession() {
    stopRecorder();
}

void MeasurementSession::attach(const SessionParts& parts) {
    // The recorder reads the tap of the parts' engine.
    if (parts.shared != p_.shared) stopRecorder();
    p_ = parts;
}

void MeasurementSession::setSampleRate(int32_t rate) {
    MutexLock lock(snapMutex_);
    sampleRate_ = rate;
    snap_.sampleRate = rate;
}

bool MeasurementSession::partsReady() const {
    return p_.settingsRecord && p_.measurementRecord && p_.anzeigeDaten && p_.wert && p_.calcer &&
           p_.shared;
}

QString MeasurementSession::text(int id) const {
    return GetText(id);
}

QString MeasurementSession::label(int which) const {
    const TDaten* r = p_.settingsRecord;
    if (!r) return QString();
    const int lang = CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
    switch (which) {
        case 0:
            return r->GetLEQLabel(lang);
        case 1:
            return r->GetLEQKurzLabel(lang);
        default:
            return r->GetPeakLabel(lang);
    }
}

bool MeasurementSession::ratingBlocks() const {
    return GetLeqSamples() > 0;
}

int32_t MeasurementSession::clipCount() const {
    return p_.vu ? p_.vu->ClipCount() : 0;
}

void MeasurementSession::event(const QString& eventText, bool balloon) {
    if (GetMessungLaeuft() && p_.measurementRecord) p_.measurementRecord->AddSms(eventText);
    if (ui_) ui_->specialEvent(eventText, balloon);
}

// --- settings

void MeasurementSession::takeSnapshot() {
    Snapshot s;
    s.sampleRate = sampleRate_;
    const TPresetMessung& leq = preset_.messungen[0];
    const TPresetMessung& leqK = preset_.messungen[1];
    const TPresetMessung& peak = preset_.messungen[2];
    // Periods in seconds become SubBlocks of 125 ms; "whole measurement"
    // passes unchanged.
    s.leqSamples = leq.Dauer == kRatingWholeMeasurement ? leq.Dauer : leq.Dauer * 8;
    s.leqKurzSamples = leqK.Dauer * 8;
    s.peakSamples = peak.Dauer;
    if (calibrating_) {
        s.peakSamples = kPeakWindowPeak;
        s.leqKurzSamples = subBlocksOfSeconds(kCalibrationShortPeriodSec);
    }
    s.leqFilter = static_cast<uint32_t>(leq.Filter);
    s.shortFilter = static_cast<uint32_t>(leqK.Filter);
    s.peakFilter = static_cast<uint32_t>(peak.Filter);
    if (correcting_) {
        s.leqKurzSamples = subBlocksOfSeconds(kCorrectionShortPeriodSec);
        s.peakSamples = kCorrectionPeakSamples;
        s.leqFilter = static_cast<uint32_t>(kFilterA);
        s.shortFilter = s.leqFilter;
        s.peakFilter = static_cast<uint32_t>(kFilterC);
    }
    s.rlz = settings_.getFloat(QStringLiteral("RLZ"));
    if (const TDaten* r = p_.settingsRecord) {
        const double cal = r->GetCalVal();
        s.kA = cal + r->GetKorr(kFilterA);
        s.kC = cal + r->GetKorr(kFilterC);
        s.messDauerMin = r->GetMessDauer();
        s.saveIntervalSec = r->GetDrawInterval() > 0 ? r->GetDrawInterval() : 10;
        s.leqLimit = r->GetRealLeqLimit();
        s.leqWarn = r->GetRealLeqWarn();
        s.peakLimit = r->GetRealPeakLimit();
        s.peakWarn = r->GetRealPeakWarn();
        // The short-period level's own thresholds are the preset's, judged with the same
        // rounding allowance as the rating level's whole-dB limits.
        const double allowance = s.leqLimit - r->GetMaxLEQ();
        s.shortLimit = s.leqLimit, s.shortWarn = s.leqWarn;
        if (IsReported(leqK.Status) && (leqK.Rot != leq.Rot || leqK.Gelb != leq.Gelb) &&
            !calibrating_ && !correcting_) {
            s.shortLimit = std::lround(leqK.Rot) + allowance;
            s.shortWarn = std::lround(leqK.Gelb) + allowance;
        }
    }
    MutexLock lock(snapMutex_);
    snap_ = s;
}

void MeasurementSession::ApplySettings() {
    if (settingsApplying_) settingsApplying_();
    if (p_.presets) preset_ = p_.presets->GetPreset(TSVPresetHandler::kCurrentId);
    if (p_.settingsRecord) {
        p_.settingsRecord->UpdateHeader([this](TDaten::HeaderEdit& r) {
            // The record measures against the preset's limits: the headroom
            // check, the pop-up level below and every measurement from here on.
            if (p_.presets) TakePresetLimits(preset_, r);
            r.SetNKS(preset_.naKoS);
        });
    }
    takeSnapshot();
    if (p_.vu) p_.vu->resetPeakLatch();
    // The alarm pop-up level: at the warning level (-1), else that many dB
    // below the limit.
    const int aeLimit = settings_.getInt(QStringLiteral("AELimit"));
    aeLimitIntern_ = aeLimit == -1 ? GetLeqWarnCorrected() : GetLeqLimitCorrected() - aeLimit;
    if (p_.calcer) p_.calcer->ResetCalculation(clock_.networkOffsetMs());
}

bool MeasurementSession::setCalibrating(bool on) {
    if (GetMessungLaeuft() || calibrating_ == on) return false;
    calibrating_ = on;
    statusMessung_ = on ? 3 : 0;
    takeSnapshot();
    if (p_.calcer) p_.calcer->ResetCalculation(clock_.networkOffsetMs());
    return true;
}

bool MeasurementSession::setCorrecting(bool on) {
    if (GetMessungLaeuft() || calibrating_ || correcting_ == on) return false;
    correcting_ = on;
    statusMessung_ = on ? 5 : 0;
    takeSnapshot();
    if (p_.calcer) p_.calcer->ResetCalculation(clock_.networkOffsetMs());
    return true;
}

SetupCheck MeasurementSession::CheckSetup(bool report) {
    if (!p_.settingsRecord) return setup_;
    {
        Section s(*this);
        setup_ = CheckSetupRecord(*p_.settingsRecord);
        takeSnapshot();
    }
    sink_.post(NotifyCode::Readiness, 0);
    // The message is shown outside the section: its event loop may deliver
    // notifications that take the section themselves.
    if (report && ui_ && (!setup_.calValid || !setup_.corrValid)) {
        QString msg;
        if (!setup_.calValid)
            msg += text(textid::readiness::kCalibrationInvalid) + QStringLiteral("\r\n") +
                   text(textid::readiness::kCalibrateNow) + QStringLiteral("\r\n\r\n");
        if (!setup_.corrValid)
            msg += text(textid::readiness::kCorrectionsInvalid) +
                   text(textid::readiness::kDetermineCorrections) + QStringLiteral("\r\n");
        ui_->showMessage(msg, textid::program::kCaption);
    }
    if (p_.calcer) p_.calcer->ResetCalculation(clock_.networkOffsetMs());
    return setup_;
}

Readiness MeasurementSession::UpdateReadiness() {
    ReadinessInput in;
    in.audioRunning = (state_.AudioStatus.load() & 1) != 0;
    if (const TDaten* r = p_.settingsRecord) {
        in.validCalibration = r->GetCalTime() > 0 && r->IsValidCal();
        in.correctionTimeSet = r->GetKorrTime(kFilterA) > 0;
    }
    const int ref = settings_.getInt(QStringLiteral("ASIOInputIDV"));
    in.twoMicsWithoutReference =
        settings_.getBool(QStringLiteral("useTwoMics")) &&
        settings_.getInt(QStringLiteral("IOMode")) == kIoModeAsio &&
        (ref < 0 || ref == settings_.getInt(QStringLiteral("ASIOInputID")));
    readiness_ = EvaluateReadiness(in);
    return readiness_;
}

// --- start

StartRefusal MeasurementSession::refuse(StartRefusal why) {
    statusMessung_ = 0;
    return why;
}

bool MeasurementSession::headroomRefused() {
    const bool leqRated = IsReported(preset_.messungen[0].Status);
    const bool leqKRated = IsReported(preset_.messungen[1].Status);
    if (!(GetLeqLimitCorrected() > GetAKorrA()) || !(leqRated || leqKRated)) return false;
    if (ui_) {
        QString msg = text(textid::readiness::kLimitAboveHeadroom);
        msg.replace(QStringLiteral("%s"), label(leqRated ? 0 : 1));
        ui_->showMessage(msg, textid::readiness::kInsufficientHeadroom);
    }
    return true;
}

void MeasurementSession::prepareSettingsRecord(bool autoStart) {
    QString vor = preset_.vor;
    if (autoStart)
        vor += QStringLiteral(" (") + text(textid::measurement::kAutoStart) + QStringLiteral(")");
    p_.settingsRecord->UpdateHeader([&](TDaten::HeaderEdit& r) { PrepareHeader(r, preset_, vor); });
}

bool MeasurementSession::ensureCorrectionType() {
    TDaten& r = *p_.settingsRecord;
    if (IsChosen(r.GetKorrArt())) return true;
    // The correction-factor procedure chooses the kind. Until it is part of
    // the program, a set-up whose corrections are all zero is what its
    // "no correction" kind describes; any other set-up cannot start.
    for (int id : {1, 2, 4})
        if (r.GetKorr(id) != 0.0) return false;
    r.SetKorrArt(CorrectionKind::NoCorrection);
    return true;
}

// Reserves a name the operator gave: a new file at once; an existing one
// only when it may be replaced (askFirst: the operator agrees). A declined
// name is cleared. A name that cannot be created stays: the disk check
// refuses it.
StartRefusal MeasurementSession::reserveNamed(QString& name, bool askFirst) {
    switch (reservation_.reserve(name, false)) {
        case FileReservation::Result::Held:
        case FileReservation::Result::Failed:
            return StartRefusal::None;
        case FileReservation::Result::InUse:
            return StartRefusal::FileInUse;
        case FileReservation::Result::Exists:
            break;
    }
    if (askFirst && !(ui_ && ui_->confirmReplace(name))) {
        name.clear();
        return StartRefusal::None;
    }
    return reservation_.reserve(name, true) == FileReservation::Result::InUse
               ? StartRefusal::FileInUse
               : StartRefusal::None;
}

// The first free automatic name in `dir`, taken atomically: two starts in
// the same second (in one or two programs) never share a name.
bool MeasurementSession::reserveAutoName(const QString& dir, QString& name) {
    const TDateTime now = clock_.ProgramClock();
    for (int k = 0; k < kMaxAutoNames; ++k) {
        name = AutoFileCandidate(dir, now, k);
        const FileReservation::Result r = reservation_.reserve(name, false);
        if (r == FileReservation::Result::Held) return true;
        if (r == FileReservation::Result::Failed) return false;
    }
    return false;
}

StartRefusal MeasurementSession::chooseFileName(bool autoStart, QString& name) {
    name.clear();
    if (settings_.getBool(QStringLiteral("FileName"))) {
        name = withSuffix(settings_.getString(QStringLiteral("Dateiname")));
        if (!name.isEmpty()) {
            const StartRefusal r =
                reserveNamed(name, settings_.getBool(QStringLiteral("OverWritePrompt")));
            if (r != StartRefusal::None && !autoStart) return r;
            if (r != StartRefusal::None) name.clear();
        }
    } else if (settings_.getBool(QStringLiteral("AutoFileName"))) {
        const QString dir = settings_.getString(QStringLiteral("Verzeichnis"));
        if (!dir.isEmpty() && QDir(dir).exists()) reserveAutoName(dir, name);
    }
    if (name.isEmpty() && ui_) {
        name = withSuffix(ui_->askSaveName(userPfad_, QString()));
        // The save dialog has asked about an existing file itself.
        if (!name.isEmpty()) {
            const StartRefusal r = reserveNamed(name, false);
            if (r != StartRefusal::None && !autoStart) return r;
            if (r != StartRefusal::None) name.clear();
        }
    }
    if (name.isEmpty()) {
        // An unattended start must not end without a file: it measures into
        // an automatic name in the user folder.
        if (!autoStart) return StartRefusal::FileNameRefused;
        reserveAutoName(userPfad_, name);
    }
    return StartRefusal::None;
}

StartRefusal MeasurementSession::diskCheck(const QString& name) const {
    // The reservation has created the file, or holds the existing one.
    if (!reservation_.held() || reservation_.name() != name) return StartRefusal::FileNotCreatable;
    const QFileInfo fi(name);
    if (!fi.isWritable() && !QFileInfo(fi.absolutePath()).isWritable())
        return StartRefusal::FileNotCreatable;
    // A file nobody may write (a finished, locked measurement) would refuse
    // the save at the end: it is refused now.
    // (The "user" bits ask the system whether this process may write, which
    // is always yes for root; the mode bits are what the save looks at.)
    constexpr auto kAnyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (!(fi.permissions() & kAnyWrite)) return StartRefusal::FileNotCreatable;
    if (freeBytes_ && freeBytes_(fi.absolutePath()) < kMinFreeBytes) return StartRefusal::DiskFull;
    return StartRefusal::None;
}

StartRefusal MeasurementSession::StartMessung(bool autoStart) {
    if (GetMessungLaeuft() || stopping_ || endPending_) return StartRefusal::AlreadyMeasuring;
    if (!partsReady()) return StartRefusal::NoEngine;
    mMemoLines_.clear();
    sink_.post(NotifyCode::MicMode, 1);  // a measurement runs on one microphone
    canSetForeGround_ = true;
    startLineIndex_ = 0;
    ApplySettings();
    if (headroomRefused()) return refuse(StartRefusal::Headroom);
    prepareSettingsRecord(autoStart);
    if (!ensureCorrectionType()) return refuse(StartRefusal::NoCorrectionType);

    TDaten& rec = *p_.settingsRecord;
    const QString settingsName = rec.GetSaveName();
    QString name;
    const StartRefusal named = chooseFileName(autoStart, name);
    rec.SetSaveName(settingsName);
    // An unattended start asks nothing and goes even into a file that cannot
    // be written: it ends in the emergency copy then.
    if (!autoStart) {
        StartRefusal r = named;
        if (r == StartRefusal::None) r = confirmStart(name, diskCheck(name));
        if (r == StartRefusal::None) r = confirmHeadroom();
        if (r != StartRefusal::None) {
            // No trace: a file created for the name is removed again.
            reservation_.release();
            return refuse(r);
        }
    }
    go(name);
    return StartRefusal::None;
}

// The start check: where, what, into which file, and the calibration's age.
// Only a passed file check lets the start go; without an operator a start
// goes only with a calibrated instrument.
StartRefusal MeasurementSession::confirmStart(const QString& name, StartRefusal fileCheck) {
    const TDaten& rec = *p_.settingsRecord;
    StartCheckFacts f;
    f.langId = CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
    f.veranstaltung = rec.GetVeranstaltung();
    f.plz = rec.GetPLZ();
    f.ort = rec.GetORT();
    f.adresse = rec.GetAdresse();
    f.preset = preset_;
    f.presetName = f.langId == kLangGerman ? preset_.InfoD : preset_.InfoE;
    f.fileStatus = fileCheck == StartRefusal::None       ? FileStatus::Ok
                   : fileCheck == StartRefusal::DiskFull ? FileStatus::NoDiskSpace
                                                         : FileStatus::NotCreatable;
    f.fileName = QDir::toNativeSeparators(name);
    // A calibration value the set-up check will replace is no calibration.
    f.calTime = finiteIn(rec.GetCalVal(), kCalMin, kCalMax) ? rec.GetCalTime() : 0;
    f.now = clock_.ProgramClock();
    const StartCheckContent content = BuildStartCheck(f);

    StartCheckResult answer =
        content.startVisible ? StartCheckResult::Go : StartCheckResult::Cancel;
    if (ui_) answer = ui_->confirmStart(content);
    // The file that cannot be written is refused whatever the answer.
    if (answer == StartCheckResult::Go && fileCheck != StartRefusal::None)
        answer = StartCheckResult::Cancel;
    switch (answer) {
        case StartCheckResult::Go:
            return StartRefusal::None;
        case StartCheckResult::Calibrate:
            return StartRefusal::CalibrateFirst;
        case StartCheckResult::Options:
            return StartRefusal::OptionsFirst;
        case StartCheckResult::ReportData:
            return StartRefusal::ReportDataFirst;
        case StartCheckResult::Cancel:
            break;
    }
    if (fileCheck != StartRefusal::None) return fileCheck;
    return ui_ ? StartRefusal::Cancelled : StartRefusal::NoCalibration;
}

// The peak headroom warning, when the chain cannot show the peak limit. The
// operator's description of how the peak is limited otherwise is kept
// whichever way the window closed. Without an operator the start goes: the
// peak is still measured (as high as the chain reaches) and clipping is
// counted into the record.
StartRefusal MeasurementSession::confirmHeadroom() {
    TDaten& rec = *p_.settingsRecord;
    if (!HeadroomWarningDue(rec.GetRealPeakLimit(), GetCRef(), preset_) || !ui_)
        return StartRefusal::None;
    const int lang = CurrentLanguage() == kLangGerman ? kLangGerman : kLangEnglish;
    const HeadroomAnswer a =
        ui_->confirmHeadroom(BuildHeadroomWarning(GetCRef(), rec.GetLimitText(), lang));
    rec.SetLimitText(a.limitText);
    switch (a.result) {
        case HeadroomResult::Go:
            return StartRefusal::None;
        case HeadroomResult::Calibrate:
            return StartRefusal::CalibrateFirst;
        case HeadroomResult::Cancel:
            break;
    }
    return StartRefusal::Cancelled;
}

void MeasurementSession::go(const QString& name) {
    TDaten& rec = *p_.settingsRecord;
    TDaten& mr = *p_.measurementRecord;
    lastBackup_ = clock_.ProgramClock();
    statusMessung_ = 2;
    ++statusInfo_;
    settings_.set(QStringLiteral("LastProt"), name);
    const QString base = name.left(name.size() - 4);

    CheckSetup(false);
    statusLeq_ = statusLeqK_ = statusPeak_ = -1;
    startTime_ = clock_.ProgramClock();
    rec.SetStartTime(startTime_);

    mr.SetDaten(rec);
    mr.ClearWerte();
    mr.ClearBlock();
    mr.ClearSms();
    mr.UpdateHeader([&](TDaten::HeaderEdit& h) {
        h.SetPeakMax(0, 0);
        h.SetLEQmax(0, 0);
        h.SetLEQKmax(0, 0);
        h.SetStartTime(startTime_);
        h.SetStopTime(0);
        h.SetSaveName(name);
        h.SetNKS(preset_.naKoS);
        if (!inputName_.isEmpty()) h.SetSoundCard(inputName_);
    });
    maxPeak_ = maxLeq_ = maxLeqK_ = 0;
    maxPeakTime_ = maxLeqTime_ = maxLeqKTime_ = 0;
    recTrack_ = 0;
    recordingFile_.clear();
    recTitle_ = rec.GetVeranstaltung().toLatin1();
    settings_.writeMarker(QStringLiteral("Messung"), 1);
    mr.CopyTo(*p_.anzeigeDaten);

    takeSnapshot();
    p_.calcer->ResetCalculation(clock_.networkOffsetMs());
    lastStoredValue_ = -1;
    lastBlockId_ = 0;
    emergencyCopy_.clear();
    invalidSeen_ = p_.ring ? p_.ring->InvalidSampleCount() : 0;
    invalidBurst_ = 0;

    mMemoLines_ << dateTimeText(startTime_) + text(textid::measurement::kStartedEvent) << QString()
                << QFileInfo(base).fileName() + QStringLiteral(".SVM") << QStringLiteral("***");
    statusLine_ = text(textid::measurement::kStartedStatus) + dateTimeText(startTime_);
    if (ratingBlocks()) {
        startLineIndex_ = static_cast<int>(mMemoLines_.size());
        mMemoLines_ << dateTimeText(startTime_) + QLatin1Char(' ') +
                           text(textid::measurement::kPeriodStarted);
    } else {
        startLineIndex_ = 0;
    }
    settings_.writeMarker(QStringLiteral("Laeuft"), true);
    settings_.writeMarker(QStringLiteral("Start"), startTime_);

    werteClipLatch_ = blockClipLatch_ = clipCount();
    limitPoppedUp_ = false;
    startBackup();
    // Last: the first value notification finds everything in place.
    state_.MessungLaeuft.store(true);
    if (ui_) ui_->measuringChanged(true);
}

// --- hand-over

bool MeasurementSession::staleValue(int32_t count) const {
    const TSaveIT6 v = p_.wert->GetSaveData(count);
    // A value stamped before the start belongs to the idle run before the
    // engine took its reset: the engine stamps the end of each interval.
    return v.id != count || v.TimeStamp < startTime_;
}

void MeasurementSession::takeValues(int32_t upTo) {
    TDaten& mr = *p_.measurementRecord;
    // Only the engine's last values are still there to fetch.
    const int32_t first = std::max(lastStoredValue_ + 1, upTo - TWertCreate::kRingSize + 1);
    for (int32_t i = first; i <= upTo; ++i) {
        TSaveIT6 v = p_.wert->GetSaveData(i);
        if (v.id != i || v.leq <= -1.0 || v.TimeStamp < startTime_) continue;
        const int32_t clips = clipCount();
        v.clipCount = clips - werteClipLatch_;
        werteClipLatch_ = clips;
        mr.AddWert(v);
        p_.anzeigeDaten->AddWert(v);
    }
    lastStoredValue_ = std::max(lastStoredValue_, upTo);
}

void MeasurementSession::OnNewValue(int64_t count) {
    if (!GetMessungLaeuft() || !partsReady() || lastStoredValue_ >= count) return;
    const auto n = static_cast<int32_t>(count);
    if (staleValue(n)) return;
    takeValues(n);
    sink_.post(NotifyCode::PeriodicSave, 0);
    sink_.post(NotifyCode::RedrawGraph, 0);
}

void MeasurementSession::appendBlock(TBlockDaten7 b) {
    // A block is stored once; a stop whose wait timed out finds the previous
    // block again.
    if (b.id <= lastBlockId_) return;
    const int32_t clips = clipCount();
    b.clipCount = clips - blockClipLatch_;
    blockClipLatch_ = clips;
    const int index = p_.measurementRecord->AddBlock(b);
    p_.anzeigeDaten->AddBlock(b);
    lastBlockId_ = b.id;
    sink_.post(NotifyCode::BlockLog, index);
}

void MeasurementSession::OnNewBlock(int64_t blockNumber) {
    if (!partsReady()) return;
    if (blockNumber <= 0) {
        statusLine_ = text(textid::measurement::kNextPeriodEnds) +
                      dateTimeText(p_.wert->GetNextBlockTimeLocal());
        return;
    }
    if (!GetMessungLaeuft()) return;
    Section s(*this);
    // Inside a stop (a nested event loop) the stop takes the block itself.
    if (sectionNested() || stopping_) return;
    const TBlockDaten7 b = p_.wert->GetBlockData();
    appendBlock(b);
    statusLine_ = text(textid::measurement::kPeriodStartedStatus) + dateTimeText(b.start) +
                  text(textid::measurement::kPeriodEnds) + dateTimeText(b.ende);
}

void MeasurementSession::OnBlockLog(int64_t blockIndex) {
    if (!p_.measurementRecord || !ratingBlocks()) return;
    if (blockIndex < 0 || blockIndex >= p_.measurementRecord->GetNumBlocks()) return;
    TBlockDaten7 b;
    p_.measurementRecord->GetBlock(static_cast<int>(blockIndex), b);
    writeBlockLog(b);
    if (GetMessungLaeuft() && p_.wert)
        statusLine_ = text(textid::measurement::kNextPeriodEnds) +
                      dateTimeText(p_.wert->GetNextBlockTimeLocal());
}

void MeasurementSession::writeBlockLog(const TBlockDaten7& b) {
    const TDaten& mr = *p_.measurementRecord;
    const int nks = mr.GetNKS();
    auto level = [nks](double v) {
        return v > 0 ? QString::number(v, 'f', nks) : QStringLiteral("---");
    };
    while (mMemoLines_.size() > startLineIndex_)
        mMemoLines_.removeLast();
    mMemoLines_ << dateTimeText(b.start) + QLatin1Char(' ') +
                       text(textid::measurement::kPeriodStarted);
    mMemoLines_ << label(0) + QStringLiteral(": ") + level(b.leq) + QLatin1Char(' ') +
                       UnitLabel(static_cast<int>(GetLEQFilter())).trimmed();
    if (b.LeqHighTime > 0)
        mMemoLines_ << QStringLiteral("LEQ > %1dB ").arg(mr.GetMaxLEQ()) +
                           text(textid::measurement::kAt) + QLatin1Char(' ') +
                           dateTimeText(b.LeqHighTime);
    mMemoLines_ << dateTimeText(b.PeakHighTime) + QStringLiteral(": Peak ") + level(b.dBCMax) +
                       QLatin1Char(' ') + UnitLabel(static_cast<int>(GetPeakFilter())).trimmed();
    mMemoLines_ << dateTimeText(b.ende) + QLatin1Char(' ') + text(textid::measurement::kPeriodEnded)
                << QStringLiteral("***");
    if (GetMessungLaeuft()) {
        startLineIndex_ = static_cast<int>(mMemoLines_.size());
        mMemoLines_ << dateTimeText(b.ende) + QLatin1Char(' ') +
                           text(textid::measurement::kPeriodStarted);
    }
}

void MeasurementSession::OnMaxPeak() {
    if (!GetMessungLaeuft() || !p_.wert) return;
    maxPeak_ = p_.wert->GetMaxPeak();
    maxPeakTime_ = p_.wert->GetMaxPeakTime();
}

void MeasurementSession::OnMaxLeq() {
    if (!p_.wert) return;
    maxLeq_ = p_.wert->GetMaxLeq();
    maxLeqTime_ = p_.wert->GetMaxLeqTime();
    maxLeqK_ = p_.wert->GetMaxLeqK();
    maxLeqKTime_ = p_.wert->GetMaxLeqKTime();
    sink_.post(NotifyCode::MaxLines, 0);
}

void MeasurementSession::OnMaxLines() {
    if (!GetMessungLaeuft() || ratingBlocks() || !p_.measurementRecord) return;
    const int nks = p_.measurementRecord->GetNKS();
    while (mMemoLines_.size() > startLineIndex_)
        mMemoLines_.removeLast();
    mMemoLines_ << TSVPresetHandler::GetInfo(preset_, 1) + text(textid::measurement::kMaximum) +
                       QString::number(maxLeqK_, 'f', nks) +
                       UnitLabel(static_cast<int>(GetLEQFilter()));
    mMemoLines_ << text(textid::measurement::kReachedAt) + timeText(maxLeqKTime_) +
                       text(textid::measurement::kOnDate) + dateText(maxLeqKTime_);
}

void MeasurementSession::OnAlarm(NotifyCode code, int64_t stateArg) {
    const int st = static_cast<int>(stateArg);
    int& remembered = code == NotifyCode::PeakAlarm   ? statusPeak_
                      : code == NotifyCode::LeqKAlarm ? statusLeqK_
                                                      : statusLeq_;
    // Events only for transitions through the limit; warnings log nothing.
    if (code != NotifyCode::LeqKAlarm && GetMessungLaeuft()) {
        const bool peak = code == NotifyCode::PeakAlarm;
        const QString lbl = label(peak ? 2 : 0);
        if (st == 2 && remembered < 2) {
            event(text(textid::alarm::kExceeded) + QLatin1Char(' ') + lbl, true);
            if (settings_.getBool(QStringLiteral("recRecordP"))) RecordExceedance();
        } else if (st < 2 && remembered == 2) {
            // The recording goes on for its run time after the level fell.
            if (recording()) recorder_->ReTrigger();
            if (peak || !ratingBlocks())
                event(text(textid::alarm::kFellBelow) + QLatin1Char(' ') + lbl, false);
        }
    }
    remembered = st;
}

void MeasurementSession::OnBlockOverLimit(int64_t /*arg*/) {
    if (!GetMessungLaeuft() || !p_.wert || !p_.measurementRecord) return;
    if (ratingBlocks()) {
        const TDateTime t = p_.calcer ? p_.calcer->GetLeqHighTime() : clock_.ProgramClock();
        mMemoLines_ << QStringLiteral("LEQ > %1 dB ").arg(p_.measurementRecord->GetMaxLEQ()) +
                           text(textid::measurement::kAt) + timeText(t);
    } else {
        OnMaxLeq();
    }
}

void MeasurementSession::OnPeriodicSave() {
    if (!GetMessungLaeuft() || !p_.measurementRecord || !p_.wert) return;
    const TDateTime now = clock_.ProgramClock();
    if (std::floor((now - lastBackup_) * kSecondsPerDay) > GetSaveIntervalSec()) lastBackup_ = now;
    p_.measurementRecord->SetLEQ120(p_.wert->GetLeq120());
    p_.measurementRecord->SetLeqFull(p_.wert->GetLeqFull());
    backupNow();
}

// The backup of the measurement into the data folder. A measurement whose
// backup cannot be started or written goes on (the file is still saved at
// the stop); the operator learns it from the event list.
void MeasurementSession::startBackup() {
    backupFailing_ = false;
    if (backupFolder_.isEmpty()) return;
    const SaveResult r = backup_.StartMessung(*p_.measurementRecord, backupFolder_);
    if (!r) {
        backupFailing_ = true;
        event(QStringLiteral("No backup of this measurement: %1").arg(r.error), true);
    }
}

void MeasurementSession::backupNow() {
    if (!backup_.active()) return;
    const BackupOutcome out = backup_.SecSave(*p_.measurementRecord, true);
    // The trace that support, and the tests of a killed program, go by.
    if (out.status && out.wrote)
        qCInfo(lcShell) << "backup holds" << p_.measurementRecord->GetWerteAnzahl() << "values";
    if (!out.status && !backupFailing_) {
        backupFailing_ = true;
        event(QStringLiteral("The backup could not be written (%1); the measurement goes on")
                  .arg(out.status.error),
              true);
    } else if (out.status && backupFailing_) {
        backupFailing_ = false;
        event(QStringLiteral("The backup is written again"), false);
    }
}

// --- recording of exceedances

void MeasurementSession::AudioInputStarted() {
    if (GetMessungLaeuft() || !p_.shared) return;
    stopRecorder();
    if (!p_.shared->recordTap.allocate()) sink_.post(NotifyCode::EngineError, 1);
}

void MeasurementSession::AudioInputStopping() {
    if (GetMessungLaeuft() || !p_.shared) return;
    // The reader first: the tap is freed only once nothing reads it.
    stopRecorder();
    p_.shared->recordTap.release();
}

bool MeasurementSession::recording() const {
    return recorder_ && recorder_->running();
}

// The measurement file's name without its extension; a measurement without
// a file name records into the user folder, never the working directory.
QString MeasurementSession::recordingBase() const {
    const QString name = p_.measurementRecord->GetSaveName();
    if (name.size() >= 4) return name.left(name.size() - 4);
    return QDir(userPfad_).filePath(
        QStringLiteral("Dummy_Save%1").arg(QRandomGenerator::global()->bounded(6009)));
}

void MeasurementSession::RecordExceedance() {
    if (!GetMessungLaeuft() || !partsReady()) return;
    if (recording()) {
        recorder_->ReTrigger();
        return;
    }
    stopRecorder();  // a finished one whose notice has not arrived yet
    const QString base = recordingBase();
    if (freeBytes_ && freeBytes_(QFileInfo(base).absolutePath()) < kMinFreeBytes) {
        event(text(textid::startcheck::kNoDiskSpace), true);
        return;
    }
    RecordingFile file = CreateRecordingFile(QFile::encodeName(base).toStdString(), recTrack_ + 1);
    const QString name = QFile::decodeName(QByteArray::fromStdString(file.name));
    if (file.fd < 0) {
        event(text(textid::recording::kNotCreatable) + name, true);
        return;
    }
    recTrack_ = file.number;
    // Limits of the options: a pre-run within the tap (TRecordIt keeps it
    // there), and at most an hour of samples held in memory.
    constexpr int kMaxRecordSeconds = 3600;
    const int32_t rate = GetSampleRate();
    const int pre = std::clamp(settings_.getInt(QStringLiteral("recVor")), 0, kMaxRecordSeconds);
    const int run = std::clamp(settings_.getInt(QStringLiteral("recNach")), 0, kMaxRecordSeconds);
    const int most = std::clamp(settings_.getInt(QStringLiteral("recMax")), 0, kMaxRecordSeconds);
    auto r = std::make_unique<TRecordIt>(p_.shared->recordTap, sink_);
    r->Init(std::move(file), pre * rate, run, recTrack_, most, rate, recTitle_.toStdString());
    if (!r->Start()) {
        event(QStringLiteral("Start Record failed: ") + name, true);
        return;
    }
    recorder_ = std::move(r);
    recordingFile_ = name;
    event(name.right(100), false);
}

void MeasurementSession::OnRecorderEnded(int64_t track) {
    // A notice of a recorder already joined (at a stop) finds none to forget.
    if (recorder_ && recorder_->track() == track && recorder_->finished()) stopRecorder();
}

void MeasurementSession::stopRecorder() {
    if (!recorder_) return;
    recorder_->StopRec();
    recorder_->WaitFor();
    recorder_.reset();
}

void MeasurementSession::OnLiveValues(int64_t arg) {
    if (arg != 15 || !GetMessungLaeuft() || !p_.wert) return;
    noteInvalidSamples(false);
    double leq = 0, factor = 0;
    p_.wert->GetLeq(leq, factor);
    if (leq <= aeLimitIntern_) {
        limitPoppedUp_ = false;
    } else if (!limitPoppedUp_) {
        limitPoppedUp_ = true;
        sink_.post(NotifyCode::LimitPopup, 0);
    }
}

// Samples the input delivered as NaN, infinite or out of range were measured
// as silence: one event per burst, recorded once a live-values poll finds no
// new ones, or at the stop.
void MeasurementSession::noteInvalidSamples(bool atStop) {
    if (!p_.ring) return;
    const uint64_t total = p_.ring->InvalidSampleCount();
    const uint64_t fresh = total - invalidSeen_;
    invalidSeen_ = total;
    invalidBurst_ += fresh;
    if (invalidBurst_ == 0 || (fresh > 0 && !atStop)) return;
    event(QStringLiteral("Invalid samples replaced by silence: %1").arg(invalidBurst_), true);
    invalidBurst_ = 0;
}

void MeasurementSession::OnDurationReached(int64_t mode) {
    if (GetMessungLaeuft()) StopMessung(static_cast<StopMode>(mode));
}

void MeasurementSession::OnEngineTrouble(int64_t arg) {
    static const char* const kTexts[] = {"Calcer Global Crash", "Record Data Problem",
                                         "Record First Assign Crash"};
    if (arg >= 0 && arg < 3) {
        event(QString::fromLatin1(kTexts[arg]), true);
        if (!GetMessungLaeuft() && ui_)
            ui_->showMessage(QString::fromLatin1(kTexts[arg]), textid::program::kCaption);
        return;
    }
    event(QString::number(arg - lastEngineTrouble_), false);
    lastEngineTrouble_ = static_cast<int>(arg);
}

NotRespondingAnswer MeasurementSession::OnAudioNotResponding(const QString& deviceName) {
    QString msg = text(textid::audio::kDeviceNotResponding) + QStringLiteral("\r\n") + deviceName +
                  QStringLiteral("\r\n") + text(textid::audio::kInputStopped);
    if (GetMessungLaeuft()) {
        StopMessung(StopMode::Forced);
        msg += QStringLiteral("\r\n") + text(textid::audio::kMeasurementStopped);
    }
    if (!text(textid::audio::kNotRespondingNote).isEmpty())
        msg += QStringLiteral("\r\n") + text(textid::audio::kNotRespondingNote);
    return ui_ ? ui_->askNotResponding(msg, textid::readiness::kAudioNotRunning)
               : NotRespondingAnswer::Acknowledged;
}

// --- stop

bool MeasurementSession::StopMessung(StopMode stopMode) {
    if (stopping_ || !GetMessungLaeuft() || !partsReady()) return false;
    canSetForeGround_ = false;
    if (stopMode == StopMode::User && ui_) {
        const bool exit = ui_->confirmStop();
        // While the question was open another stop may have ended the
        // measurement (its end time, a lost device): it is not ended twice.
        if (!exit || stopping_ || !GetMessungLaeuft()) {
            canSetForeGround_ = true;
            return false;
        }
    }
    stopping_ = true;
    saved_ = rescueTried_ = false;
    saveError_.clear();
    p_.measurementRecord->SetOffTimeNach(0);
    // The recording's file is written before the measurement's.
    stopRecorder();
    stopRecording();
    // The last values and block reach the backup before the file is saved:
    // a save that fails, or a crash during it, leaves them restorable.
    backupNow();
    settings_.writeMarker(QStringLiteral("Laeuft"), false);
    settings_.writeMarker(QStringLiteral("Messung"), 2);
    mMemoLines_ << dateTimeText(clock_.ProgramClock()) + text(textid::measurement::kStoppedEvent);
    saveOrRescue();
    statusMessung_ = 0;
    ++statusInfo_;
    const bool atOnce = EndsAtOnce(stopMode, preset_.endDirect, preset_.offCheck,
                                   settings_.getInt(QStringLiteral("pwLength")));
    // The end-of-measurement window takes over until its "Done"; without
    // one the measurement ends as by that button, without a password.
    if (!atOnce && ui_ && ui_->openEndWindow(preset_.offCheck))
        endPending_ = true;
    else
        endMeasurement(atOnce ? stopMode : StopMode::User, QString());
    sink_.post(NotifyCode::RedrawGraph, 0);
    stopping_ = false;
    return true;
}

bool MeasurementSession::FinishMessung(const QString& password) {
    if (!endPending_) return false;
    endPending_ = false;
    endMeasurement(StopMode::User, password);
    return true;
}

bool MeasurementSession::FinishPendingForced(const QString& eventText) {
    if (!endPending_) return false;
    if (!eventText.isEmpty() && p_.measurementRecord) p_.measurementRecord->AddSms(eventText);
    const QString password = ui_ ? ui_->closeEndWindow() : QString();
    endPending_ = false;
    endMeasurement(StopMode::Forced, password);
    return true;
}

void MeasurementSession::stopRecording() {
    Section s(*this);
    TDaten& mr = *p_.measurementRecord;
    noteInvalidSamples(true);
    state_.MessungLaeuft.store(false);
    p_.calcer->StopIt();
    const bool confirmed =
        stopWait_ ? stopWait_(kStopWaitMs) : p_.shared->CalcStopEvent.waitFor(kStopWaitMs);
    const TBlockDaten7 b = p_.wert->GetBlockData();
    const bool lastBlock = ratingBlocks() && b.id > lastBlockId_;
    mr.SetStopTime(lastBlock ? b.ende : clock_.ProgramClock());
    statusLine_ = text(textid::program::kCaption);
    // The measuring flag is already down: the values the engine handed over
    // up to its stop are taken here directly, not through the notification.
    const TSaveIT6 newest = p_.wert->GetSaveData(-1);
    if (newest.id > 0) takeValues(newest.id);
    if (lastBlock) appendBlock(b);
    const TWertCreate& w = *p_.wert;
    const double peak = w.GetMaxPeak(), leq = w.GetMaxLeq(), leqK = w.GetMaxLeqK();
    const TDateTime peakTime = w.GetMaxPeakTime(), leqTime = w.GetMaxLeqTime(),
                    leqKTime = w.GetMaxLeqKTime();
    const double leq120 = w.GetLeq120(), leqFull = w.GetLeqFull();
    mr.UpdateHeader([&](TDaten::HeaderEdit& h) {
        h.SetPeakMax(peak, peakTime);
        h.SetLEQmax(leq, leqTime);
        h.SetLEQKmax(leqK, leqKTime);
        h.SetLEQ120(leq120);
        h.SetLeqFull(leqFull);
    });
    p_.anzeigeDaten->SetStopTime(mr.GetStopTime());
    if (!confirmed) event(QStringLiteral("Calcer stop timeout"), false);
    if (lastBlock) writeBlockLog(b);
}

void MeasurementSession::saveOrRescue() {
    TDaten& mr = *p_.measurementRecord;
    const SaveResult r = mr.SaveToFile(mr.GetSaveName(), QString());
    saved_ = r.ok;
    saveError_ = r.error;
    if (!saved_) saveFailure();
}

void MeasurementSession::endMeasurement(StopMode stopMode, const QString& password) {
    TDaten& mr = *p_.measurementRecord;
    if (stopMode == StopMode::Forced) emergencyCopy_ = makeEmergencyCopy();
    // A failed save runs the rescue once per stop, whether or not an older
    // file (or the name reserved at the start) is in the way.
    const SaveResult end =
        mr.EndMessung(password, settings_.getBool(QStringLiteral("MakeReadOnly")));
    if (end) {
        saved_ = true;
        saveError_.clear();
    } else {
        saveError_ = end.error;
        if (!rescueTried_) saveFailure();
    }
    // An empty reserved file left by a failed save is no measurement.
    reservation_.release();
    // The backup is removed once the measurement file holds it all; after a
    // failed save it stays for a restore.
    backup_.Finish(saved_);
    state_.MessungLaeuft.store(false);
    settings_.writeMarker(QStringLiteral("Messung"), 0);
    if (settings_.getBool(QStringLiteral("useTwoMics")))
        sink_.post(NotifyCode::MicMode, kMicModeTwo);
    canSetForeGround_ = true;
    if (ui_) ui_->measuringChanged(false);
}

// The first folder that takes the copy gets it under its first free number,
// reserved exclusively: two measurements ending at once never share a copy.
// A folder that cannot be written (a removed stick, a full disk) passes the
// copy on to the next.
QString MeasurementSession::makeEmergencyCopy() {
    for (qsizetype i = 0; i < emergencyFolders_.size(); ++i) {
        // The measurement's own folder is not made again when it has gone
        // (a removed drive leaves its empty mount point): the next one is.
        const QString& folder = emergencyFolders_[i];
        if (folder.isEmpty() || !(QDir(folder).exists() || (i > 0 && QDir().mkpath(folder))))
            continue;
        for (int n = 0; n < kMaxEmergencyCopies; ++n) {
            const QString name = QDir(folder).filePath(QStringLiteral("Notstop%1.svm").arg(n));
            FileReservation copy;
            const FileReservation::Result r = copy.reserve(name, false);
            if (r == FileReservation::Result::Exists || r == FileReservation::Result::InUse)
                continue;
            if (r == FileReservation::Result::Held &&
                p_.measurementRecord->SaveToFile(name, QString()))
                return name;
            break;  // this folder cannot take it; the reservation removes the empty file
        }
    }
    return QString();
}

void MeasurementSession::saveFailure() {
    TDaten& mr = *p_.measurementRecord;
    rescueTried_ = true;
    emergencyCopy_ = makeEmergencyCopy();
    if (!ui_) return;
    // The file name with the system's reason, e.g. "No space left on device".
    QString msg = text(textid::files::kCouldNotSaveAs);
    const QString reason =
        saveError_.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(saveError_);
    msg.replace(QStringLiteral("%s"), mr.GetSaveName() + reason);
    ui_->showMessage(msg, textid::files::kCouldNotSave);
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QString name = ui_->askSaveName(userPfad_, QFileInfo(mr.GetSaveName()).fileName());
        if (name.size() < 4 || !mr.SaveToFile(name, QString())) continue;
        if (QFileInfo::exists(name)) {
            mr.SetSaveName(name);
            p_.anzeigeDaten->SetSaveName(name);
            saved_ = true;
        }
        return;
    }
}

// --- EngineConfig

#define SONVERA_SNAP(expr)      \
    MutexLock lock(snapMutex_); \
    return expr

int32_t MeasurementSession::GetSampleRate() const {
    SONVERA_SNAP(snap_.sampleRate);
}
bool MeasurementSession::UseSecondIn() const {
    // Only the loudest-location search listens to the reference microphone.
    return false;
}
double MeasurementSession::GetAKorrA() const {
    SONVERA_SNAP(snap_.kA);
}
int32_t MeasurementSession::GetPeakSamples() const {
    SONVERA_SNAP(snap_.peakSamples);
}
uint32_t MeasurementSession::GetPeakFilter() const {
    SONVERA_SNAP(snap_.peakFilter);
}
uint32_t MeasurementSession::GetLEQFilter() const {
    SONVERA_SNAP(snap_.leqFilter);
}
double MeasurementSession::GetCRef() const {
    SONVERA_SNAP(std::max(0.0, snap_.kC));
}
int32_t MeasurementSession::GetLeqSamples() const {
    SONVERA_SNAP(snap_.leqSamples);
}
int32_t MeasurementSession::GetSamplesLeqKurz() const {
    SONVERA_SNAP(snap_.leqKurzSamples);
}
uint32_t MeasurementSession::GetShortFilter() const {
    SONVERA_SNAP(snap_.shortFilter);
}
double MeasurementSession::GetShortLimitCorrected() const {
    SONVERA_SNAP(snap_.shortLimit);
}
double MeasurementSession::GetShortWarnCorrected() const {
    SONVERA_SNAP(snap_.shortWarn);
}
int32_t MeasurementSession::GetMessDauerMin() const {
    SONVERA_SNAP(snap_.messDauerMin);
}
int32_t MeasurementSession::GetSaveIntervalSec() const {
    SONVERA_SNAP(snap_.saveIntervalSec);
}
double MeasurementSession::GetLeqLimitCorrected() const {
    SONVERA_SNAP(snap_.leqLimit);
}
double MeasurementSession::GetLeqWarnCorrected() const {
    SONVERA_SNAP(snap_.leqWarn);
}
double MeasurementSession::GetPeakLimitCorrected() const {
    SONVERA_SNAP(snap_.peakLimit - std::max(0.0, snap_.kC));
}
double MeasurementSession::GetPeakWarnCorrected() const {
    SONVERA_SNAP(snap_.peakWarn - std::max(0.0, snap_.kC));
}
int32_t MeasurementSession::GetMicMode() const {
    return state_.MicMode.load();
}
double MeasurementSession::GetRLZ() const {
    SONVERA_SNAP(snap_.rlz);
}

#undef SONVERA_SNAP

}  // namespace sonvera
