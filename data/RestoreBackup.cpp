/*
 * Rebuilds a measurement from the backup files in a folder and saves it as a measurement file.
 * SelectFolder reads the folder through ReadBackupFolder, which takes the header first because its
 * start time is used to judge the values and blocks. The parsers keep the valid beginning of a
 * damaged list and give the reason, which is collected as damage. The content and the state
 * derived from it stay in the object, where InfoText, SuggestedFile and Restore use them. Restore
 * then computes the totals and the open block, serializes the record and writes it.
 */
#include "data/RestoreBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "data/ByteIO.h"
#include "data/DatenBackup.h"
#include "data/ProgramClock.h"
#include "data/RecordLayout.h"
#include "data/RegularFile.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {
namespace {

// Bounds of what a backup file may hold before it is read at all.
constexpr int64_t kMaxListFileBytes = 1LL << 31;  // values or blocks (49 million values)
// Used for the header, text and event files; 64 << 20 is 67,108,864 bytes.
constexpr int64_t kMaxSmallFileBytes = 64LL << 20;
// A time stamp this far before the measurement's start is damage, not data.
constexpr double kEarliestBeforeStartDays = 1.0;
// 9999-12-31: no time stamp of a file lies later.
constexpr TDateTime kLatestTime = 2958465.0;

// The limits themselves are excluded, and NaN and infinities fail as well.
bool plausibleLevel(double v) {
    return std::isfinite(v) && v > -1000.0 && v < 1000.0;
}

// A start of 0 or less means that none is known, and the lower limit is then skipped. With a start
// of 45000.5, a stamp of 44999.5 still passes and 44999.4 does not.
bool plausibleTime(TDateTime t, TDateTime start) {
    return std::isfinite(t) && t > 0 && t < kLatestTime &&
           (start <= 0 || t >= start - kEarliestBeforeStartDays);
}

void setWhy(QString* why, const QString& s) {
    if (why) *why = s;
}

// The view does not own the bytes, so the array must outlive its use. Callers that pass a
// temporary finish parsing within the same expression, while the temporary still exists.
std::span<const uint8_t> bytesOf(const QByteArray& a) {
    return {reinterpret_cast<const uint8_t*>(a.constData()), static_cast<size_t>(a.size())};
}

// Any problem gives empty bytes. A missing file is not reported as damage, since the callers have
// tested for existence and it can only have vanished since.
QByteArray readWhole(const QString& path, int64_t maxBytes, QStringList& damage) {
    const FileContent c = ReadRegularFile(path, maxBytes);
    if (c.problem != FileProblem::None && c.problem != FileProblem::Missing)
        damage << QStringLiteral("%1 %2").arg(path, QLatin1String(FileProblemText(c.problem)));
    return c.bytes;
}

// Of the two files of a pair, the one that gives the longer valid list; on a
// tie the one whose last record is later.
template <class T, class Parse, class Time>
void choosePair(const QString& folder, BackupKind kind, Parse parse, Time lastTime,
                std::vector<T>& out, QString& chosen, QStringList& damage) {
    // Both files are parsed in full before they are compared, so damage shortens a list and
    // weakens its claim. If file 1 breaks off after 120 values and file 2 gives 121, file 2 is
    // taken.
    for (int number = 1; number <= 2; ++number) {
        const QString p = FindBackupFile(folder, BackupFileName(kind, number));
        if (!QFileInfo::exists(p)) continue;
        QString why;
        std::vector<T> list = parse(bytesOf(readWhole(p, kMaxListFileBytes, damage)), &why);
        if (!why.isEmpty()) damage << QStringLiteral("%1: %2").arg(p, why);
        // The first file found is taken even when its list is empty, so that `chosen` names it. In
        // the tie case both lists have the same size and are not empty, which makes both back()
        // calls valid. On a complete tie the first file stays.
        const bool better = chosen.isEmpty() || list.size() > out.size() ||
                            (list.size() == out.size() && !list.empty() &&
                             lastTime(list.back()) > lastTime(out.back()));
        if (better) {
            out = std::move(list);
            chosen = p;
        }
    }
}

// Day, month and the clock parts are padded to two digits, as in 05.03.2024 09:07:03.
QString dateTimeText(TDateTime t) {
    const CivilTime c = DecodeDateTime(t);
    return QStringLiteral("%1.%2.%3 %4:%5:%6")
        .arg(c.day, 2, 10, QLatin1Char('0'))
        .arg(c.month, 2, 10, QLatin1Char('0'))
        .arg(c.year, 4, 10, QLatin1Char('0'))
        .arg(c.hour, 2, 10, QLatin1Char('0'))
        .arg(c.minute, 2, 10, QLatin1Char('0'))
        .arg(c.second, 2, 10, QLatin1Char('0'));
}

}  // namespace

