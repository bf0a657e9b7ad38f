/*
 * Keeps measured locations and their audio set-up in memory, mirrors them to one binary file, and
 * works out which location governs each weighting. Add and SetKorrConfig change the members and
 * then call save, which copies them into a KorrLocFile, encodes it and writes the bytes;
 * LoadValues takes the reverse path. Clear and RemoveEntry touch memory alone, so the file lags
 * behind until the next save. The reference queries rescan the locations at each call, and myMode_
 * decides whether corrections or levels are compared, so no stored index can go stale.
 */
#include "calibration/KorrLocation.h"

#include <QDir>
#include <QFile>
#include <cmath>
#include <span>

#include "calibration/ShowCalTableModel.h"
#include "data/ByteIO.h"
#include "data/ProgramClock.h"
#include "data/RegularFile.h"

namespace sonvera {

namespace {

// The fixed part before the locations, and the least a location takes.
constexpr size_t kHeaderBytes = 4 + 8 + 4 + 5 * 4 + 2 * 8;
// Seven doubles and the length field of an empty text: 60 bytes. After the 52 header bytes, a file
// of 172 bytes can therefore hold at most two locations.
constexpr size_t kMinLocationBytes = 7 * 8 + 4;
constexpr qsizetype kMaxTextChars = TKorrLocation::kMaxTextBytes / 2;

// Trimmed and cut to what the file takes, never inside a surrogate pair.
QString storableText(const QString& s) {
    QString t = s.trimmed();
    if (t.size() > kMaxTextChars) {
        qsizetype n = kMaxTextChars;
        // If unit 1250 is the first half of a pair, its partner would be cut off, so 1249 units
        // are kept.
        if (t[n - 1].isHighSurrogate()) --n;
        // The cut may leave a space at the end. readText trims as well, so without this a text
        // could change between saving and loading.
        t = t.left(n).trimmed();
    }
    return t;
}

// Expects text that went through storableText: a longer one would be written, but readText would
// then reject the whole file. Low byte first, whatever the host's byte order: "A" becomes length
// 2, then 41 00.
void writeText(ByteWriter& w, const QString& s) {
    w.i32(static_cast<int32_t>(s.size() * 2));
    for (const QChar c : s) {
        w.u8(static_cast<uint8_t>(c.unicode() & 0xFF));
        w.u8(static_cast<uint8_t>(c.unicode() >> 8));
    }
}

// A text of 0 bytes is empty and takes no bytes. A length that is negative,
// odd, above kMaxTextBytes or past the end cannot be one we wrote: damage.
bool readText(ByteReader& r, QString& out) {
    const int32_t size = r.i32();
    out.clear();
    if (!r.ok() || size < 0 || size > TKorrLocation::kMaxTextBytes || size % 2 != 0 ||
        !r.fits(size, 1))
        return false;
    const std::span<const uint8_t> b = r.bytes(static_cast<size_t>(size));
    // May start uninitialized because the loop below sets each character.
    QString s(size / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        s[i] = QChar(static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8)));
    out = s.trimmed();
    return true;
}

// dB of a linear RMS on the calibrated scale, fixed to `decimals`; "---" for
// a silent or broken value, which has no level.
QString levelText(double rms, double cal, QChar decimal) {
    if (!(rms > 0) || !std::isfinite(rms)) return QStringLiteral("---");
    // An RMS of 0.1 is -20 dB, so a calibration value of 114 gives 94.0.
    return CalLogFixed(20.0 * std::log10(rms) + cal, 1, decimal);
}

}  // namespace

QByteArray EncodeKorrLocation(const KorrLocFile& f) {
    ByteWriter w;
    // An empty list is written as -1; DecodeKorrLocation adds the one back.
    w.i32(static_cast<int32_t>(f.locs.size()) - 1);
    w.f64(f.saveTime);
    w.i32(f.useTg ? 1 : 0);
    // Nothing in the file names these fields, so this order must match the reads in
    // DecodeKorrLocation.
    for (int32_t v : {f.dauer, f.outVol, f.aOutVol, f.inVol, f.mode})
        w.i32(v);
    w.f64(f.calM);
    w.f64(f.calR);
    for (const TLocInfo& l : f.locs) {
        for (double v : {l.kFA, l.kFC, l.kFZ, l.kTime, l.splA, l.splC, l.splZ})
            w.f64(v);
        // Add has already shortened its texts, but a KorrLocFile filled elsewhere may hold longer
        // ones that could not be read back.
        writeText(w, storableText(l.locText));
    }
    // This constructor copies the bytes, which is needed because the writer's buffer ends with the
    // function.
    return QByteArray(reinterpret_cast<const char*>(w.data().data()),
                      static_cast<qsizetype>(w.size()));
}

