/*
 * Copies the report's header texts between a TDaten record and an array of strings, driven by one
 * table that pairs a field with its page, label and access functions. The model edits its own
 * copy: SetData fills it, reset and startImport change it group by group, and a record changes
 * when a caller passes the result to WriteReportData. For a take-over, selectFile probes the file
 * and buildInfo turns the outcome into the information text and the flag that startImport checks
 * first. HinweiseModel keeps the notes text with a change mark.
 */
#include "report/MessProtokollModel.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include "data/Daten.h"
#include "presets/Crypto.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace t = textid::reportdata;
using F = ReportField;

namespace {

using Getter = QString (*)(const TDaten&);
using Setter = void (*)(TDaten&, const QString&);
// Getter and Setter are plain function pointers, so the lambdas in the table must not capture
// anything.
struct FieldInfo {
    ReportPage page;
    bool required;
    int labelId;
    bool multiLine;
    Getter get;
    Setter set;
};

// In ReportField order.
const FieldInfo kFields[kReportFieldCount] = {
    {ReportPage::Event, true, t::kOrganizer, false,
     [](const TDaten& r) { return r.GetVeranstalter(); },
     [](TDaten& r, const QString& v) { r.SetVeranstalter(v); }},
    {ReportPage::Pa, true, t::kSignatory, false,
     [](const TDaten& r) { return r.GetUnterzeichner(); },
     [](TDaten& r, const QString& v) { r.SetUnterzeichner(v); }},
    {ReportPage::Event, true, t::kVenue, true, [](const TDaten& r) { return r.GetLocationText(); },
     [](TDaten& r, const QString& v) { r.SetLocationText(v); }},
    {ReportPage::Event, true, t::kPostcodeTown, false, [](const TDaten& r) { return r.GetORT(); },
     [](TDaten& r, const QString& v) { r.SetORT(v); }},
    {ReportPage::Event, true, t::kPostcodeTown, false, [](const TDaten& r) { return r.GetPLZ(); },
     [](TDaten& r, const QString& v) { r.SetPLZ(v); }},
    {ReportPage::Event, true, t::kStreet, false, [](const TDaten& r) { return r.GetAdresse(); },
     [](TDaten& r, const QString& v) { r.SetAdresse(v); }},
    {ReportPage::Pa, false, t::kCrew, false, [](const TDaten& r) { return r.GetPATeam(); },
     [](TDaten& r, const QString& v) { r.SetPATeam(v); }},
    {ReportPage::Event, false, t::kEventName, false,
     [](const TDaten& r) { return r.GetVeranstaltung(); },
     [](TDaten& r, const QString& v) { r.SetVeranstaltung(v); }},
    {ReportPage::Event, false, t::kPeriod, false, [](const TDaten& r) { return r.GetZeitraum(); },
     [](TDaten& r, const QString& v) { r.SetZeitraum(v); }},
    {ReportPage::Pa, false, t::kContact, false, [](const TDaten& r) { return r.GetPAKontakt(); },
     [](TDaten& r, const QString& v) { r.SetPAKontakt(v); }},
    {ReportPage::Pa, true, t::kCompany, false, [](const TDaten& r) { return r.GetMessFirma(); },
     [](TDaten& r, const QString& v) { r.SetMessFirma(v); }},
    {ReportPage::Pa, false, t::kPaText, true, [](const TDaten& r) { return r.GetPAText(); },
     [](TDaten& r, const QString& v) { r.SetPAText(v); }},
    {ReportPage::Event, false, t::kNotes, true, [](const TDaten& r) { return r.GetHinweisText(); },
     [](TDaten& r, const QString& v) { r.SetHinweisText(v); }},
};

// The enum value is the index into kFields, so a new field needs its row at the same position;
// ReportField::Count itself would read past the end.
const FieldInfo& info(F f) {
    return kFields[static_cast<int>(f)];
}

// Compares the first four bytes, taken as a little-endian number, with the marker: bytes 01 02 00
// 00 give 513. A file that cannot be opened or is shorter than four bytes counts as not protected.
bool isProtectedFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = f.read(4);
    if (head.size() < 4) return false;
    // The step through uint8_t matters where char is signed: a byte of 0xFF would otherwise set
    // the upper bits too and spoil the OR.
    const auto b = [&](int i) { return static_cast<uint32_t>(static_cast<uint8_t>(head[i])); };
    const uint32_t first = b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
    return static_cast<int32_t>(first) == crypto::kEncryptedFileMarker;
}

QString startText(TDateTime t) {
    const CivilTime c = DecodeDateTime(t);
    return QDateTime(QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second))
        .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

}  // namespace

ReportPage PageOf(ReportField f) {
    return info(f).page;
}
bool RequiredField(ReportField f) {
    return info(f).required;
}
int LabelTextId(ReportField f) {
    return info(f).labelId;
}
bool MultiLineField(ReportField f) {
    return info(f).multiLine;
}

ReportData ReadReportData(const TDaten& record) {
    ReportData d;
    for (int i = 0; i < kReportFieldCount; ++i)
        d.v[static_cast<size_t>(i)] = kFields[i].get(record);
    return d;
}

void WriteReportData(const ReportData& data, TDaten& record) {
    for (int i = 0; i < kReportFieldCount; ++i)
        kFields[i].set(record, data.v[static_cast<size_t>(i)]);
}