// ------------------------------------------------------------ single files

HeaderBackup ParseHeaderBackup(std::span<const uint8_t> bytes) {
    HeaderBackup h;
    // The size must match exactly. The early returns leave `valid` unset; it is set only after the
    // fields have been read.
    if (bytes.size() != kDatenBackupSize) return h;
    const ByteReader r(bytes);
    const uint32_t magic = r.u32At(kDatenCheckOffset);
    const uint32_t seq = r.u32At(kDatenCheckOffset + 4);
    const uint32_t crc = r.u32At(kDatenCheckOffset + 8);
    if (magic == kDatenCheckMagic) {
        // The checksum covers all bytes before itself, including the magic and the sequence
        // number, so a damaged sequence number cannot decide which header is the later one.
        if (Crc32(bytes.data(), kDatenCheckOffset + 8) != crc) return h;
        h.checked = true;
        h.seq = seq;
    } else if (magic != 0 || seq != 0 || crc != 0) {
        return h;  // a check block that is neither ours nor empty: damage
    }
    readFields(ByteReader(bytes.first(kHeaderSize)), h.data, headerFields());
    h.valid = true;
    return h;
}

std::vector<TSaveIT6> ParseValueBackup(std::span<const uint8_t> bytes, TDateTime start,
                                       QString* why) {
    std::vector<TSaveIT6> out;
    ByteReader r(bytes);
    // Counts whole records: a file of 100 bytes makes room for 100 / 44 = 2 values.
    out.reserve(bytes.size() / kValueSize);
    while (r.remaining() >= kValueSize) {
        TSaveIT6 v;
        ReadValueRecord(r, v);
        // Points into `out` and is used before the push_back below, which may move the elements.
        const TSaveIT6* prev = out.empty() ? nullptr : &out.back();
        // Ids must rise strictly but may leave gaps, while two values may share a time stamp. The
        // restoring code depends on this time order when it takes the last value as the end and
        // searches for the open period.
        const bool ok = v.id >= 0 && v.clipCount >= 0 && plausibleTime(v.TimeStamp, start) &&
                        plausibleLevel(v.Peak) && plausibleLevel(v.LeqK) && plausibleLevel(v.leq) &&
                        (!prev || (v.id > prev->id && v.TimeStamp >= prev->TimeStamp));
        if (!ok) {
            // Parsing stops at the first bad value, so its zero-based index is also the number of
            // values taken: a bad index 5 in a file of 8 reports "5 of 8". The single arg() for %1
            // fills both places.
            setWhy(why, QStringLiteral("value %1 is not valid; %1 of %2 values taken")
                            .arg(out.size())
                            .arg(bytes.size() / kValueSize));
            return out;
        }
        out.push_back(v);
    }
    // Reached only when the whole records were all valid; they are returned together with the
    // reason. Of 100 bytes, two values are kept and 12 bytes are reported.
    if (r.remaining() > 0)
        setWhy(why, QStringLiteral("the last value is cut off (%1 bytes)").arg(r.remaining()));
    return out;
}

