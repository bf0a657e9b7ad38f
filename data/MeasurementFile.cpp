/*
 * Turns a measurement into bytes and back, and moves those bytes to and from disk. On saving, the
 * record is serialized under its reader lock, then encrypted if a password was given and handed to
 * SaveFileSafely. On loading, a bounded read supplies the bytes; loadBytes decrypts them when
 * needed, has them parsed into a separate content object and moves that into the record under the
 * writer lock. Load attempts end in finishLoad, which clears the record unless new content was
 * just put in. Writer and parser have to agree on order and sizes, so a change to one needs the
 * matching change in the other.
 */
#include "data/MeasurementFile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "data/OldVersions.h"
#include "data/PasswordProvider.h"
#include "data/RecordLayout.h"
#include "presets/Crypto.h"

namespace sonvera {
namespace {

// Two bytes per UTF-16 unit. This is the same limit at which writeText cuts, so a text written
// here is never refused as too long when read back.
constexpr int32_t kMaxTextBytes = 2 * kMaxTextUnits;
constexpr size_t kRemarkMax = TBlockDaten7::kRemarkMax;
constexpr size_t kEventMinSize = 8 + 4;  // the time and an empty text

// ------------------------------------------------------------ writing

void writeText(ByteWriter& w, const QString& s) {
    // A longer text is shortened without a report to the caller.
    qsizetype n = std::min(s.size(), kMaxTextUnits);
    // Never cut a surrogate pair in half.
    if (n > 0 && n < s.size() && s.at(n - 1).isHighSurrogate()) --n;
    // The prefix counts bytes, not characters: "Volt" has 4 units and gets the length 8, and an
    // empty text is just the four bytes of a zero.
    w.i32(static_cast<int32_t>(2 * n));
    // Low byte first, whatever the machine's own byte order: U+20AC is stored as AC 20.
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s.at(i).unicode();
        w.u8(static_cast<uint8_t>(u & 0xFF));
        w.u8(static_cast<uint8_t>(u >> 8));
    }
}

// The whole record is laid down as zeros and then filled in place. Bytes that no field covers are
// therefore zero, and the record has its full size however short the remark is, which the backup
// relies on when it computes a position as index times record size.
void writeBlock(ByteWriter& w, const TBlockDaten7& b) {
    const size_t base = w.size();
    w.zeros(kBlockSize);
    writeFields(w, base, b, blockFields());
    // The remark is stored as one length byte followed by its characters, and is cut at
    // kRemarkMax. Since the length is narrowed to a single byte, that limit must not exceed 255.
    const size_t len = std::min(b.remark.size(), kRemarkMax);
    w.u8At(base + kRemarkOffset, static_cast<uint8_t>(len));
    w.bytesAt(base + kRemarkOffset + 1,
              std::span(reinterpret_cast<const uint8_t*>(b.remark.data()), len));
}

// Works like writeBlock: zeros first, then the fields relative to the record's start, so w may
// already hold other records.
void writeValue(ByteWriter& w, const TSaveIT6& v) {
    const size_t base = w.size();
    w.zeros(kValueSize);
    writeFields(w, base, v, valueFields());
}

// ------------------------------------------------------------ reading

bool fail(QString* why, const QString& reason) {
    // Callers that don't need the reason pass null. The constant false lets a check store its
    // reason and leave in one return statement.
    if (why) *why = reason;
    return false;
}

// A text field. The writer writes every field, so one that the file ends
// before, in part or whole, is damage and never an empty text.
bool readText(ByteReader& r, QString& out, QString* why) {
    // Cleared first, so a failed read leaves an empty text rather than the previous one.
    out.clear();
    const int32_t n = r.i32();
    if (!r.ok()) return fail(why, QStringLiteral("text field cut off"));
    if (n == 0) return true;
    // Units take two bytes each, so an odd length such as 7 can't come from writeText. The test
    // also precedes the conversion to size_t below, where a negative length would become a huge
    // one.
    if (n < 0 || n > kMaxTextBytes || n % 2 != 0)
        return fail(why, QStringLiteral("invalid text length %1").arg(n));
    if (!r.fits(n, 1)) return fail(why, QStringLiteral("text of %1 bytes cut off").arg(n));
    const auto bytes = r.bytes(static_cast<size_t>(n));
    // Leaving the characters uninitialized is fine because the loop sets each of the n / 2 units.
    QString s(n / 2, Qt::Uninitialized);
    for (int32_t i = 0; i < n / 2; ++i)
        s[i] = QChar(static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    // Blanks at the ends don't survive a load: a text saved as " Volt " comes back as "Volt".
    out = TrimBlanks(s);
    return true;
}

// The record is taken as a piece of fixed size, so r stands at the next record regardless of which
// fields are read or how long the remark is.
bool readBlock(ByteReader& r, TBlockDaten7& b, QString* why) {
    const ByteReader rec = r.take(kBlockSize);
    if (!r.ok()) return fail(why, QStringLiteral("block cut off"));
    readFields(rec, b, blockFields());
    // The length comes from the file and must be checked before it is used to fetch the
    // characters.
    const size_t len = rec.u8At(kRemarkOffset);
    if (len > kRemarkMax) return fail(why, QStringLiteral("invalid remark length %1").arg(len));
    const auto text = rec.bytesAt(kRemarkOffset + 1, len);
    b.remark.assign(reinterpret_cast<const char*>(text.data()), text.size());
    return true;
}

bool readValue(ByteReader& r, TSaveIT6& v, QString* why) {
    const ByteReader rec = r.take(kValueSize);
    if (!r.ok()) return fail(why, QStringLiteral("value cut off"));
    readFields(rec, v, valueFields());
    return true;
}

// Checks a count from the header against the bytes that remain before the
// list is allocated.
bool checkCount(const ByteReader& r, int32_t count, size_t itemSize, const char* what,
                QString* why) {
    // A negative count is refused here because the callers convert it to size_t for resize. For a
    // positive one the size decides: 1000 values of 44 bytes need 44000 bytes still unread.
    if (count < 0) return fail(why, QStringLiteral("negative %1 count %2").arg(what).arg(count));
    if (!r.fits(count, itemSize))
        return fail(why, QStringLiteral("%1 %2 do not fit in the file").arg(count).arg(what));
    return true;
}

}  // namespace

// These wrappers let the backup write its records with the same code as the measurement file, so
// both have the same layout.
void WriteTextField(ByteWriter& w, const QString& s) {
    writeText(w, s);
}
bool ReadTextField(ByteReader& r, QString& out, QString* why) {
    return readText(r, out, why);
}
void WriteValueRecord(ByteWriter& w, const TSaveIT6& v) {
    writeValue(w, v);
}
bool ReadValueRecord(ByteReader& r, TSaveIT6& v, QString* why) {
    return readValue(r, v, why);
}
void WriteBlockRecord(ByteWriter& w, const TBlockDaten7& b) {
    writeBlock(w, b);
}
bool ReadBlockRecord(ByteReader& r, TBlockDaten7& b, QString* why) {
    return readBlock(r, b, why);
}

// Removes characters up to and including U+0020 at both ends, so tabs, line ends and NULs go too,
// while those inside the text stay. If nothing else is present, the first loop stops at e and the
// result is empty.
QString TrimBlanks(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= u' ')
        ++b;
    while (e > b && s.at(e - 1).unicode() <= u' ')
        --e;
    return s.mid(b, e - b);
}

