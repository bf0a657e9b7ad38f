/*
 * Writes measured values as delimited text and holds the choices of the export's settings dialog.
 * The text is built completely in memory before SaveAsCSV hands it to the file writer, so an
 * export without values never reaches the disk. The settings model fills the same options
 * structure that the text builder reads, and both keep a comma separator from meeting a decimal
 * comma.
 */
#include "report/CsvExport.h"

#include <QFileInfo>
#include <QLocale>
#include <vector>

#include "data/Daten.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"
#include "report/LEQAuswertung.h"

namespace sonvera {

namespace tx = textid::csvexport;

// Quotes a field only when it holds the separator, a quote or a line break; inner quotes are
// doubled. With a semicolon as separator, a;b becomes "a;b", while a,b stays bare.
QString CsvField(const QString& s, QChar sep) {
    if (!s.contains(sep) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\r')) &&
        !s.contains(QLatin1Char('\n')))
        return s;
    QString quoted = s;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

namespace {

// One decimal with the chosen separator; the export's own, whatever the
// system's separator is.
QString oneDecimal(double v, QChar decimal) {
    // QString::number uses a dot in every locale, so replacing the dot is all that is needed.
    QString s = QString::number(v, 'f', 1);
    if (decimal != QLatin1Char('.')) s.replace(QLatin1Char('.'), decimal);
    return s;
}

}  // namespace

QByteArray CsvExportText(const TDaten& d, const CsvExportOptions& o, int langId) {
    std::vector<TSaveIT6> values;
    d.CopyWerte(0, d.GetWerteAnzahl(), values);
    // Returns before the header is written; SaveAsCSV relies on empty text meaning no values.
    if (values.empty()) return {};
    const QChar sep = o.Trenner;
    // With the comma between values, the comma cannot mark the decimals.
    const QChar decimal = sep == QLatin1Char(',') ? QLatin1Char('.') : o.DezimalPunkt;
    const QString crlf = QStringLiteral("\r\n");

    QString out;
    if (o.UseHeader) {
        QStringList labels{GetText(tx::kDate, langId), GetText(tx::kTime, langId)};
        // The optional columns must keep the same order and conditions here and in the value loop,
        // or the headings shift against the numbers.
        if (o.wPeak) labels << d.GetPeakLabel(langId);
        if (o.wLeqK) labels << d.GetLEQKurzLabel(langId);
        if (o.wLeq) labels << d.GetLEQLabel(langId);
        labels << GetText(tx::kClipping, langId);
        for (qsizetype i = 0; i < labels.size(); ++i)
            out += (i ? QString(sep) : QString()) + CsvField(labels[i], sep);
        out += crlf;
    }
    for (const TSaveIT6& v : values) {
        const QString stamp = reportformat::DateTime(v.TimeStamp, langId);
        // The first blank parts date from time; any later blank stays in the time field.
        const qsizetype blank = stamp.indexOf(QLatin1Char(' '));
        QString line =
            CsvField(stamp.left(blank), sep) + sep + CsvField(stamp.mid(blank + 1), sep) + sep;
        if (o.wPeak) line += CsvField(oneDecimal(v.Peak, decimal), sep) + sep;
        if (o.wLeqK) line += CsvField(oneDecimal(v.LeqK, decimal), sep) + sep;
        if (o.wLeq) line += CsvField(oneDecimal(v.leq, decimal), sep) + sep;
        // The last column always exists, so each separator above is followed by a field.
        line += QString::number(v.clipCount);
        out += line + crlf;
    }
    return out.toUtf8();
}

CsvExportResult SaveAsCSV(const TDaten& d, const QString& Datei, const CsvExportOptions& o,
                          int langId, ExistingFile existing) {
    CsvExportResult r;
    const QByteArray text = CsvExportText(d, o, langId);
    if (text.isEmpty()) {
        r.status = CsvExportResult::Status::NoValues;
        return r;
    }
    const SaveResult saved = SaveFileSafely(Datei, text, existing);
    if (!saved) {
        // The status keeps its initial value here; only the error is filled in.
        r.error = saved.error;
        return r;
    }
    r.status = CsvExportResult::Status::Written;
    // Counts the values, not the header line.
    r.lines = d.GetWerteAnzahl();
    return r;
}

// ---------------------------------------------------------------- settings model

CsvExportSettingsModel::CsvExportSettingsModel(const TDaten& d, int langId)
    : lang_(langId),
      leqCaption_(d.GetLEQLabel(langId)),
      leqKCaption_(d.GetLEQKurzLabel(langId)),
      peakCaption_(d.GetPeakLabel(langId)) {
    // The columns start out as the flags of the data.
    d.GetFlags(options_.wLeq, options_.wLeqK, options_.wPeak);
}

QString CsvExportSettingsModel::caption() const {
    return GetText(tx::kCaption, lang_);
}

QString CsvExportSettingsModel::text(int id) const {
    return GetText(id, lang_);
}

QStringList CsvExportSettingsModel::separatorChoices() const {
    return {GetText(tx::kComma, lang_), GetText(tx::kSemicolon, lang_), GetText(tx::kTab, lang_),
            GetText(tx::kSpace, lang_)};
}

QStringList CsvExportSettingsModel::decimalChoices() const {
    return {GetText(tx::kDot, lang_), GetText(tx::kComma, lang_)};
}

void CsvExportSettingsModel::setSeparator(Separator s) {
    // The enum value is the index, so this array, the enum and separatorChoices must share one
    // order.
    static constexpr char kChars[] = {',', ';', '\t', ' '};
    separator_ = s;
    options_.Trenner = QLatin1Char(kChars[static_cast<int>(s)]);
    // Runs after separator_ is set, because setDecimal checks it. Leaving the comma again does not
    // bring back an earlier decimal comma.
    if (s == Separator::Comma) setDecimal(Decimal::Dot);
}

void CsvExportSettingsModel::setDecimal(Decimal dec) {
    // Overrides a requested comma for as long as the comma separates the values.
    if (separator_ == Separator::Comma) dec = Decimal::Dot;
    decimal_ = dec;
    options_.DezimalPunkt = dec == Decimal::Dot ? QLatin1Char('.') : QLatin1Char(',');
}

QString CsvExportSettingsModel::fileLinkText() const {
    return file_.isEmpty() ? GetText(tx::kChooseFile, lang_) : QFileInfo(file_).fileName();
}

bool CsvExportSettingsModel::okVisible() const {
    // Date, time and clipping alone are not enough: one level column must be chosen too.
    return !file_.isEmpty() && (options_.wLeq || options_.wLeqK || options_.wPeak);
}

}  // namespace sonvera