bool DecodeKorrLocation(const QByteArray& bytes, KorrLocFile& out) {
    ByteReader r(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                          static_cast<size_t>(bytes.size())));
    if (!r.fits(kHeaderBytes, 1)) return false;
    // Filled in place of `out`, so that a failure halfway leaves the caller's data as it was.
    KorrLocFile f;
    // Widened before the addition: a damaged count of 2147483647 would overflow 32 bits.
    const int64_t count = static_cast<int64_t>(r.i32()) + 1;
    f.saveTime = r.f64();
    f.useTg = r.i32() != 0;
    f.dauer = r.i32();
    f.outVol = r.i32();
    f.aOutVol = r.i32();
    f.inVol = r.i32();
    f.mode = r.i32();
    f.calM = r.f64();
    f.calR = r.f64();
    // The count is believed only as far as the bytes that follow can hold it.
    if (count < 0 || !r.fits(count, kMinLocationBytes)) return false;
    // Comes after the size check, so a damaged count cannot ask for gigabytes of memory.
    f.locs.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        TLocInfo l;
        for (double* v : {&l.kFA, &l.kFC, &l.kFZ, &l.kTime, &l.splA, &l.splC, &l.splZ})
            *v = r.f64();
        if (!r.ok() || !readText(r, l.locText)) return false;
        f.locs.push_back(std::move(l));
    }
    if (!r.ok()) return false;
    out = std::move(f);
    return true;
}

TKorrLocation::TKorrLocation(const QString& userDirName)
    : savePath_(QDir(userDirName).filePath(QString::fromLatin1(kFileName))) {}

// lastSave_ is not reset either, so GetLastSave keeps its earlier value after a Clear or a damaged
// load.
void TKorrLocation::resetDefaults() {
    aLocs_.clear();
    mUseTg_ = true;
    mDauer_ = 15;
    mOutVol_ = -60;
    mAOutVol_ = -1;
    mInVol_ = -1;
}

void TKorrLocation::Clear() {
    resetDefaults();
}

KorrLocLoad TKorrLocation::LoadValues() {
    const FileContent content = ReadRegularFile(savePath_, kMaxFileBytes);
    if (content.problem == FileProblem::Missing) return KorrLocLoad::Missing;
    KorrLocFile f;
    if (content.problem != FileProblem::None || !DecodeKorrLocation(content.bytes, f)) {
        Clear();
        return KorrLocLoad::Damaged;
    }
    // Members are replaced only once the whole file has been decoded, so a half-read store is
    // never visible.
    aLocs_ = std::move(f.locs);
    lastSave_ = f.saveTime;
    mUseTg_ = f.useTg;
    mDauer_ = f.dauer;
    mOutVol_ = f.outVol;
    mAOutVol_ = f.aOutVol;
    mInVol_ = f.inVol;
    myMode_ = f.mode;
    myCalM_ = f.calM;
    myCalR_ = f.calR;
    return KorrLocLoad::Loaded;
}

SaveResult TKorrLocation::save() {
    // The set-up has no file of its own: without locations it lives in memory only. A file that is
    // already absent counts as success.
    if (aLocs_.empty()) {
        QFile file(savePath_);
        if (!file.exists() || file.remove()) return SaveResult::success();
        return SaveResult::failure(file.errorString());
    }
    KorrLocFile f;
    f.saveTime = ProgramNow();
    f.useTg = mUseTg_;
    f.dauer = mDauer_;
    f.outVol = mOutVol_;
    f.aOutVol = mAOutVol_;
    f.inVol = mInVol_;
    f.mode = myMode_;
    f.calM = myCalM_;
    f.calR = myCalR_;
    f.locs = aLocs_;
    const SaveResult r = SaveFileSafely(savePath_, EncodeKorrLocation(f));
    // Moves on only after a successful write, so it stays the time of the file on disk.
    if (r.ok) lastSave_ = f.saveTime;
    return r;
}

TKorrLocation::AddResult TKorrLocation::Add(double refA, double refC, double refF, TDateTime wann,
                                            double spA, double spC, double spZ,
                                            const QString& info) {
    TLocInfo l;
    l.locText = storableText(info);
    l.kFA = refA;
    l.kFC = refC;
    l.kFZ = refF;
    l.kTime = wann;
    l.splA = spA;
    l.splC = spC;
    l.splZ = spZ;
    aLocs_.push_back(std::move(l));
    AddResult r;
    r.index = GetLocCount() - 1;
    r.saved = save();
    return r;
}

SaveResult TKorrLocation::SetKorrConfig(int32_t dauer, bool useTg, int32_t seV, int32_t aOutVol,
                                        int32_t aInVol, double mCal, double rCal, int32_t mode) {
    mDauer_ = dauer;
    mUseTg_ = useTg;
    // Mind the names: GetSeV returns this field, while GetOutVol returns mAOutVol_.
    mOutVol_ = seV;
    mAOutVol_ = aOutVol;
    mInVol_ = aInVol;
    myCalM_ = mCal;
    myMode_ = mode;
    myCalR_ = mode == KorrLocMode::TwoMics ? rCal : 0.0;
    return save();
}