std::vector<TBlockDaten7> ParseBlockBackup(std::span<const uint8_t> bytes, TDateTime start,
                                           QString* why) {
    std::vector<TBlockDaten7> out;
    ByteReader r(bytes);
    while (r.remaining() >= kBlockSize) {
        TBlockDaten7 b;
        const bool read = ReadBlockRecord(r, b);
        const TBlockDaten7* prev = out.empty() ? nullptr : &out.back();
        // `read` comes first so that the fields are judged only after a successful read. As with
        // the values, the list ends at the first bad block and the blocks before it are kept. Ends
        // may be equal but not go back, because the last block's end later marks where the open
        // period begins.
        const bool ok =
            read && b.id >= 0 && plausibleTime(b.start, start) && plausibleTime(b.ende, start) &&
            b.start <= b.ende && plausibleLevel(b.leq) && plausibleLevel(b.leqK) &&
            plausibleLevel(b.dBCMax) && (!prev || (b.id > prev->id && b.ende >= prev->ende));
        if (!ok) {
            setWhy(why, QStringLiteral("block %1 is not valid").arg(out.size()));
            return out;
        }
        out.push_back(b);
    }
    if (r.remaining() > 0)
        setWhy(why, QStringLiteral("the last block is cut off (%1 bytes)").arg(r.remaining()));
    return out;
}

bool ParseTextBackup(std::span<const uint8_t> bytes, TsaveItHeader10& header) {
    // The texts go into a copy, so a failure halfway leaves the caller's header untouched. The
    // copy also carries theData, which is therefore preserved when it is assigned back.
    TsaveItHeader10 h = header;
    ByteReader r(bytes);
    for (const TextField& t : textsInFileOrder())
        if (!ReadTextField(r, h.*(t.member))) return false;
    // Left-over bytes also refuse the file: they show that the texts were not split where they
    // were written.
    if (!r.atEnd()) return false;
    header = h;
    return true;
}

std::vector<TSMS> ParseEventBackup(std::span<const uint8_t> bytes, QString* why) {
    std::vector<TSMS> out;
    ByteReader r(bytes);
    const int32_t n = r.i32();
    // Each event takes at least its time and an empty text (12 bytes).
    if (!r.ok() || n < 0 || !r.fits(n, 12)) {
        setWhy(why, QStringLiteral("invalid event count"));
        return out;
    }
    for (int32_t i = 0; i < n; ++i) {
        TSMS e;
        e.zeitpunkt = r.f64();
        // An event that fails ends the list, and the events before it are kept. The index i equals
        // the number already taken, so one message argument serves for both.
        if (!r.ok() || !ReadTextField(r, e.meldung) || !std::isfinite(e.zeitpunkt)) {
            setWhy(why, QStringLiteral("event %1 is damaged; %1 of %2 taken").arg(i).arg(n));
            return out;
        }
        out.push_back(std::move(e));
    }
    return out;
}

// ------------------------------------------------------------ a folder

BackupContent ReadBackupFolder(const QString& folder) {
    BackupContent c;
    c.inUse = BackupInUse(folder);

    // The header: a checked one before an unchecked one, then the later.
    HeaderBackup best;
    for (int number = 1; number <= 2; ++number) {
        const QString p = FindBackupFile(folder, BackupFileName(BackupKind::Daten, number));
        if (!QFileInfo::exists(p)) continue;
        const HeaderBackup h =
            ParseHeaderBackup(bytesOf(readWhole(p, kMaxSmallFileBytes, c.damage)));
        if (!h.valid) {
            c.damage << QStringLiteral("%1: header damaged").arg(p);
            continue;
        }
        // Pairs compare `checked` first and `seq` second: a checked header wins over an unchecked
        // one whatever their numbers, and of two checked ones number 7 wins over 6. On equality
        // the first file stays.
        if (!best.valid || std::pair(h.checked, h.seq) > std::pair(best.checked, best.seq))
            best = h;
    }
    c.headerFound = best.valid;
    // Without a valid header this is the default record; texts, lists and events are still read.
    c.header.theData = best.data;
    const QString texts = FindBackupFile(folder, QLatin1String(kTextBackupName));
    // A missing text file is not damage; the texts then keep their initial values.
    if (QFileInfo::exists(texts) &&
        !ParseTextBackup(bytesOf(readWhole(texts, kMaxSmallFileBytes, c.damage)), c.header))
        c.damage << QStringLiteral("%1: texts damaged").arg(texts);

    // 0 tells plausibleTime that there is no start to compare with.
    const TDateTime start = c.headerFound ? c.header.theData.start : 0;
    // Must follow the header, whose start the parser captures by value. Two lists of equal length
    // are decided by the time of their last value, and those of the blocks below by their last
    // end.
    choosePair<TSaveIT6>(
        folder, BackupKind::Werte,
        [start](std::span<const uint8_t> b, QString* why) {
            return ParseValueBackup(b, start, why);
        },
        [](const TSaveIT6& v) { return v.TimeStamp; }, c.values, c.valueFile, c.damage);
    choosePair<TBlockDaten7>(
        folder, BackupKind::Block,
        [start](std::span<const uint8_t> b, QString* why) {
            return ParseBlockBackup(b, start, why);
        },
        [](const TBlockDaten7& b) { return b.ende; }, c.blocks, c.blockFile, c.damage);

    const QString events = FindBackupFile(folder, QLatin1String(kEventBackupName));
    if (QFileInfo::exists(events)) {
        QString why;
        // The events read before a damaged one are kept, and the reason is added to the damage
        // list.
        c.events = ParseEventBackup(bytesOf(readWhole(events, kMaxSmallFileBytes, c.damage)), &why);
        if (!why.isEmpty()) c.damage << QStringLiteral("%1: %2").arg(events, why);
    }
    return c;
}