// Reads through a reader of its own, so the caller's span still starts at the version number. The
// value in first counts only when the result is true.
bool PeekFormat(std::span<const uint8_t> file, int32_t& first) {
    ByteReader r(file);
    first = r.i32();
    return r.ok();
}

// Reads in two steps: the start of the file first, to learn its format, then as much as that
// format and the load mode call for. Failures are reported in the problem field of the result.
FileContent ReadMeasurementFile(const QString& path, bool complete) {
    const RegularFile f(path);
    FileContent c;
    c.problem = f.problem();
    if (c.problem == FileProblem::None && f.size() > kMaxMeasurementFileBytes)
        c.problem = FileProblem::TooLarge;
    if (c.problem != FileProblem::None) return c;

    // Enough for the fixed header of every version.
    QByteArray head;
    const int64_t headBytes = std::max<int64_t>(kHeaderSize, kOldHeaderMaxBytes);
    // A file shorter than the largest header is read as far as it goes, so head may be shorter
    // than kHeaderSize.
    if (!f.read(0, std::min<int64_t>(f.size(), headBytes), head)) {
        c.problem = FileProblem::Unreadable;
        return c;
    }
    const ByteReader h(std::span(reinterpret_cast<const uint8_t*>(head.constData()),
                                 static_cast<size_t>(head.size())));
    const int32_t first = h.i32At(0);
    int64_t wanted = f.size();
    // The length test keeps readFields from working on a partial header. A shorter file is passed
    // on as it is, and the parser reports it as cut off.
    if (first == TDaten::kCurrentVersion && head.size() >= qsizetype{kHeaderSize}) {
        TSaveData d;
        readFields(h, d, headerFields());
        // A negative count is left to the parser to report; for the bound
        // it counts as none.
        const auto n = [](int32_t v) { return std::max<int64_t>(v, 0); };
        // The counts in the header limit how large the file can be. One that exceeds this is
        // refused before the bulk of it is loaded into memory.
        if (f.size() > MaxPlainFileBytes(n(d.NumBlock), n(d.NumWerte), n(d.NumSMS))) {
            c.problem = FileProblem::TooLarge;
            return c;
        }
        // Without complete, parsing stops after the texts, so blocks, values and events need not
        // be read.
        if (!complete) wanted = std::min(wanted, kMaxHeaderWithTextsBytes);
    } else if (IsOldFormatVersion(first)) {
        // What lies beyond the records the header announces is never read.
        wanted = std::min(wanted, OldFileReadBound(h.bytesAt(0, h.size())));
    } else if (first != crypto::kEncryptedFileMarker) {
        // For an unknown version the start is enough to report the number. An encrypted file skips
        // this branch and is read whole, as its counts can't be seen before decryption.
        wanted = std::min<int64_t>(head.size(), kHeaderSize);
    }
    // Starts again at offset 0, so the result includes the header bytes already read into head.
    if (!f.read(0, wanted, c.bytes)) c.problem = FileProblem::Unreadable;
    return c;
}