// Indexes held by callers shift: after removing 0 of three, the former 2 is 1. Pointers from
// GetLoc to the removed or later locations become invalid.
int TKorrLocation::RemoveEntry(int entryId) {
    if (valid(entryId)) aLocs_.erase(aLocs_.begin() + entryId);
    return GetLocCount();
}

// Scans in measuring order from -5000 and takes a location only when its
// value is strictly larger, so the first of equal values wins. A value that
// is not finite (only a damaged or broken measurement gives one) is never
// the reference.
int TKorrLocation::referenceOf(double TLocInfo::*correction, double TLocInfo::*level) const {
    // Chosen once for the whole scan, so corrections and levels are never compared with each
    // other. Levels 0.2, 0.5, 0.5 give index 1.
    double TLocInfo::*field = myMode_ == KorrLocMode::TwoMics ? correction : level;
    int best = -1;
    double bestValue = -5000.0;
    for (int i = 0; i < GetLocCount(); ++i) {
        const double v = aLocs_[i].*field;
        if (std::isfinite(v) && v > bestValue) {
            best = i;
            bestValue = v;
        }
    }
    return best;
}

double TKorrLocation::refValue(int id, double TLocInfo::*correction,
                               double TLocInfo::*level) const {
    if (!valid(id)) return kNoRef;
    // Must make the same choice as referenceOf, or the value would not be the one that won the
    // scan.
    return aLocs_[id].*(myMode_ == KorrLocMode::TwoMics ? correction : level);
}

int TKorrLocation::GetIdKFA() const {
    return referenceOf(&TLocInfo::kFA, &TLocInfo::splA);
}
int TKorrLocation::GetIdKFC() const {
    return referenceOf(&TLocInfo::kFC, &TLocInfo::splC);
}
int TKorrLocation::GetIdKFZ() const {
    return referenceOf(&TLocInfo::kFZ, &TLocInfo::splZ);
}
double TKorrLocation::GetARef() const {
    return refValue(GetIdKFA(), &TLocInfo::kFA, &TLocInfo::splA);
}
double TKorrLocation::GetCRef() const {
    return refValue(GetIdKFC(), &TLocInfo::kFC, &TLocInfo::splC);
}
double TKorrLocation::GetZRef() const {
    return refValue(GetIdKFZ(), &TLocInfo::kFZ, &TLocInfo::splZ);
}

int TKorrLocation::GetNumDifLoc() const {
    const int a = GetIdKFA(), c = GetIdKFC(), z = GetIdKFZ();
    // References 0, 1, 0 give 2: z is counted only when it differs from both others. In an empty
    // store all three are -1 and the result is 1.
    return 1 + (c != a ? 1 : 0) + (z != a && z != c ? 1 : 0);
}

QString TKorrLocation::GetLocText(int id, bool addDate) const {
    if (!valid(id)) return QStringLiteral("---");
    const TLocInfo& l = aLocs_[id];
    if (!addDate) return l.locText;
    return CalLogDate(l.kTime) + QLatin1Char(' ') + CalLogTime(l.kTime) + QLatin1Char(' ') +
           l.locText;
}

TDateTime TKorrLocation::GetDateTime(int id) const {
    return valid(id) ? aLocs_[id].kTime : -1.0;
}

QString TKorrLocation::GetValueInfoString(int entryId) const {
    if (!valid(entryId)) return QStringLiteral("---");
    const TLocInfo& l = aLocs_[entryId];
    const QString dB = QStringLiteral(" dB");
    QString s = QStringLiteral("Spl A: ") + levelText(l.splA, myCalM_, decimal_) + dB +
                QStringLiteral(", Spl C: ") + levelText(l.splC, myCalM_, decimal_) + dB +
                QStringLiteral(", Spl Z: ") + levelText(l.splZ, myCalM_, decimal_) + dB;
    if (myMode_ == KorrLocMode::TwoMics)
        s += QStringLiteral("\r\nKF A: ") + CalLogFixed(l.kFA, 3, decimal_) + dB +
             QStringLiteral(", KF C: ") + CalLogFixed(l.kFC, 3, decimal_) + dB +
             QStringLiteral(", KF Z: ") + CalLogFixed(l.kFZ, 3, decimal_) + dB;
    return s;
}

bool TKorrLocation::DoesCalFit(double calM, double calR) const {
    // The negated comparison also turns away NaN, which is neither below nor above 0.
    if (aLocs_.empty() || !(calM >= 0) || calM != myCalM_) return false;
    return myMode_ != KorrLocMode::TwoMics || calR == myCalR_;
}

}  // namespace sonvera