// ------------------------------------------------------------ rebuilding

MeasurementContent BuildRestoredMeasurement(const BackupContent& c, const QString& saveName,
                                            const QString& restoredEvent, TDateTime now) {
    MeasurementContent m;
    m.header = c.header;
    TSaveData& d = m.header.theData;
    m.values = c.values;

    // The maxima of the whole measurement and where they occurred.
    struct Max {
        double val = 0;
        TDateTime time = 0;
        // The strict comparison keeps the first time at which a maximum occurred: 95, 97, 97 gives
        // the time of the second value. Levels of 0 or below never replace the initial 0 with time
        // 0.
        void take(double v, TDateTime t) {
            if (v > val) {
                val = v;
                time = t;
            }
        }
    };
    Max peak, leqK, leq;
    for (const TSaveIT6& v : m.values) {
        peak.take(v.Peak, v.TimeStamp);
        leqK.take(v.LeqK, v.TimeStamp);
        leq.take(v.leq, v.TimeStamp);
    }
    // The values are in time order, so the last one ends the measurement. Without values it ends
    // where it began.
    d.STOP = m.values.empty() ? d.start : m.values.back().TimeStamp;
    d.PEAKMaxVal = peak.val;
    d.PEAKMaxTime = peak.time;
    d.LEQMaxVal = leq.val;
    d.LEQMaxTime = leq.time;
    d.LEQKMaxVal = leqK.val;
    d.LEQKMaxTime = leqK.time;

    // Fixed rating periods keep their finished blocks; the open period
    // becomes one more block from its values.
    TDateTime openStart = d.start;
    auto first = m.values.begin();
    // Without fixed periods the blocks of the backup are not used: `first` stays at the first
    // value and one block covers the whole measurement.
    if (d.DAUERLEQ > 0) {
        m.blocks = c.blocks;
        if (!m.blocks.empty()) openStart = m.blocks.back().ende;
        // A value stamped exactly at the end of the last block belongs to the open period. If no
        // value is that late, `first` is the end of the list and no block is added.
        first = std::find_if(m.values.begin(), m.values.end(),
                             [openStart](const TSaveIT6& v) { return v.TimeStamp >= openStart; });
    }
    if (first != m.values.end() && d.INTERVAL > 0) {
        TBlockDaten7 open;
        // Continues a numbering that starts at 0: after three finished blocks the open one gets id
        // 3.
        open.id = static_cast<int32_t>(m.blocks.size());
        Max bPeak, bLeq, bLeqK;
        for (auto it = first; it != m.values.end(); ++it) {
            bPeak.take(it->Peak, it->TimeStamp);
            bLeq.take(it->leq, it->TimeStamp);
            bLeqK.take(it->LeqK, it->TimeStamp);
            open.clipCount += it->clipCount;
        }
        open.dBCMax = bPeak.val;
        open.PeakHighTime = bPeak.time;
        // This is the highest leq among the period's values, with its time below, not a new
        // average over them.
        open.leq = bLeq.val;
        open.LeqHighTime = bLeq.time;
        open.leqK = bLeqK.val;
        open.LeqKHighTime = bLeqK.time;
        // The end of the previous block is used rather than the time of the first value, so the
        // blocks adjoin even if values are missing in between.
        open.start = openStart;
        open.ende = d.STOP;
        m.blocks.push_back(open);
    }

    m.events = c.events;
    // Added after the saved events and stamped with `now`; the text ends with the file that
    // supplied the values.
    m.events.push_back(TSMS{now, restoredEvent + QLatin1Char(' ') + c.valueFile});
    // Replaces the name from the backup, so the record carries the name under which it is saved.
    m.header.myOwnName = saveName;
    return m;
}

