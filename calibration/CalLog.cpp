#include "calibration/CalLog.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <span>

#include "data/ByteIO.h"
#include "data/ProgramClock.h"
#include "data/RegularFile.h"

namespace sonvera {

namespace {

// Leading and trailing blanks and control characters (code points up to
// U+0020, so line breaks of the remark editor too).
QString trimBlanks(const QString& s) {
    qsizetype first = 0;
    qsizetype last = s.size();
    while (first < last && s[first].unicode() <= 0x20)
        ++first;
    while (last > first && s[last - 1].unicode() <= 0x20)
        --last;
    return s.mid(first, last - first);
}

void writeText(ByteWriter& w, const QString& s) {
    for (const QChar c : s) {
        w.u8(static_cast<uint8_t>(c.unicode() & 0xFF));
        w.u8(static_cast<uint8_t>(c.unicode() >> 8));
    }
}

// A text of `size` bytes; false when the size cannot be a text we wrote (odd)
// or runs past the end. A size below 1 is an empty text.
bool readText(ByteReader& r, int32_t size, QString& out) {
    out.clear();
    if (size < 1) return true;
    if (size % 2 != 0 || !r.fits(size, 1)) return false;
    const std::span<const uint8_t> b = r.bytes(static_cast<size_t>(size));
    QString s(size / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        s[i] = QChar(static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8)));
    out = std::move(s);
    return true;
}

// Whether `mode` belongs to the family of `mask`; a mask of 3 tests the
// calibration family as the values 1, 2 and 3.
bool inFamily(int32_t mode, int32_t mask) {
    return (mode & mask) != 0;
}

}  // namespace

QByteArray EncodeCalLog(const std::vector<TCalLogData>& entries) {
    ByteWriter w;
    for (const TCalLogData& e : entries) {
        w.f64(e.TheInfo.Zeit);
        w.f64(e.TheInfo.RefVal);
        w.i32(e.TheInfo.cMode);
        w.i32(static_cast<int32_t>(2 * e.caler.size()));
        w.i32(static_cast<int32_t>(2 * e.Remark.size()));
        writeText(w, e.Remark);
        writeText(w, e.caler);
    }
    const std::vector<uint8_t>& d = w.data();
    return QByteArray(reinterpret_cast<const char*>(d.data()), static_cast<qsizetype>(d.size()));
}

DecodedCalLog DecodeCalLog(const QByteArray& bytes) {
    DecodedCalLog out;
    ByteReader r(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                          static_cast<size_t>(bytes.size())));
    while (!r.atEnd()) {
        if (!r.fits(kCalInfoBytes, 1)) {
            out.complete = false;
            break;
        }
        TCalLogData e;
        e.TheInfo.Zeit = r.f64();
        e.TheInfo.RefVal = r.f64();
        e.TheInfo.cMode = r.i32();
        e.TheInfo.cSize = r.i32();
        e.TheInfo.rSize = r.i32();
        if (!readText(r, e.TheInfo.rSize, e.Remark) || !readText(r, e.TheInfo.cSize, e.caler)) {
            out.complete = false;
            break;
        }
        out.entries.push_back(std::move(e));
    }
    return out;
}

int TCalLog::NumEntries() const {
    MutexLock hold(lock_);
    return static_cast<int>(entries_.size());
}

int TCalLog::NumEntriesF(int32_t theFilter) const {
    MutexLock hold(lock_);
    int n = 0;
    for (const TCalLogData& e : entries_)
        if ((e.TheInfo.cMode & theFilter) > 0) ++n;
    return n;
}

bool TCalLog::IsIdValid(int eId) const {
    MutexLock hold(lock_);
    return valid(eId);
}

int TCalLog::append(double rw, const QString& cName, const QString& rString, int32_t cModeL,
                    TDateTime daLa) {
    TCalLogData e;
    e.TheInfo.Zeit = daLa > 0 ? daLa : ProgramNow();
    e.TheInfo.RefVal = rw;
    e.TheInfo.cMode = cModeL;
    e.TheInfo.cSize = static_cast<int32_t>(2 * cName.size());
    e.TheInfo.rSize = static_cast<int32_t>(2 * rString.size());
    e.caler = cName;
    e.Remark = rString;
    entries_.push_back(std::move(e));
    return static_cast<int>(entries_.size()) - 1;
}