// The order is header, texts, blocks, values, events, end mark. ParseMeasurement has no table of
// positions and depends on exactly this order.
std::vector<uint8_t> SerializeMeasurement(const MeasurementContent& c) {
    TSaveData d = c.header.theData;
    d.Version = TDaten::kCurrentVersion;
    // Counts are taken from the lists, not from the header passed in, so the file can't announce a
    // different number of records than it holds.
    d.NumBlock = static_cast<int32_t>(c.blocks.size());
    d.NumWerte = static_cast<int32_t>(c.values.size());
    d.NumSMS = static_cast<int32_t>(c.events.size());
    // Texts and events are not part of this sum. With 2 blocks and 100 values it is 344 + 2 * 192
    // + 100 * 44 + 8 = 5136.
    d.DataSize = static_cast<int64_t>(kHeaderSize + kBlockSize * c.blocks.size() +
                                      kValueSize * c.values.size() + 8);
    ByteWriter w;
    w.zeros(kHeaderSize);
    writeFields(w, 0, d, headerFields());
    for (const TextField& t : textsInFileOrder())
        writeText(w, c.header.*(t.member));
    for (const TBlockDaten7& b : c.blocks)
        writeBlock(w, b);
    for (const TSaveIT6& v : c.values)
        writeValue(w, v);
    for (const TSMS& e : c.events) {
        w.f64(e.zeitpunkt);
        writeText(w, e.meldung);
    }
    w.i64(kEndMark);
    return w.release();
}

// On failure out may be partly filled, so callers should pass an object they can discard, as
// loadBytes does.
bool ParseMeasurement(std::span<const uint8_t> file, bool complete, MeasurementContent& out,
                      QString* why) {
    ByteReader r(file);
    const ByteReader head = r.take(kHeaderSize);
    if (!r.ok()) return fail(why, QStringLiteral("header cut off (%1 bytes)").arg(file.size()));
    out.header = TsaveItHeader10{};
    readFields(head, out.header.theData, headerFields());
    for (const TextField& t : textsInFileOrder())
        if (!readText(r, out.header.*(t.member), why)) return false;
    out.blocks.clear();
    out.values.clear();
    out.events.clear();
    // The header still carries its counts here although the three lists are empty.
    if (!complete) return true;

    const TSaveData& d = out.header.theData;
    if (!checkCount(r, d.NumBlock, kBlockSize, "blocks", why)) return false;
    out.blocks.resize(static_cast<size_t>(d.NumBlock));
    for (TBlockDaten7& b : out.blocks)
        if (!readBlock(r, b, why)) return false;
    if (!checkCount(r, d.NumWerte, kValueSize, "values", why)) return false;
    out.values.resize(static_cast<size_t>(d.NumWerte));
    for (TSaveIT6& v : out.values)
        if (!readValue(r, v, why)) return false;
    // Events vary in length, so this is only a lower bound of 12 bytes each: with 120 bytes left,
    // 11 events are refused, while 10 pass and are then checked one by one as they are read.
    if (!checkCount(r, d.NumSMS, kEventMinSize, "events", why)) return false;
    out.events.resize(static_cast<size_t>(d.NumSMS));
    for (TSMS& e : out.events) {
        e.zeitpunkt = r.f64();
        if (!r.ok()) return fail(why, QStringLiteral("event cut off"));
        if (!readText(r, e.meldung, why)) return false;
    }
    // The end mark closes every complete file; a file cut anywhere, even
    // inside the last event or the mark itself, or followed by bytes of
    // something else, is damaged.
    const int64_t mark = r.i64();
    if (!r.ok() || mark != kEndMark) return fail(why, QStringLiteral("end mark missing"));
    if (!r.atEnd())
        return fail(why, QStringLiteral("%1 bytes after the end mark").arg(r.remaining()));
    return true;
}