// The order of the tests decides which state is reported when several apply: an older version
// comes before a backup in use, and that before one without values. The last restored name is
// cleared because it belonged to the previous folder. The content is kept in every state.
TRestoreBackup::State TRestoreBackup::SelectFolder(const QString& folder) {
    folder_ = folder;
    restored_.clear();
    content_ = ReadBackupFolder(folder);
    if (!content_.headerFound)
        state_ = State::NoBackup;
    else if (content_.header.theData.Version != TDaten::kCurrentVersion)
        state_ = State::OlderVersion;
    else if (content_.inUse)
        state_ = State::InUse;
    else if (content_.values.empty())
        state_ = State::NoValues;
    else
        state_ = State::Ready;
    return state_;
}

QString TRestoreBackup::InfoText(int langId) const {
    using namespace textid::restore;
    switch (state_) {
        case State::NoBackup:
            return GetText(kSelectFolder, langId);
        case State::OlderVersion:
            return GetText(kOlderVersion, langId);
        case State::InUse:
            return langId == kLangGerman
                       ? QStringLiteral("Eine laufende Messung schreibt diese Sicherung")
                       : QStringLiteral("A running measurement writes this backup");
        // Both states have a usable header and go on to the full description below; the other
        // states have already returned their single message.
        case State::NoValues:
        case State::Ready:
            break;
    }
    const TsaveItHeader10& h = content_.header;
    QString s;
    if (!h.Veranstaltung.isEmpty()) s += h.Veranstaltung + QStringLiteral("\r\n\r\n");
    if (!h.LocationText.isEmpty()) s += h.LocationText + QStringLiteral("\r\n");
    s += GetText(kMeasurementStarted, langId) + QStringLiteral(": ") +
         dateTimeText(h.theData.start) + QStringLiteral("\r\n");
    if (content_.values.empty())
        s += GetText(kNoValidData, langId);
    else
        s += GetText(kLastValidData, langId) + dateTimeText(content_.values.back().TimeStamp);
    return s;
}

// Proposes the recorded name only where nothing would be lost: the path must be absolute, and
// either no file exists there but its folder does, or the file is regular and empty. Otherwise the
// result is empty and the operator has to choose.
QString TRestoreBackup::SuggestedFile() const {
    const QString own = content_.header.myOwnName;
    if (own.isEmpty() || !QFileInfo(own).isAbsolute()) return QString();
    const QFileInfo f(own);
    if (!f.exists()) return QDir(f.absolutePath()).exists() ? own : QString();
    return f.isFile() && f.size() == 0 ? own : QString();
}

SaveResult TRestoreBackup::Restore(const QString& fileName, int langId, ExistingFile existing) {
    // Needs a preceding SelectFolder that found a restorable backup; otherwise nothing is written
    // and the state's text becomes the reason for the failure.
    if (!canRestore()) return SaveResult::failure(InfoText(langId));
    // Made absolute first because the name is stored in the record itself, and SuggestedFile does
    // not accept a relative one.
    const QString name = QFileInfo(fileName).absoluteFilePath();
    const MeasurementContent m = BuildRestoredMeasurement(
        content_, name, GetText(textid::restore::kRestoredEvent, langId), ProgramNow());
    // The file is built completely in memory before anything is written. This buffer has to live
    // until SaveFileSafely returns, as the call receives only a view of it.
    const std::vector<uint8_t> bytes = SerializeMeasurement(m);
    const SaveResult r = SaveFileSafely(name,
                                        QByteArrayView(reinterpret_cast<const char*>(bytes.data()),
                                                       static_cast<qsizetype>(bytes.size())),
                                        existing);
    // Set only after a successful save. The content is not changed, so a failed attempt can be
    // repeated with another name.
    if (r) restored_ = name;
    return r;
}

}  // namespace sonvera