// Text that already has bare LF line ends passes unchanged, which lets RecordText call this first.
QString EditorText(const QString& recordText) {
    QString s = recordText;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

// Goes to LF first so that an existing CR LF does not become CR CR LF: "a\r\nb" turns into "a\nb"
// and back into "a\r\nb".
QString RecordText(const QString& editorText) {
    QString s = EditorText(editorText);
    s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return s;
}

void MessProtokollModel::SetData(const TDaten& record) {
    data_ = ReadReportData(record);
}

// The import page has no fields of its own in the table, so the call returns early for it.
void MessProtokollModel::reset(ReportPage page) {
    if (!resetOffered(page)) return;
    for (int i = 0; i < kReportFieldCount; ++i) {
        if (kFields[i].page == page) data_.v[static_cast<size_t>(i)].clear();
    }
}

void MessProtokollModel::setImportChoice(ImportChoice c) {
    choice_ = c;
    buildInfo();
}

// Clears the results of the previous selection before reading, so a failed read cannot leave the
// old file's texts on show.
void MessProtokollModel::selectFile(const QString& path) {
    selected_ = path;
    readable_ = encrypted_ = false;
    fileData_ = ReportData{};
    fileStart_ = 0;
    const QFileInfo fi(path);
    if (fi.isFile() && fi.suffix().compare(QStringLiteral("svm"), Qt::CaseInsensitive) == 0) {
        TDaten file;
        readable_ =
            file.LoadFromFile(path, TDaten::LoadMode::Header, nullptr) == TDaten::LoadResult::Ok;
        // The marker is looked at just when the read failed; it tells a file that needs a password
        // from a damaged one.
        encrypted_ = !readable_ && isProtectedFile(path);
        if (readable_) {
            fileData_ = ReadReportData(file);
            fileStart_ = file.GetStartTime();
        }
    }
    buildInfo();
}

// Works from what selectFile stored, so changing the import choice rebuilds the text without
// loading the file again.
void MessProtokollModel::buildInfo() {
    const QFileInfo fi(selected_);
    const bool svm =
        fi.isFile() && fi.suffix().compare(QStringLiteral("svm"), Qt::CaseInsensitive) == 0;
    // A damaged file is offered no take-over: reading it again would fail.
    importable_ = svm && (readable_ || encrypted_);
    if (!svm) {
        info_ = GetText(t::kSelectFile);
        return;
    }
    const QString crlf = QStringLiteral("\r\n");
    info_ = fi.fileName() + crlf;
    // Without readable data the text ends after the file name and one message. A protected file
    // can still be imported, because startImport can ask for the password.
    if (!readable_) {
        info_ += GetText(encrypted_ ? t::kProtected : t::kUnreadable);
        return;
    }
    const ReportData& d = fileData_;
    info_ += d[F::Veranstaltung] + crlf + GetText(t::kStart) + startText(fileStart_) + crlf + crlf;
    // Pa leaves out the venue block and Event leaves out the sound system text; All shows both,
    // matching what startImport would copy.
    if (choice_ != ImportChoice::Pa) {
        info_ += d[F::LocationText];
        // An empty street adds no line, so the address has no gap in it.
        if (!d[F::Adresse].isEmpty()) info_ += crlf + d[F::Adresse];
        if (!d[F::PLZ].isEmpty() || !d[F::Ort].isEmpty())
            info_ += crlf + d[F::PLZ] + QLatin1Char(' ') + d[F::Ort];
        info_ += crlf + crlf;
    }
    if (choice_ != ImportChoice::Event) info_ += d[F::PAText];
}

// data_ is touched after the second read has succeeded, so a cancelled or failed import leaves the
// entries as they were.
ReportPage MessProtokollModel::startImport(PasswordProvider* prompts) {
    if (!importable_) return ReportPage::Import;
    TDaten file;
    if (file.LoadFromFile(selected_, TDaten::LoadMode::HeaderAsk, prompts) !=
        TDaten::LoadResult::Ok)
        return ReportPage::Import;
    const ReportData from = ReadReportData(file);
    // Copies empty values too: a field that is blank in the file blanks the entry here.
    const auto take = [&](ReportPage group) {
        for (int i = 0; i < kReportFieldCount; ++i) {
            if (kFields[i].page == group)
                data_.v[static_cast<size_t>(i)] = from.v[static_cast<size_t>(i)];
        }
    };
    // The two groups share no field, so with All the order of these calls does not matter.
    if (choice_ != ImportChoice::Event) take(ReportPage::Pa);
    if (choice_ != ImportChoice::Pa) take(ReportPage::Event);
    // Event is returned for both Event and All, so after a full take-over the event page comes up.
    return choice_ == ImportChoice::Pa ? ReportPage::Pa : ReportPage::Event;
}

void HinweiseModel::SetMessageInfo(int cancelCode, int okCode) {
    cancelCode_ = cancelCode;
    okCode_ = okCode;
    changed_ = false;
}

// Leaves the change mark alone, so loading the text does not count as an edit.
void HinweiseModel::SetTheHints(const QString& hints) {
    hints_ = hints;
}

// Setting the same text again is ignored. Once set, the mark stays: going from "A" to "B" and back
// to "A" still reports a change until SetMessageInfo clears it.
void HinweiseModel::edit(const QString& hints) {
    if (hints == hints_) return;
    hints_ = hints;
    changed_ = true;
}

}  // namespace sonvera