double TCalLog::AddKal(double rw, const QString& cName, const QString& rString, int32_t cModeL,
                       TDateTime daLa) {
    MutexLock hold(lock_);
    const bool calibration = cModeL == CalMode::Calibration || cModeL == 2;
    const int last = lastCalId(calibration ? CalMode::CalibrationFamily : cModeL);
    const double difference = last < 0 ? 0.0 : rw - entries_[last].TheInfo.RefVal;
    append(rw, cName, rString, cModeL, daLa);
    return difference;
}

int TCalLog::AddOff(double rw, const QString& cName, const QString& rString, int32_t cModeL,
                    TDateTime daLa) {
    MutexLock hold(lock_);
    return append(rw, cName, rString, cModeL, daLa);
}

int TCalLog::lastCalId(int32_t cModeL) const {
    for (int i = static_cast<int>(entries_.size()) - 1; i >= 0; --i) {
        const int32_t m = entries_[i].TheInfo.cMode;
        if (cModeL == CalMode::CalibrationFamily ? (m >= 1 && m <= 3) : m == cModeL) return i;
    }
    return -1;
}

int TCalLog::GetLastCalId(int32_t cModeL) const {
    MutexLock hold(lock_);
    return lastCalId(cModeL);
}

int TCalLog::GetLastOffId() const {
    MutexLock hold(lock_);
    for (int i = static_cast<int>(entries_.size()) - 1; i >= 0; --i)
        if (inFamily(entries_[i].TheInfo.cMode, CalMode::CheckFamily)) return i;
    return -1;
}

double TCalLog::GetDifference(int32_t modL, double vWert) const {
    MutexLock hold(lock_);
    const int last = lastCalId(modL);
    return last < 0 ? 0.0 : vWert - entries_[last].TheInfo.RefVal;
}

TDateTime TCalLog::GetLastCalDate(int32_t modL) const {
    MutexLock hold(lock_);
    const int last = lastCalId(modL);
    return last < 0 ? 0.0 : entries_[last].TheInfo.Zeit;
}

TDateTime TCalLog::GetEntryDateTime(int eId) const {
    MutexLock hold(lock_);
    return valid(eId) ? entries_[eId].TheInfo.Zeit : 0.0;
}

double TCalLog::GetEntryVal(int eId) const {
    MutexLock hold(lock_);
    return valid(eId) ? entries_[eId].TheInfo.RefVal : 0.0;
}

int32_t TCalLog::GetEntryMode(int eId) const {
    MutexLock hold(lock_);
    return valid(eId) ? entries_[eId].TheInfo.cMode : 0;
}

QString TCalLog::GetEntryCalStr(int eId) const {
    MutexLock hold(lock_);
    return valid(eId) ? entries_[eId].caler : QStringLiteral("---");
}

QString TCalLog::GetEntryRemark(int eId) const {
    MutexLock hold(lock_);
    return valid(eId) ? entries_[eId].Remark : QStringLiteral("---");
}

bool TCalLog::GetEntryIsPre(int eId) const {
    MutexLock hold(lock_);
    if (!valid(eId)) return false;
    const int32_t m = entries_[eId].TheInfo.cMode;
    return m == CalMode::Calibration || m == CalMode::CheckBefore;
}

bool TCalLog::GetEntryIsOff(int eId) const {
    MutexLock hold(lock_);
    return valid(eId) && inFamily(entries_[eId].TheInfo.cMode, CalMode::CheckFamily);
}

double TCalLog::GetDelta(int id) const {
    MutexLock hold(lock_);
    if (!valid(id)) return kNoDelta;
    const int32_t mode = entries_[id].TheInfo.cMode;
    const int32_t family = inFamily(mode, CalMode::CheckFamily)         ? CalMode::CheckFamily
                           : inFamily(mode, CalMode::CalibrationFamily) ? CalMode::CalibrationFamily
                                                                        : 0;
    if (family == 0) return kNoDelta;  // a kind of entry of neither family
    for (int i = id - 1; i >= 0; --i)
        if (inFamily(entries_[i].TheInfo.cMode, family))
            return entries_[id].TheInfo.RefVal - entries_[i].TheInfo.RefVal;
    return kNoDelta;
}

