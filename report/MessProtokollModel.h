#pragma once
// The report data entry without its windows: the header data of a report
// (event, organiser, venue, the measuring company and its signatory, the
// sound system and its crew, the notes), their two groups, the reset of a
// page, the take-over from another measurement file and where each value
// lands in the record. Also the notes editor's state. The windows
// (TMessProtokollEingabe, THinweise) edit a copy and hand it back on Apply.
//
// Multi-line texts (venue, notes, sound system) are kept with CR LF line
// ends, as the record and the report have them; an editor shows them with
// its own line ends (EditorText / RecordText convert).

#include <QString>
#include <array>

#include "engine/TDateTime.h"

namespace sonvera {

class PasswordProvider;
class TDaten;

// The fields in the order they are written back to the record.
enum class ReportField : int {
    Veranstalter,   // organiser (required)
    Unterzeichner,  // signatory (required)
    LocationText,   // venue, several lines (required)
    Ort,            // town (required)
    PLZ,            // postcode (required)
    Adresse,        // street (required)
    PATeam,         // crew of the sound system
    Veranstaltung,  // event name
    Zeitraum,       // start and end of the event
    PAKontakt,      // phone / e-mail of the contact
    MessFirma,      // measuring company (required)
    PAText,         // sound system description, several lines
    HinweisText,    // notes, several lines
    Count
};
inline constexpr int kReportFieldCount = static_cast<int>(ReportField::Count);

enum class ReportPage : int { Event = 0, Pa = 1, Import = 2 };
// What a take-over copies (the choice box's items, in order).
enum class ImportChoice : int { Pa = 0, Event = 1, All = 2 };

// Which page a field is on, whether the report must have it, its label.
ReportPage PageOf(ReportField f);
bool RequiredField(ReportField f);
int LabelTextId(ReportField f);
bool MultiLineField(ReportField f);

struct ReportData {
    std::array<QString, kReportFieldCount> v;
    QString& operator[](ReportField f) { return v[static_cast<size_t>(f)]; }
    const QString& operator[](ReportField f) const { return v[static_cast<size_t>(f)]; }
    bool operator==(const ReportData&) const = default;
};

ReportData ReadReportData(const TDaten& record);
// Writes every field into the record, in the order of ReportField.
void WriteReportData(const ReportData& data, TDaten& record);

// "\r\n" -> "\n" for an editor, and back for the record.
QString EditorText(const QString& recordText);
QString RecordText(const QString& editorText);

class MessProtokollModel {
  public:
    void SetData(const TDaten& record);
    const ReportData& data() const { return data_; }
    void setField(ReportField f, const QString& value) { data_[f] = value; }
    QString field(ReportField f) const { return data_[f]; }

    // "Reset" on the event or PA page empties that page's group only.
    void reset(ReportPage page);
    static bool resetOffered(ReportPage page) { return page != ReportPage::Import; }

    // --- take-over from a measurement file
    void setImportChoice(ImportChoice c);
    ImportChoice importChoice() const { return choice_; }
    // A selection in the file tree: a ".svm" file is read (header and texts,
    // no password) for the information; anything else asks for a file.
    void selectFile(const QString& path);
    const QString& selectedFile() const { return selected_; }
    // The information about the selection shown above the button.
    const QString& importInfo() const { return info_; }
    bool importAvailable() const { return importable_; }
    // "Start Import": reads the file again, asking for its password when it
    // is protected, and fills the chosen group. Returns the page to show,
    // or Import when nothing was taken (cancelled, wrong password, damaged).
    ReportPage startImport(PasswordProvider* prompts);

  private:
    void buildInfo();

    ReportData data_;
    ImportChoice choice_ = ImportChoice::All;
    QString selected_;
    QString info_;
    bool importable_ = false;
    bool readable_ = false;   // the selection was read without a password
    bool encrypted_ = false;  // the selection is a protected file
    ReportData fileData_;     // what the selection holds, when readable
    TDateTime fileStart_ = 0;
};

// The notes editor (THinweise) without its window.
class HinweiseModel {
  public:
    // Where the result goes; clears the change mark.
    void SetMessageInfo(int cancelCode, int okCode);
    void SetTheHints(const QString& hints);
    QString GetTheHints() const { return hints_; }
    // An edit of the memo.
    void edit(const QString& hints);
    bool IsChanged() const { return changed_; }
    int okCode() const { return okCode_; }
    int cancelCode() const { return cancelCode_; }

  private:
    QString hints_;
    bool changed_ = false;  // `new`: changed since SetMessageInfo
    int cancelCode_ = 28;
    int okCode_ = 29;
};

}  // namespace sonvera