bool ParseAnyMeasurement(std::span<const uint8_t> file, bool complete, MeasurementContent& out,
                         QString* why) {
    int32_t first = 0;
    if (!PeekFormat(file, first)) return fail(why, QStringLiteral("no format version"));
    if (first == TDaten::kCurrentVersion) return ParseMeasurement(file, complete, out, why);
    if (!IsOldFormatVersion(first))
        return fail(why, QStringLiteral("unknown format version %1").arg(first));
    // The conversion gets the header of a newly built record, so nothing from the record being
    // loaded enters it.
    const TDaten fresh;
    return ParseOldMeasurement(file, complete, fresh.GetHeader(), out, why);
}

// ------------------------------------------------------------ TDaten file operations

SaveResult TDaten::SaveToFile(const QString& fn, const QString& pw, ExistingFile existing) const {
    std::vector<uint8_t> content;
    QString ownName;
    {
        // The lock covers copying and serializing only. Encryption and disk access run after its
        // release, so a slow disk doesn't hold up threads that want to change the record.
        ReaderLock l(DataSync);
        content = SerializeMeasurement(MeasurementContent{DatenLatch, aB7, aW6, aSms});
        ownName = DatenLatch.myOwnName;
    }
    // A password of fewer than two characters counts as none.
    if (pw.size() >= 2) {
        auto encrypted = crypto::encryptMeasurement(content, pw);
        // Never write a protected file unprotected.
        if (!encrypted) return SaveResult::failure(QStringLiteral("the encryption failed"));
        content = std::move(*encrypted);
    }
    // A locked measurement may be saved again under its own name; no other
    // file named by the record's content is touched.
    const QFileInfo target(fn);
    // Absolute paths are compared, so a relative and a full spelling of the same file match.
    if (!ownName.isEmpty() && target.exists() &&
        QFileInfo(ownName).absoluteFilePath() == target.absoluteFilePath()) {
        // Gives back the owner's write permission that EndMessung takes away when it locks a file.
        QFile::setPermissions(fn, QFile::permissions(fn) | QFileDevice::WriteOwner);
    }
    return SaveFileSafely(fn,
                          QByteArrayView(reinterpret_cast<const char*>(content.data()),
                                         static_cast<qsizetype>(content.size())),
                          existing);
}

// Permissions are changed only after a successful save, so a failed one leaves them to what
// SaveToFile did.
SaveResult TDaten::EndMessung(const QString& pw, bool lockFile) {
    const QString fn = GetSaveName();
    if (fn.isEmpty())
        return SaveResult::failure(QStringLiteral("the measurement has no file name"));
    SaveResult saved = SaveToFile(fn, pw);
    if (!saved || !lockFile) return saved;
    const auto writable = QFileDevice::WriteOwner | QFileDevice::WriteUser |
                          QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // A failure here concerns the lock alone: the measurement has already been saved under fn.
    if (!QFile::setPermissions(fn, QFile::permissions(fn) & ~writable))
        return SaveResult::failure(QStringLiteral("the file could not be made read-only"));
    return saved;
}

TDaten::LoadResult TDaten::LoadFromFile(const QString& fn, LoadMode loadMode,
                                        PasswordProvider* prompts) {
    // The load mode decides how much is read, and loadBytes must get the same mode, since a
    // header-only read doesn't supply the lists.
    const FileContent f = ReadMeasurementFile(fn, loadMode == LoadMode::Complete);
    if (f.problem != FileProblem::None) return finishLoad(LoadResult::Failed);
    bool converted = false;
    const LoadResult result =
        loadBytes(f.bytes, QFileInfo(fn).fileName(), loadMode, prompts, converted);
    // A file of an older version, read whole, may be written back in the
    // current version (without password) when the operator wants it so.
    if (result == LoadResult::Ok && converted && loadMode == LoadMode::Complete && prompts &&
        prompts->confirmSaveConverted(QFileInfo(fn).absoluteFilePath())) {
        // A failed write-back is only reported. The result stays Ok because the record itself was
        // loaded.
        if (const SaveResult saved = SaveToFile(fn, QString()); !saved)
            prompts->reportSaveFailed(QFileInfo(fn).absoluteFilePath(), saved);
    }
    return result;
}

