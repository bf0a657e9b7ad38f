#pragma once
// The export of a measurement's stored values as delimited text for
// spreadsheets (SaveAsCSV), and the model of its settings dialog
// (CsvExportSettingsModel; the window is TcsvExportSettings).
//
// A file holds one line per stored value, oldest first: date, time, then the
// chosen levels (peak, short-period Leq, rating Leq, in this order) with one
// decimal, then the clip count; optionally a first line of labels. Lines end
// with CR LF; the text is UTF-8. A field that holds the separator, a double
// quote or a line break is quoted (RFC 4180: in double quotes, inner quotes
// doubled), so that a label such as "LAeq30min (Fixed)" stays one field
// when the separator is the blank.

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include "presets/SafeSave.h"

namespace sonvera {

class TDaten;

struct CsvExportOptions {
    QChar Trenner = QLatin1Char(',');       // value separator: ',' ';' '\t' or ' '
    QChar DezimalPunkt = QLatin1Char('.');  // decimal separator: '.' or ','
    bool UseHeader = true;
    bool wLeq = true, wLeqK = true, wPeak = true;
};

struct CsvExportResult {
    enum class Status {
        Written,
        NoValues,  // the measurement holds no values: nothing was written
        Failed,    // see error; an existing file is left as it was
    };
    Status status = Status::Failed;
    QString error;  // the system's reason when Failed
    int lines = 0;  // value lines written
};

// A field as the export writes it: in double quotes, inner quotes doubled,
// when it holds the separator, a quote or a line break; else as it is.
QString CsvField(const QString& s, QChar separator);

// The text of the export, as SaveAsCSV writes it; empty without values.
// Labels and texts are in the language langId (1 German, 2 English). A comma
// as value separator forces the dot as decimal separator.
QByteArray CsvExportText(const TDaten& d, const CsvExportOptions& o, int langId);

// Writes the export as `Datei` beside the target and renames it into place.
// An existing file is replaced only with ExistingFile::Replace (the caller
// asked the operator first).
CsvExportResult SaveAsCSV(const TDaten& d, const QString& Datei, const CsvExportOptions& o,
                          int langId, ExistingFile existing);

// The headless half of the export settings dialog: the choices, which
// controls are enabled, the captions and when OK may be pressed.
class CsvExportSettingsModel {
  public:
    // The choices of the separator lists, in their order.
    enum class Separator { Comma, Semicolon, Tab, Space };
    enum class Decimal { Dot, Comma };

    // Presets the value boxes from the measurement's display flags and
    // captions them with its labels in the language langId.
    CsvExportSettingsModel(const TDaten& d, int langId);

    QString caption() const;
    // Label texts of the dialog's groups, by text id.
    QString text(int id) const;
    // The entries of the two lists, in order.
    QStringList separatorChoices() const;
    QStringList decimalChoices() const;

    void setSeparator(Separator s);
    Separator separator() const { return separator_; }
    void setDecimal(Decimal d);
    Decimal decimal() const { return decimal_; }
    // The decimal list is disabled (and at the dot) while the comma separates values.
    bool decimalEnabled() const { return separator_ != Separator::Comma; }

    void setHeader(bool on) { options_.UseHeader = on; }
    void setLeq(bool on) { options_.wLeq = on; }
    void setLeqK(bool on) { options_.wLeqK = on; }
    void setPeak(bool on) { options_.wPeak = on; }
    QString leqCaption() const { return leqCaption_; }
    QString leqKCaption() const { return leqKCaption_; }
    QString peakCaption() const { return peakCaption_; }

    void setFile(const QString& path) { file_ = path; }
    QString file() const { return file_; }
    // The file link's text: "Set file name for export" until a file is chosen,
    // then the file's name; its hint is the full path.
    QString fileLinkText() const;
    QString fileLinkHint() const { return file_; }

    // OK is shown once a file is chosen and at least one value is checked.
    bool okVisible() const;
    // What the caller passes to SaveAsCSV.
    CsvExportOptions options() const { return options_; }

  private:
    int lang_;
    Separator separator_ = Separator::Comma;
    Decimal decimal_ = Decimal::Dot;
    CsvExportOptions options_;
    QString leqCaption_, leqKCaption_, peakCaption_;
    QString file_;
};

}  // namespace sonvera