double TCalLog::GetAverage() const {
    MutexLock hold(lock_);
    if (entries_.empty()) return 0.0;
    double sum = 0;
    for (const TCalLogData& e : entries_)
        sum += e.TheInfo.RefVal;
    return sum / static_cast<double>(entries_.size());
}

double TCalLog::GetSD() const {
    MutexLock hold(lock_);
    const size_t n = entries_.size();
    if (n < 2) return 0.0;
    double mean = 0;
    for (const TCalLogData& e : entries_)
        mean += e.TheInfo.RefVal;
    mean /= static_cast<double>(n);
    double squares = 0;
    for (const TCalLogData& e : entries_)
        squares += (e.TheInfo.RefVal - mean) * (e.TheInfo.RefVal - mean);
    return std::sqrt(squares / static_cast<double>(n - 1));
}

bool TCalLog::RemoveEntry(int eId) {
    MutexLock hold(lock_);
    if (!valid(eId)) return false;
    entries_.erase(entries_.begin() + eId);
    return true;
}

void TCalLog::ClearAll() {
    MutexLock hold(lock_);
    entries_.clear();
}

void TCalLog::SetEntryRemark(int eId, const QString& remark) {
    MutexLock hold(lock_);
    if (!valid(eId)) return;
    TCalLogData& e = entries_[eId];
    e.Remark = trimBlanks(remark);
    e.TheInfo.rSize = static_cast<int32_t>(2 * e.Remark.size());
}

bool TCalLog::ShowEdit(double delta, int mode) {
    switch (mode) {
        case 1:
            return true;
        case 2:
            return std::fabs(delta) > 0.5;
        case 3:
            return std::fabs(delta) > 1.0;
        default:
            return false;
    }
}

// Writes the damaged file's bytes under the first free name of fn.damaged,
// fn.damaged.1, ...; an existing copy is never overwritten.
SaveResult TCalLog::keepDamagedCopy(const QString& fn) {
    constexpr int kMaxCopies = 1000;
    for (int i = 0; i < kMaxCopies; ++i) {
        const QString copy =
            fn + QStringLiteral(".damaged") + (i == 0 ? QString() : QStringLiteral(".%1").arg(i));
        if (QFileInfo(copy).exists() || QFileInfo(copy).isSymLink()) continue;
        return SaveFileSafely(copy, damagedBytes_, ExistingFile::Keep);
    }
    return SaveResult::failure(QStringLiteral("Too many copies of the damaged log"));
}

SaveResult TCalLog::SaveData(const QString& fn) {
    MutexLock hold(lock_);
    if (!protectedPath_.isEmpty() && QFileInfo(fn).absoluteFilePath() == protectedPath_) {
        if (protectedUnreadable_)
            return SaveResult::failure(
                QStringLiteral("The existing log could not be read and is kept"));
        const SaveResult copied = keepDamagedCopy(fn);
        if (!copied) return copied;
        protectedPath_.clear();
        damagedBytes_.clear();
    }
    if (entries_.empty()) {
        QFile file(fn);
        if (!file.exists() || file.remove()) return SaveResult::success();
        return SaveResult::failure(file.errorString());
    }
    return SaveFileSafely(fn, EncodeCalLog(entries_));
}

LoadOutcome TCalLog::LoadData(const QString& fn) {
    FileContent content = ReadRegularFile(fn, kMaxFileBytes);
    DecodedCalLog decoded;
    if (content.problem == FileProblem::None) decoded = DecodeCalLog(content.bytes);
    for (TCalLogData& e : decoded.entries)
        e.fnL = fn;

    MutexLock hold(lock_);
    entries_ = std::move(decoded.entries);
    protectedPath_.clear();
    protectedUnreadable_ = false;
    damagedBytes_.clear();
    switch (content.problem) {
        case FileProblem::None:
            break;
        case FileProblem::Missing:
            return LoadOutcome::Missing;
        default:
            protectedPath_ = QFileInfo(fn).absoluteFilePath();
            protectedUnreadable_ = true;
            return LoadOutcome::Unreadable;
    }
    if (decoded.complete) return LoadOutcome::Loaded;
    protectedPath_ = QFileInfo(fn).absoluteFilePath();
    damagedBytes_ = std::move(content.bytes);
    return LoadOutcome::Damaged;
}

}  // namespace sonvera