// Drops the converted flag, as there is no file here to write back.
TDaten::LoadResult TDaten::LoadFromBytes(const QByteArray& bytes, const QString& displayName,
                                         LoadMode loadMode, PasswordProvider* prompts) {
    bool converted = false;
    return loadBytes(bytes, displayName, loadMode, prompts, converted);
}

TDaten::LoadResult TDaten::loadBytes(const QByteArray& bytes, const QString& displayName,
                                     LoadMode loadMode, PasswordProvider* prompts,
                                     bool& converted) {
    converted = false;
    std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                  static_cast<size_t>(bytes.size()));
    int32_t first = 0;
    if (!PeekFormat(file, first)) return finishLoad(LoadResult::Failed);

    // Declared outside the if because file is later made to point into it; in the inner scope the
    // bytes would be gone before parsing.
    crypto::Bytes decrypted;
    if (first == crypto::kEncryptedFileMarker) {
        // A header-only load never asks for a password and fails at once. A complete load without
        // anyone to ask counts as cancelled.
        if (loadMode == LoadMode::Header || !prompts) {
            return finishLoad(loadMode == LoadMode::Header ? LoadResult::Failed
                                                           : LoadResult::Cancelled);
        }
        for (int wrong = 0;;) {
            const std::optional<QString> pw = prompts->askPassword(displayName);
            if (!pw) return finishLoad(LoadResult::Cancelled);
            crypto::DecryptResult res = crypto::decryptMeasurement(file, *pw);
            if (res.status == crypto::DecryptStatus::Ok) {
                decrypted = std::move(res.plain);
                break;
            }
            // Only a wrong password is worth another try; with other errors a new password would
            // not help.
            if (res.status != crypto::DecryptStatus::WrongPassword)
                return finishLoad(LoadResult::Failed);
            ++wrong;
            if (wrong <= 5) {
                if (!prompts->confirmRetry(displayName, wrong))
                    return finishLoad(LoadResult::Cancelled);
                if (wrong >= 2) prompts->waitBeforeRetry(wrong);
            }
        }
        file = decrypted;
        // Until now first held the encryption marker; the real version number is at the start of
        // the decrypted bytes.
        if (!PeekFormat(file, first)) return finishLoad(LoadResult::Failed);
    }

    // A file of an unknown version, or an older one that cannot be
    // converted: the operator may clear the record and go on with an empty
    // measurement.
    const auto refuse = [&] {
        // Ok here means an emptied record, not loaded data. The question is put only for a
        // complete load, so a header-only load fails without one.
        if (loadMode == LoadMode::Complete && prompts && prompts->confirmReset(displayName))
            return finishLoad(LoadResult::Ok);
        return finishLoad(LoadResult::Failed);
    };
    const bool old = IsOldFormatVersion(first);
    if (first != kCurrentVersion && !old) return refuse();

    // Parsing goes into a local object, so half-read content never reaches the record. A damaged
    // file of the current version fails directly, while an older one goes through refuse.
    MeasurementContent c;
    if (!ParseAnyMeasurement(file, loadMode == LoadMode::Complete, c))
        return old ? refuse() : finishLoad(LoadResult::Failed);
    converted = old;
    {
        // Header and lists change under one lock, so a reader can't see the new counts with the
        // old values. The block ends before finishLoad, which takes the same lock itself.
        WriterLock l(DataSync);
        DatenLatch = std::move(c.header);
        aB7 = std::move(c.blocks);
        aW6 = std::move(c.values);
        aSms = std::move(c.events);
        // 2 stands for a complete load and 1 for header and texts only; finishLoad sets 0 when it
        // clears the record.
        status_ = loadMode == LoadMode::Complete ? 2 : 1;
        noData_ = loadMode != LoadMode::Complete;
    }
    // Passing false keeps the content just moved in from being cleared again.
    return finishLoad(LoadResult::Ok, false);
}

TDaten::LoadResult TDaten::finishLoad(LoadResult result, bool reset) {
    WriterLock l(DataSync);
    if (reset) {
        initValuesLocked();
        status_ = 0;
        noData_ = false;
    }
    // Acts only when none of the mask's bits is set, and then sets them all. With a mask of 0111,
    // for example, 1000 becomes 1111, while 1010 stays as it is.
    if ((DatenLatch.theData.GRANGE & kShowAllBitsMask) == 0)
        DatenLatch.theData.GRANGE |= kShowAllBitsMask;
    // Runs for failed and cancelled loads too, still under the lock, after the reset and the
    // GRANGE change.
    validateLocked();
    return result;
}

}  // namespace sonvera
