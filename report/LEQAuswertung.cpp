/*
 * Turns a loaded measurement record into the report as plain text lines, as typed entries for
 * printing, and as a table of single values. For the two reports a Snapshot reads the record once,
 * Fmt turns its numbers and times into text of the report's language, and a writer collects the
 * lines. MemoProtokoll runs the memo functions in the order of the text. Protokoll first settles
 * which quantities are rated, then fills the two pages. Einzelwerte reads the record directly. A
 * record that is not loaded gives an empty result in these three.
 */
#include "report/LEQAuswertung.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <exception>
#include <utility>

#include "data/Daten.h"
#include "engine/EngineConfig.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace tx = textid::report;

namespace {

constexpr double kClipSampleRate = 48000.0;  // clip counts are samples at 48 kHz
constexpr int kMaxLineValue = 90;            // text form: a value piece stays below this
constexpr int kShortLabel = 21;              // text form: up to this, a label gets a second tab
constexpr int kMaxEvents = 10000;            // text form: more events than this are not listed
// A correction at or below this is missing (the record reports -333).
constexpr double kMissingCorrection = -100.0;

QString two(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// The hours are not wrapped at 24, so this serves spans as well as clock times: 90061 seconds give
// 25:01:01.
QString hms(int64_t seconds) {
    return two(static_cast<int>(seconds / 3600)) + QLatin1Char(':') +
           two(static_cast<int>(seconds / 60 % 60)) + QLatin1Char(':') +
           two(static_cast<int>(seconds % 60));
}

// An id other than German falls back to US English. The level 84.5 is therefore written 84,5 in
// German and 84.5 otherwise.
QLocale localeOf(int langId) {
    return langId == kLangGerman ? QLocale(QLocale::German, QLocale::Germany)
                                 : QLocale(QLocale::English, QLocale::UnitedStates);
}

// The limit itself still counts as unset.
bool isSet(TDateTime t) {
    return t > kUnsetTimeBelow;
}

QString missing() {
    return QString::fromLatin1(kMissingValue);
}

// A text of the record, or "---" when it has fewer than two characters.
QString orMissing(const QString& s) {
    // The length is tested on the one-line form, but the text goes back unchanged, so a caller
    // that wants one line must convert it again, as MemoWriter::labelled does.
    const QString line = OneLineText(s);
    return line.size() < 2 ? missing() : s;
}

// Fills the "%s" places in order; "%d" likewise.
QString fill(QString text, const QStringList& values) {
    for (const QString& v : values) {
        const qsizetype at = text.indexOf(QLatin1String("%s"));
        // Values left over when the places run out are dropped; places left over stay in the text
        // as they are.
        if (at < 0) break;
        text.replace(at, 2, v);
    }
    return text;
}

// Case is ignored, so a remark beginning with "DELTA" counts too. One such block is enough for
// anyDeltaRemark to bring in the interval footnote.
bool startsWithDelta(const std::string& remark) {
    return QString::fromLatin1(remark.data(), static_cast<qsizetype>(remark.size()))
        .startsWith(QLatin1String("Delta"), Qt::CaseInsensitive);
}

QString remarkText(const TBlockDaten7& b) {
    return QString::fromLatin1(b.remark.data(), static_cast<qsizetype>(b.remark.size()));
}

// "Sonvera 2023"'s version: the four 16-bit parts of the packed number.
QString versionString(int64_t packed) {
    const auto u = static_cast<uint64_t>(packed);
    return QStringLiteral("%1.%2.%3.%4")
        .arg((u >> 48) & 0xFFFF)
        .arg((u >> 32) & 0xFFFF)
        .arg((u >> 16) & 0xFFFF)
        .arg(u & 0xFFFF);
}

// What the report reads from a record, read once so that the whole report
// shows one state of it.
struct Snapshot {
    // A copy of the header; data(), start(), korrTime() and korrText() answer from it and do not
    // go back to the record.
    TsaveItHeader10 h;
    TMaxInfo max;
    TFilterStatus filters;
    std::vector<TBlockDaten7> blocks;
    std::vector<TSMS> events;
    TDateTime stop = 0;
    // Decimals of the printed levels; both report forms hand it to Fmt.
    int nks = 1;
    int leqFilter = 1, leqKFilter = 1, peakFilter = 2;
    double korrA = 0, korrC = 0;
    // Protokoll combines these flags with the user's choices into Rated. A chosen LeqK or peak
    // without its flag is printed as an informative reading instead.
    bool forceLeq = false, forceLeqK = false, forcePeak = false;
    QString leqLabel, leqKLabel, peakLabel;
    CorrectionKind korrArt = CorrectionKind::NotChosen;

    // The initialisers run in the order in which the members are declared, so keep the two lists
    // alike. Both callers test Loaded() before they build a Snapshot.
    Snapshot(const TDaten& d, int lang)
        : h(d.GetHeader()),
          max(d.GetMaxData()),
          filters(d.GetFilterStatus()),
          stop(d.GetStopTime()),
          nks(d.GetNKS()),
          leqFilter(d.GetLeqFilter()),
          leqKFilter(d.GetLeqKFilter()),
          peakFilter(d.GetPeakFilter()),
          korrA(d.GetKorr(static_cast<int>(kFilterA))),
          korrC(d.GetKorr(static_cast<int>(kFilterC))),
          forceLeq(d.ForceProtLeq()),
          forceLeqK(d.ForceProtLeqK()),
          forcePeak(d.ForceProtPeak()),
          leqLabel(d.GetLEQLabel(lang)),
          leqKLabel(d.GetLEQKurzLabel(lang)),
          peakLabel(d.GetPeakLabel(lang)),
          korrArt(d.GetKorrArt()) {
        for (int i = 0; i < d.GetNumBlocks(); ++i) {
            TBlockDaten7 b;
            d.GetBlock(i, b);
            blocks.push_back(std::move(b));
        }
        for (int i = 0; i < d.GetSmsCount(); ++i)
            events.push_back(d.GetSms(i));
    }
    const TSaveData& data() const { return h.theData; }
    TDateTime start() const { return h.theData.start; }
    // The ids are those of immissionLocations (1, 2 and 4) plus kKorrMeasurementId for the
    // measurement location. Another id gives 0, which dateHm prints as "---".
    TDateTime korrTime(int id) const {
        switch (id) {
            case 1:
                return h.theData.korrTimeA;
            case 2:
                return h.theData.korrTimeC;
            case 4:
                return h.theData.korrTimeZ;
            case kKorrMeasurementId:
                return h.theData.korrEMess;
            default:
                return 0;
        }
    }
    // Has to know the same ids as korrTime, because the report prints a location's text and its
    // time by one id. Another id gives an empty text, which orMissing turns into "---".
    QString korrText(int id) const {
        switch (id) {
            case 1:
                return h.textKorrIA;
            case 2:
                return h.textKorrIC;
            case 4:
                return h.textKorrIF;
            case kKorrMeasurementId:
                return h.KORRE;
            default:
                return {};
        }
    }
    bool anyDeltaRemark() const {
        for (const TBlockDaten7& b : blocks)
            if (startsWithDelta(b.remark)) return true;
        return false;
    }
};

// Formatting in the report's language.
class Fmt {
  public:
    // lang selects the texts and the date order, the locale the decimal sign, and nks the decimals
    // of levels; the other number formats bring their own decimals.
    explicit Fmt(int lang, int nks) : lang_(lang), nks_(nks), locale_(localeOf(lang)) {}

    QString text(int id) const { return GetText(id, lang_); }
    QString level(double v) const { return locale_.toString(v, 'f', nks_) + QStringLiteral(" dB"); }
    // Zero, negative values and NaN fail the comparison and give "---".
    QString levelOrMissing(double v) const { return v > 0 ? level(v) : missing(); }
    QString oneDecimal(double v) const { return locale_.toString(v, 'f', 1); }
    QString shortest(double v) const {
        // Rounded to a tenth first, then written without trailing zeros: 0.26 gives "0.3" and 2.04
        // gives "2", where oneDecimal would write "2.0".
        return locale_.toString(std::round(v * 10) / 10, 'g', QLocale::FloatingPointShortest);
    }
    QString correction(double v, int decimals) const {
        // The record's -333 ends up as "---", while -3.5 with one decimal is written as "-3.5 dB".
        return v <= kMissingCorrection ? missing()
                                       : locale_.toString(v, 'f', decimals) + QStringLiteral(" dB");
    }
    QString clipping(int32_t count) const {
        // The constant is a double, so the division keeps its fraction: 24000 clipped samples give
        // 0.50 s.
        return locale_.toString(count / kClipSampleRate, 'f', 2) + QStringLiteral(" s");
    }
    QString date(TDateTime t) const { return reportformat::Date(t, lang_); }
    QString dateTime(TDateTime t) const { return reportformat::DateTime(t, lang_); }
    QString dateHm(TDateTime t) const { return t > 0 ? reportformat::DateHm(t, lang_) : missing(); }
    // A maximum: the level, ", " and its time; "---" when not positive.
    QString maximum(double v, TDateTime when) const {
        // Written as a negated comparison so that NaN counts as missing too.
        if (!(v > 0)) return missing();
        QString s = level(v);
        // Without a usable time the level stands alone, with no comma after it.
        if (when > 1) s += QStringLiteral(", ") + dateTime(when);
        return s;
    }
    int lang() const { return lang_; }

  private:
    int lang_;
    int nks_;
    QLocale locale_;
};

// The rating-Leq symbol of the benchmark line: "LAr", "LCr", "Lr".
QString ratingSymbol(int filter) {
    if (filter == static_cast<int>(kFilterA)) return QStringLiteral("LAr");
    if (filter == static_cast<int>(kFilterC)) return QStringLiteral("LCr");
    return QStringLiteral("Lr");
}

QString peakSymbol(int filter) {
    if (filter == static_cast<int>(kFilterA)) return QStringLiteral("LApeak");
    if (filter == static_cast<int>(kFilterC)) return QStringLiteral("LCpeak");
    return QStringLiteral("Lpeak");
}

// The immission locations to list: one when all corrections were taken at
// one time, else each used weighting's.
struct Immission {
    int id;
    QString suffix;  // " MIA", " MIC" or "" after the label
};
std::vector<Immission> immissionLocations(const TFilterStatus& f) {
    // With one common time a single entry stands for the used weightings: A if used, else C, else
    // id 4. Its id also picks the text and the time that are printed. Id 4 is the fallback even
    // when useF is not set.
    if (f.timeCount == 1) {
        const int id = f.useA ? 1 : f.useC ? 2 : 4;
        return {{id, QString()}};
    }
    // With no weighting in use this list stays empty, and both report forms then print no
    // immission location.
    std::vector<Immission> out;
    if (f.useA) out.push_back({1, QStringLiteral(" MIA")});
    if (f.useC) out.push_back({2, QStringLiteral(" MIC")});
    if (f.useF) out.push_back({4, QString()});
    return out;
}

// The two-microphone sentence: the English text takes the correction time and
// the reference microphone's calibration; the German one names only the
// calibration and so takes only that pair.
QString twoMicSentence(const Fmt& f, const Snapshot& s) {
    const QString tpl = f.text(tx::kCorrectionTwoMics);
    const TDateTime korr = s.korrTime(kKorrMeasurementId);
    const TDateTime vmic = s.data().CalTimeVMic;
    QStringList values{f.date(korr), reportformat::RoundedTime(korr), f.date(vmic),
                       reportformat::RoundedTime(vmic)};
    // The number of places in the text decides, not the language id. With two places the first
    // pair, date and time of the correction, is cut off; otherwise fill would put it where the
    // calibration belongs.
    if (tpl.count(QLatin1String("%s")) == 2) values = values.mid(2);
    return fill(tpl, values);
}

// ---------------------------------------------------------------- text form

class MemoWriter {
  public:
    MemoWriter(const Fmt& f, QStringList& out) : f_(f), out_(out) {}

    void line(const QString& s = QString()) { out_ << s; }
    // label, tab, a second tab for a short label, then the value in pieces
    // shorter than kMaxLineValue characters.
    void labelled(const QString& label, const QString& value) {
        // The value is brought to one line before it is split, so a line break in the record
        // cannot tear the tab layout apart. Further pieces follow on lines of their own, indented
        // by valueOnly.
        const QStringList pieces = split(OneLineText(value));
        QString first = label + QLatin1Char('\t');
        // A label of 21 characters still gets the second tab, one of 22 does not; a colon in the
        // label counts. This keeps the values of short and long labels in one column.
        if (label.size() <= kShortLabel) first += QLatin1Char('\t');
        out_ << first + pieces.value(0);
        for (qsizetype i = 1; i < pieces.size(); ++i)
            valueOnly(pieces[i]);
    }
    void withColon(int id, const QString& value) {
        labelled(f_.text(id) + QLatin1Char(':'), value);
    }
    void valueOnly(const QString& value) { out_ << QStringLiteral(" \t\t") + value; }

  private:
    static QStringList split(const QString& value) {
        // 89 characters still fit on one line; from 90 on the value is broken at its spaces.
        if (value.size() < kMaxLineValue) return {value};
        QStringList pieces;
        QString piece;
        for (QString word : value.split(QLatin1Char(' '))) {
            // A word of 200 characters gives pieces of 89, 89 and 22. The last one is not written
            // yet but starts the next piece, so following words can join it. Text gathered before
            // the long word is flushed first to keep the order.
            while (word.size() >= kMaxLineValue) {  // a word too long for a line is cut
                if (!piece.isEmpty()) pieces << std::exchange(piece, QString());
                pieces << word.left(kMaxLineValue - 1);
                word = word.mid(kMaxLineValue - 1);
            }
            // The 1 is the joining space. A piece of 80 characters still takes a word of 8, making
            // 89, but a word of 9 would make 90 and so starts a new piece.
            if (!piece.isEmpty() && piece.size() + 1 + word.size() >= kMaxLineValue)
                pieces << std::exchange(piece, QString());
            piece = piece.isEmpty() ? word : piece + QLatin1Char(' ') + word;
        }
        // A long value made of nothing but spaces leaves no piece behind; the empty one added here
        // keeps the list from being empty.
        if (!piece.isEmpty() || pieces.isEmpty()) pieces << piece;
        return pieces;
    }

    // Held by reference, so the formatter and the line list must outlive the writer; in
    // MemoProtokoll both are declared before it.
    const Fmt& f_;
    QStringList& out_;
};

void memoEvent(MemoWriter& w, const Fmt& f, const Snapshot& s) {
    const TsaveItHeader10& h = s.h;
    w.line(f.text(tx::kEventHeading));
    w.line();
    w.line(f.text(tx::kLocation) + QLatin1Char(':'));
    const QString venue = h.LocationText.trimmed();
    // An empty venue adds no line below its label. In the pattern "\r\n" stands first so that the
    // pair counts as one line break, not two.
    if (!venue.isEmpty())
        for (const QString& l : venue.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
            w.line(QLatin1Char(' ') + l);
    w.line();
    w.line(QLatin1Char(' ') + h.Adresse);
    w.line(QLatin1Char(' ') + h.Plz + QLatin1Char(' ') + h.Ort);
    w.labelled(f.text(tx::kEventName), orMissing(h.Veranstaltung));
    w.withColon(tx::kEventDate, isSet(s.start()) ? f.date(s.start()) : missing());
    w.line();
    w.withColon(tx::kOrganizer, orMissing(h.Veranstalter));
    w.withColon(tx::kStartAndEnd, orMissing(h.ZEITRAUM));
    w.line();
}

void memoMeasurement(MemoWriter& w, const Fmt& f, const Snapshot& s) {
    const TsaveItHeader10& h = s.h;
    const auto indented = [&](int id, const QString& value) {
        w.labelled(QStringLiteral("  ") + f.text(id) + QLatin1Char(':'), value);
    };
    // An unset time is written as "--:--" in this part of the text form, while the printed form
    // uses "---".
    const auto when = [&](TDateTime t) {
        return isSet(t) ? f.dateTime(t) : QStringLiteral("--:--");
    };
    w.line(f.text(tx::kMeasurementHeading));
    indented(tx::kMeasuringCompany, orMissing(h.Verantwortlicher));
    indented(tx::kSignatory, orMissing(h.UNTERSCHREIB));
    indented(tx::kContact, orMissing(h.PAKONTAKT));
    indented(tx::kPaOperators, orMissing(h.PAFIRMA));
    indented(tx::kMeasurementStarted, when(s.start()));
    indented(tx::kMeasurementEnded, when(s.stop));
    w.line();
    w.labelled(f.text(tx::kPaSystem), orMissing(h.PA));
    w.line();
}

void memoCorrections(MemoWriter& w, const Fmt& f, const Snapshot& s) {
    const TDateTime korr = s.korrTime(kKorrMeasurementId);
    // These two kinds need a correction time: if it is 0 or less, the "not done" text replaces the
    // description. Other kinds get the heading with "---", and NoCorrection adds lines of its own
    // further down.
    if (s.korrArt == CorrectionKind::Serial || s.korrArt == CorrectionKind::TwoMicrophones) {
        if (korr > 0 && s.korrArt == CorrectionKind::Serial) {
            w.line(f.text(tx::kCorrectionSerial));
        } else if (korr > 0) {
            const TDateTime vmic = s.data().CalTimeVMic;
            w.line(f.text(tx::kTwoMicsLine1));
            w.line(
                fill(f.text(tx::kTwoMicsLine2), {f.date(korr), reportformat::RoundedTime(korr)}));
            w.line(
                fill(f.text(tx::kTwoMicsLine3), {f.date(vmic), reportformat::RoundedTime(vmic)}));
        } else {
            w.line(f.text(tx::kNotDone));
        }
        // Bit value 2 of COPYSTATE brings in the line that names where the correction was copied
        // from. Here it is tested for Serial and TwoMicrophones alone, whereas printFirstPage
        // tests it for whatever kind is set.
        if (s.data().COPYSTATE & 2) w.line(f.text(tx::kCorrectionCopiedFrom) + s.h.COPYKORFROM);
    } else {
        w.withColon(tx::kCorrectionHeading, missing());
    }
    w.line();

    const std::vector<Immission> places = immissionLocations(s.filters);
    for (size_t i = 0; i < places.size(); ++i) {
        if (i > 0) w.line();
        w.labelled(f.text(tx::kImmissionLocation) + places[i].suffix + QLatin1Char(':'),
                   orMissing(s.korrText(places[i].id)));
        w.labelled(f.text(tx::kTimestamp), f.dateHm(s.korrTime(places[i].id)));
    }
    w.line();
    w.withColon(tx::kMeasurementLocation, orMissing(s.korrText(kKorrMeasurementId)));
    if (s.korrArt != CorrectionKind::TwoMicrophones)
        w.labelled(f.text(tx::kTimestamp), f.dateHm(korr));
    if (s.korrArt == CorrectionKind::NoCorrection) {
        w.line(f.text(tx::kNoCorrectionShort));
        w.line(f.text(tx::kAtImmissionLocation));
        w.valueOnly(OneLineText(s.korrText(1)));
    }
    w.line();
    w.line();
}

// The forms differ in one case: a method code other than 0 and 1 gives the "no valid data" text
// when printed, but "---" in the text form.
QString calibrationMethod(const Fmt& f, int32_t calArt, bool printed) {
    switch (calArt) {
        case 0:
            return f.text(tx::kCalibratorUsed);
        case 1:
            return f.text(tx::kCalibrationCompared);
        default:
            return printed ? f.text(tx::kNoValidData) : missing();
    }
}

void memoCalibration(MemoWriter& w, const Fmt& f, const Snapshot& s) {
    const TSaveData& d = s.data();
    w.withColon(tx::kCalibration, d.KALTIME > 0 ? f.dateHm(d.KALTIME) : missing());
    w.line(calibrationMethod(f, d.KALART, false));
    w.withColon(tx::kCalibrationDevice, orMissing(s.h.KALTEXT));
    w.withColon(tx::kPrecision, AccuracyClassText(d.PRECISION, f.lang()));

    // The checks before and after the measurement are independent, so one, both or neither may be
    // present. The blank lines around them are tied to these flags so that a record without checks
    // leaves no gap.
    const bool before = isSet(d.offTimeVor);
    const bool after = isSet(d.offTimeNach);
    if (before) {
        w.line();
        w.valueOnly(f.text(tx::kVerification));
        w.labelled(f.text(tx::kCheckDevice), orMissing(s.h.KALOFF));
        w.withColon(tx::kCheckBefore, f.dateHm(d.offTimeVor));
        // When the check before the measurement carries the very time of the calibration, the
        // calibration data served as the check, and a text saying so replaces the deviation.
        w.valueOnly(d.offTimeVor == d.KALTIME
                        ? f.text(tx::kCalibrationDataUsed)
                        : fill(f.text(tx::kDeviation), {f.oneDecimal(d.offValVor)}));
    }
    if (after) {
        if (!before) w.line();
        w.withColon(tx::kCheckAfter, f.dateHm(d.offTimeNach));
        w.valueOnly(fill(f.text(tx::kDeviation), {f.oneDecimal(d.offValNach)}));
        // The difference needs both checks. It is before minus after with its sign kept: 0.3
        // before and 0.5 after give -0.2 dB.
        if (before)
            w.withColon(tx::kDifference,
                        f.oneDecimal(d.offValVor - d.offValNach) + QStringLiteral(" dB"));
    }
    if (before || after) w.line();
}

void memoInformation(MemoWriter& w, const Fmt& f, const Snapshot& s) {
    w.withColon(tx::kPeakLimiting, orMissing(s.h.LimitText));
    w.line();
    w.withColon(tx::kSoftwareUsed,
                QStringLiteral("Sonvera Pro, Version: ") + versionString(s.data().SVVERSION));
    w.line();
    w.withColon(tx::kAudioDevice, orMissing(s.h.Soundkarte));
    w.withColon(tx::kMaxBeforeClipping, f.level(s.data().MAXVAL));
    w.line();
    w.labelled(f.text(tx::kInformation), orMissing(s.h.HINWEIS));
    w.line();
}

void memoSummary(MemoWriter& w, const Fmt& f, const Snapshot& s) {
    const TSaveData& d = s.data();
    w.line(f.text(tx::kSummary));
    // The Leq benchmark is named by its rating symbol, the maximum below it by the record's label.
    // The peak uses its label in both places.
    w.labelled(fill(f.text(tx::kBenchmarkOf), {ratingSymbol(s.leqFilter)}) + QLatin1Char(':'),
               f.level(d.LIMITLEQ));
    w.labelled(f.text(tx::kPeakMeasured) + QLatin1Char(' ') + s.leqLabel + QLatin1Char(':'),
               f.maximum(s.max.maxLeqVal, s.max.maxLeqTime));
    w.line();
    w.labelled(fill(f.text(tx::kBenchmarkOf), {s.peakLabel}) + QLatin1Char(':'),
               f.level(d.LIMITPEAK));
    w.labelled(f.text(tx::kPeakMeasured) + QLatin1Char(' ') + s.peakLabel + QLatin1Char(':'),
               f.maximum(s.max.maxPeakVal, s.max.maxPeakTime));
    w.line();
    w.labelled(fill(f.text(tx::kMaxOfMeasurement), {s.leqKLabel}) + QLatin1Char(':'),
               f.maximum(s.max.maxLeqKVal, s.max.maxLeqKTime));
    w.line();
    // The text form lists the two long-term levels above 20 dB and without asking for the user's
    // choice. printSecondPage has its own limits, above 10 and above 30, and needs the choice as
    // well.
    if (d.LEQ120 > 20) {
        w.labelled(LeqLabel(s.leqFilter, 7200, false, f.lang()) + QLatin1Char(':'),
                   f.level(d.LEQ120));
        w.line();
    }
    if (d.LEQFull > 20) {
        w.labelled(
            LeqLabel(s.leqFilter, kRatingWholeMeasurement, false, f.lang()) + QLatin1Char(':'),
            f.level(d.LEQFull));
        w.line();
    }
    // One decimal here; the printed form shows the same corrections with three.
    w.withColon(tx::kCorrectionKc, f.correction(s.korrC, 1));
    w.withColon(tx::kCorrectionKa, f.correction(s.korrA, 1));
    w.line();
    if (!s.h.Verordnung.isEmpty()) w.withColon(tx::kRegulation, s.h.Verordnung);
    w.line();
}

// A level the block table shows only within its plausible range.
QString plausible(const Fmt& f, double v, double highest) {
    // The finite test comes first and sorts out NaN and infinity. The upper limit comes from the
    // caller: memoBlocks passes 200 for the Leq and 220 for the peak, so a Leq of 210 gives "---"
    // while a peak of 210 is shown.
    return std::isfinite(v) && v >= 0.1 && v <= highest ? f.level(v) : missing();
}

void memoBlocks(MemoWriter& w, const Fmt& f, const Snapshot& s) {
    // With a Leq duration of 0 or no blocks the whole table goes, headings and footnote included.
    if (s.data().DAUERLEQ == 0 || s.blocks.empty()) return;
    const QString stars(65, QLatin1Char('*'));
    const QChar tab = QLatin1Char('\t');
    // A block takes two lines, so the heading does too: date, duration and the two levels, then
    // start, end, clipping and remark. The row code below must keep this column order.
    w.line(f.text(tx::kDate) + tab + f.text(tx::kDuration) + tab + s.leqLabel + tab + s.peakLabel);
    w.line(f.text(tx::kStart) + tab + f.text(tx::kEnd) + tab + f.text(tx::kClipping) + tab +
           f.text(tx::kRemark));
    w.line(stars);
    for (const TBlockDaten7& b : s.blocks) {
        const bool start = isSet(b.start), end = isSet(b.ende);
        const QString remark = remarkText(b);
        // A duration needs both times; with one of them unset it is "---", while the date needs
        // just the start.
        w.line((start ? f.date(b.start) : missing()) + tab +
               (start && end ? reportformat::Duration(b.ende - b.start) : missing()) + tab +
               plausible(f, b.leq, 200) + tab + plausible(f, b.dBCMax, 220));
        // The start is rounded to the second. The end goes through BlockEnd, which needs the start
        // as well to tell a block that ends at midnight.
        w.line((start ? reportformat::RoundedTime(b.start) : missing()) + tab +
               (end ? reportformat::BlockEnd(b.ende, b.start) : missing()) + tab +
               f.clipping(b.clipCount) + tab + (remark.isEmpty() ? missing() : remark));
        w.line(stars);
    }
    if (s.anyDeltaRemark()) w.line(f.text(tx::kIntervalFootnote));
}

void memoClosing(MemoWriter& w, const Fmt& f, const Snapshot& s) {
    const auto count = static_cast<int>(s.events.size());
    // Above 10000 events the section is left out whole, heading included, rather than cut short.
    // The printed form has no such limit.
    if (count >= 1 && count <= kMaxEvents) {
        w.line();
        w.line(f.text(tx::kSpecialEvents));
        for (const TSMS& e : s.events)
            w.line(QLatin1Char(' ') + f.dateTime(e.zeitpunkt) + QStringLiteral(": ") + e.meldung);
        w.line();
    }
    if (OneLineText(s.h.UNTERSCHREIB).size() >= 2) {
        w.line();
        w.line(f.text(tx::kSignatory) + QStringLiteral(": ") + s.h.UNTERSCHREIB);
    }
}

// ---------------------------------------------------------------- printed form

class PrintWriter {
  public:
    // Appends typed entries in the order in which they are to be printed. A field fills label and
    // text, the other writing methods fill the text alone.
    PrintWriter(const Fmt& f, std::vector<ReportLine>& out) : f_(f), out_(out) {}
    void heading(const QString& s) { out_.push_back({ReportLine::Kind::Heading, {}, s}); }
    void heading(int id) { heading(f_.text(id)); }
    void field(const QString& label, const QString& value) {
        out_.push_back({ReportLine::Kind::Field, label, value});
    }
    void field(int id, const QString& value) { field(f_.text(id), value); }
    void plain(const QString& s) { out_.push_back({ReportLine::Kind::Plain, {}, s}); }
    void valueOnly(const QString& s) { out_.push_back({ReportLine::Kind::ValueOnly, {}, s}); }
    // A mark carries neither label nor text; its kind alone says what belongs at this place, such
    // as a gap, a new page or the block table.
    void mark(ReportLine::Kind k) { out_.push_back({k, {}, {}}); }

  private:
    const Fmt& f_;
    std::vector<ReportLine>& out_;
};

void printFirstPage(PrintWriter& p, const Fmt& f, const Snapshot& s) {
    const TsaveItHeader10& h = s.h;
    const TSaveData& d = s.data();
    p.heading(tx::kEventHeading);
    // Venue and address share one field; the CR LF puts the address on a line of its own below the
    // venue.
    p.field(tx::kLocation, h.LocationText + QStringLiteral("\r\n") + h.Adresse +
                               QStringLiteral(", ") + h.Plz + QLatin1Char(' ') + h.Ort);
    p.field(tx::kEventName, orMissing(h.Veranstaltung));
    p.field(tx::kEventDate, isSet(s.start()) ? f.date(s.start()) : missing());
    p.field(tx::kOrganizer, orMissing(h.Veranstalter));
    p.field(tx::kStartAndEnd, orMissing(h.ZEITRAUM));

    p.heading(tx::kMeasurementHeading);
    p.field(tx::kMeasuringCompany, orMissing(h.Verantwortlicher));
    p.field(tx::kSignatory, orMissing(h.UNTERSCHREIB));
    // Contact and crew are left out when the one-line form has fewer than two characters, unlike
    // the neighbouring fields, which then show "---".
    if (OneLineText(h.PAKONTAKT).size() >= 2) p.field(tx::kContact, h.PAKONTAKT);
    if (OneLineText(h.PAFIRMA).size() >= 2) p.field(tx::kPaCrew, h.PAFIRMA);
    p.field(tx::kMeasurementStarted, isSet(s.start()) ? f.dateTime(s.start()) : missing());
    p.field(tx::kMeasurementEnded, isSet(s.stop) ? f.dateTime(s.stop) : missing());
    p.field(tx::kPaSystem, orMissing(h.PA));

    p.heading(tx::kCorrectionHeading);
    if (d.COPYSTATE & 2) p.field(tx::kCorrectionCopiedFrom, orMissing(h.COPYKORFROM));
    switch (s.korrArt) {
        case CorrectionKind::Serial:
            p.plain(f.text(tx::kCorrectionSerial));
            break;
        case CorrectionKind::NoCorrection:
            p.plain(f.text(tx::kCorrectionNone));
            break;
        case CorrectionKind::TwoMicrophones:
            p.plain(twoMicSentence(f, s));
            break;
        default:
            p.plain(missing());
    }
    const std::vector<Immission> places = immissionLocations(s.filters);
    for (size_t i = 0; i < places.size(); ++i) {
        p.field(f.text(tx::kImmissionLocation) + places[i].suffix,
                orMissing(s.korrText(places[i].id)));
        p.field(tx::kTimestamp, f.dateHm(s.korrTime(places[i].id)));
        // One location is followed by a gap; of several, A and C are.
        if (places.size() == 1 || places[i].id != 4) p.mark(ReportLine::Kind::SmallGap);
    }
    p.field(tx::kMeasurementLocation, orMissing(s.korrText(kKorrMeasurementId)));
    if (s.korrArt != CorrectionKind::TwoMicrophones)
        p.field(tx::kTimestamp, f.dateHm(s.korrTime(kKorrMeasurementId)));

    p.heading(tx::kCalibrationHeading);
    p.plain(calibrationMethod(f, d.KALART, true));
    p.field(tx::kCalibrationDevice, orMissing(h.KALTEXT));
    p.field(tx::kCalibration, d.KALTIME > 0 ? f.dateHm(d.KALTIME) : missing());
    p.field(tx::kPrecision, AccuracyClassText(d.PRECISION, f.lang()));

    p.heading(tx::kVerification);
    p.field(tx::kCheckDevice, orMissing(h.KALOFF));
    const auto deviation = [&](const QString& v) { return fill(f.text(tx::kDeviation), {v}); };
    // The check after the measurement decides the layout. Without it the check before is shown as
    // the last verification, or "---" if that is unset too; with it come before, after and their
    // difference.
    if (!isSet(d.offTimeNach)) {
        if (!isSet(d.offTimeVor)) {
            p.field(tx::kLastVerification, missing());
        } else {
            p.field(tx::kLastVerification, f.dateHm(d.offTimeVor));
            // The single check uses the shortest form, the pair below a fixed decimal: a deviation
            // of 0 reads "0" here and "0.0" there.
            p.valueOnly(deviation(f.shortest(d.offValVor)));
        }
    } else {
        p.field(tx::kBeforeMeasurement, f.dateHm(d.offTimeVor));
        p.valueOnly(d.offTimeVor == d.KALTIME ? f.text(tx::kCalibrationDataUsed)
                                              : deviation(f.oneDecimal(d.offValVor)));
        p.mark(ReportLine::Kind::SmallGap);
        p.field(tx::kAfterMeasurement, f.dateHm(d.offTimeNach));
        p.valueOnly(deviation(f.oneDecimal(d.offValNach)));
        p.mark(ReportLine::Kind::SmallGap);
        p.field(tx::kDifference, f.oneDecimal(d.offValVor - d.offValNach) + QStringLiteral(" dB"));
    }

    p.heading(tx::kInformation);
    p.field(tx::kPeakLimiting, orMissing(h.LimitText));
    p.field(tx::kSoftwareUsed,
            f.text(tx::kSoftwareName) + QStringLiteral(", Version: ") + versionString(d.SVVERSION));
    p.field(tx::kAudioDevice, orMissing(h.Soundkarte));
    p.field(tx::kMaxBeforeClipping, f.level(d.MAXVAL));
    p.field(tx::kInformation, orMissing(h.HINWEIS));
}

// The quantities this report judges against a benchmark, settled once by Protokoll. They select
// the summary sections, the corrections and the columns of the block table.
struct Rated {
    bool leq, leqK, peak;
};

BlockTableContent blockTable(const Fmt& f, const Snapshot& s, const Rated& r) {
    BlockTableContent t;
    // A quantity that is not rated keeps its column, but with an empty title and empty cells, so
    // the shape of the table does not depend on the choices.
    const QString leqTitle =
        r.leq ? LeqLabel(s.leqFilter, s.data().DAUERLEQ, false, f.lang()) : QString();
    t.header1 = {f.text(tx::kDate), f.text(tx::kDuration), leqTitle,
                 r.peak ? s.peakLabel : QString()};
    t.header2 = {f.text(tx::kStart), f.text(tx::kEnd), f.text(tx::kClipping), f.text(tx::kRemark)};
    t.continuedLeqTitle = r.leq ? QStringLiteral("LAr") : QString();
    t.continuedPeakTitle = r.peak ? peakSymbol(s.peakFilter) : QString();
    for (const TBlockDaten7& b : s.blocks) {
        // Both levels are tested for being above 0 here, without the upper limits that memoBlocks
        // applies through plausible.
        BlockTableContent::Row row;
        row.date = isSet(b.start) ? f.date(b.start) : missing();
        row.duration = reportformat::Duration(b.ende - b.start);
        row.leq = r.leq ? f.levelOrMissing(b.leq) : QString();
        row.peak = r.peak ? f.levelOrMissing(b.dBCMax) : QString();
        row.start = reportformat::RoundedTime(b.start);
        row.end = reportformat::BlockEnd(b.ende, b.start);
        row.clipping = f.clipping(b.clipCount);
        row.remark = remarkText(b);
        t.rows.push_back(std::move(row));
    }
    if (s.anyDeltaRemark()) t.footnote = f.text(tx::kIntervalFootnote);
    return t;
}

// Protokoll calls this with at least one quantity rated. The entries go through p, which writes to
// out.lines; out itself is needed just for the block table.
void printSecondPage(PrintWriter& p, PrintedReport& out, const Fmt& f, const Snapshot& s,
                     const ReportChoices& c, const Rated& r) {
    const TSaveData& d = s.data();
    p.mark(ReportLine::Kind::NewPage);
    p.heading(tx::kSummary);
    struct Quantity {
        bool rated;
        QString label;
        int32_t limit;
        double max;
        TDateTime when;
    };
    // The order of the rows is the order of the printed sections. A quantity that is not rated is
    // skipped here and may turn up again among the informative readings.
    const Quantity quantities[] = {
        {r.leq, s.leqLabel, d.LIMITLEQ, s.max.maxLeqVal, s.max.maxLeqTime},
        {r.leqK, s.leqKLabel, ShortLimitOf(d), s.max.maxLeqKVal, s.max.maxLeqKTime},
        {r.peak, s.peakLabel, d.LIMITPEAK, s.max.maxPeakVal, s.max.maxPeakTime},
    };
    for (const Quantity& q : quantities) {
        if (!q.rated) continue;
        p.heading(q.label);
        p.field(tx::kBenchmark, f.level(q.limit));
        p.field(tx::kMaximumValue, f.maximum(q.max, q.when));
    }

    // Informative readings: chosen, not binding; the two long-term levels
    // only where the print dialog offers them.
    const bool leqKInfo = c.leqK && !s.forceLeqK;
    const bool peakInfo = c.peak && !s.forcePeak;
    const bool leq120Info = c.leq120 && d.LEQ120 > 10;
    // Times are in days, so the span is converted to seconds: 0.001 day is 86.4 s and too short,
    // 0.002 day is 172.8 s and long enough. The start must also lie before the stop.
    const bool leqFullInfo = c.leqFull && s.start() < s.stop &&
                             (s.stop - s.start()) * kSecondsPerDay >= 120 && d.LEQFull > 30;
    if (leqKInfo || peakInfo || leq120Info || leqFullInfo) {
        p.heading(tx::kInformativeReadings);
        if (leqKInfo)
            p.field(LeqLabel(s.leqKFilter, d.DAUERLEQKURZ, false, f.lang()),
                    f.maximum(s.max.maxLeqKVal, s.max.maxLeqKTime));
        if (peakInfo) p.field(s.peakLabel, f.maximum(s.max.maxPeakVal, s.max.maxPeakTime));
        if (leq120Info)
            p.field(LeqLabel(s.leqFilter, 7200, false, f.lang()), f.levelOrMissing(d.LEQ120));
        if (leqFullInfo) p.field(tx::kLeqWhole, f.levelOrMissing(d.LEQFull));
    } else {
        // The gap takes the place of the informative section when there is nothing to put in it.
        p.mark(ReportLine::Kind::SmallGap);
    }

    p.heading(tx::kUsedCorrections);
    // Kc is listed with a rated peak, Ka with a rated Leq or LeqK, so a correction that belongs to
    // no rated quantity is not shown.
    if (r.peak) p.field(tx::kCorrectionKc, f.correction(s.korrC, 3));
    if (r.leq || r.leqK) p.field(tx::kCorrectionKa, f.correction(s.korrA, 3));

    // The table has level columns for Leq and peak alone, so a report that rates just the LeqK
    // gets none. The mark fixes the table's place among the lines, while its content is kept apart
    // in out.blocks; the two must be set together.
    if (d.DAUERLEQ > 0 && (r.leq || r.peak)) {
        p.mark(ReportLine::Kind::BlockTable);
        out.blocks = blockTable(f, s, r);
    }
    if (!s.events.empty()) {
        p.heading(tx::kSpecialEvents);
        for (const TSMS& e : s.events)
            p.field(f.dateTime(e.zeitpunkt), e.meldung);
    }
    const QString signatory = s.h.UNTERSCHREIB;
    // Without a usable name the bare label is still printed above the signature gap.
    p.plain(OneLineText(signatory).size() < 2
                ? f.text(tx::kSignatory)
                : f.text(tx::kSignatory) + QStringLiteral(": ") + signatory);
    p.mark(ReportLine::Kind::SignatureGap);
    p.plain(f.text(tx::kPlaceDateSignature));
    // The mark holds no count; PageCountLine builds the sentence from a number of pages handed to
    // it.
    p.mark(ReportLine::Kind::PageCount);
}

}  // namespace

// ---------------------------------------------------------------- formatting

namespace reportformat {

// 5 March 2024 is 05.03.2024 in German and 2024-03-05 for other ids. The year is not padded.
QString Date(TDateTime t, int langId) {
    const CivilTime c = DecodeDateTime(t);
    if (langId == kLangGerman)
        return two(c.day) + QLatin1Char('.') + two(c.month) + QLatin1Char('.') +
               QString::number(c.year);
    return QString::number(c.year) + QLatin1Char('-') + two(c.month) + QLatin1Char('-') +
           two(c.day);
}

// Milliseconds are dropped, not rounded: 12:00:00.900 reads 12:00:00 here, but 12:00:01 in
// RoundedTime.
QString DateTime(TDateTime t, int langId) {
    const CivilTime c = DecodeDateTime(t);
    return Date(t, langId) + QLatin1Char(' ') + hms(c.hour * 3600 + c.minute * 60 + c.second);
}

QString DateHm(TDateTime t, int langId) {
    const CivilTime c = DecodeDateTime(t);
    return Date(t, langId) + QLatin1Char(' ') + two(c.hour) + QLatin1Char(':') + two(c.minute);
}

QString RoundedTime(TDateTime t) {
    const CivilTime c = DecodeDateTime(t);
    const int64_t seconds =
        c.hour * 3600 + c.minute * 60 + c.second + (c.millisecond >= 500 ? 1 : 0);
    // 23:59:59.500 rounds up to 86400 seconds; the remainder turns that into 00:00:00 instead of
    // 24:00:00.
    return hms(seconds % 86400);
}

QString Duration(TDateTime span) {
    // Negative spans, NaN, infinity and more than 3650 days give "---". The test has to come
    // before llround, whose result is not defined for values that do not fit.
    if (!std::isfinite(span) || span < 0 || span > 3650) return missing();
    // Rounded to the nearest second, with the hours running past 24: a span of 1.5 days gives
    // 36:00:00.
    return hms(std::llround(span * kMsPerDay / 1000.0));
}

QString BlockEnd(TDateTime end, TDateTime start) {
    const CivilTime e = DecodeDateTime(end);
    const CivilTime s = DecodeDateTime(start);
    const bool midnight = e.hour == 0 && e.minute == 0 && e.second == 0 && e.millisecond == 0;
    // An end exactly at the midnight that closes the start's day is written as 24:00:00, so a
    // block from 23:30 does not seem to end before it began. A midnight further on stays 00:00:00,
    // as the whole days then differ by more than one.
    if (midnight && std::floor(end) == std::floor(start) + 1 && s.day != e.day)
        return QStringLiteral("24:00:00");
    return hms(e.hour * 3600 + e.minute * 60 + e.second);
}

QString Fixed(double v, int decimals, int langId) {
    return localeOf(langId).toString(v, 'f', decimals);
}

}  // namespace reportformat

// ---------------------------------------------------------------- TAuswertung

ReportChoices DefaultReportChoices(const TDaten& d) {
    bool leq = true, leqK = true, peak = true;
    d.GetFlags(leq, leqK, peak);
    ReportChoices c;
    // A forced quantity starts switched on, whatever GetFlags reports for it.
    c.leq = leq || d.ForceProtLeq();
    c.leqK = leqK || d.ForceProtLeqK();
    c.peak = peak || d.ForceProtPeak();
    // The limits for the two long-term levels repeat those of leq120Info and leqFullInfo in
    // printSecondPage. Change them together, or a level could be preselected and then be missing
    // from the print.
    c.leq120 = d.GetLEQ120() > 10;
    const TsaveItHeader10 h = d.GetHeader();
    c.leqFull = h.theData.start < d.GetStopTime() &&
                (d.GetStopTime() - h.theData.start) * kSecondsPerDay >= 120 && d.GetLeqFull() > 30;
    return c;
}

// Settles the language for good: an id other than German becomes English, so the later text, date
// and number formats agree on one of the two.
TAuswertung::TAuswertung(int langId) : lang_(langId == kLangGerman ? kLangGerman : kLangEnglish) {}

QStringList TAuswertung::MemoProtokoll(const TDaten& Daten) const {
    QStringList lines;
    if (!Daten.Loaded()) return lines;
    // A fault while building ends the text where it stopped; the record is
    // left as it is.
    try {
        // Built inside the try block, so a fault while reading gives an empty text. A later one
        // keeps the lines written so far, because the writer appends straight to the list that is
        // returned.
        const Snapshot s(Daten, lang_);
        const Fmt f(lang_, s.nks);
        MemoWriter w(f, lines);
        memoEvent(w, f, s);
        memoMeasurement(w, f, s);
        memoCorrections(w, f, s);
        memoCalibration(w, f, s);
        memoInformation(w, f, s);
        memoSummary(w, f, s);
        memoBlocks(w, f, s);
        memoClosing(w, f, s);
    } catch (const std::exception&) {
    }
    return lines;
}

PrintedReport TAuswertung::Protokoll(const TDaten& Daten, const ReportChoices& choices) const {
    PrintedReport out;
    if (!Daten.Loaded()) return out;
    const Snapshot s(Daten, lang_);
    // The Leq is rated when it is chosen or forced. LeqK and peak need both: chosen without being
    // forced, they are printed as informative readings.
    const Rated r{choices.leq || s.forceLeq, choices.leqK && s.forceLeqK,
                  choices.peak && s.forcePeak};
    // Informative readings alone make no report. With just an unforced LeqK chosen and the Leq
    // neither chosen nor forced, the result is empty.
    if (!r.leq && !r.leqK && !r.peak) return out;
    const Fmt f(lang_, s.nks);
    PrintWriter p(f, out.lines);
    printFirstPage(p, f, s);
    printSecondPage(p, out, f, s, choices, r);
    return out;
}

std::vector<SingleValueRow> TAuswertung::Einzelwerte(const TDaten& Daten, bool markMax) const {
    std::vector<SingleValueRow> rows;
    if (!Daten.Loaded()) return rows;
    const Fmt f(lang_, Daten.GetNKS());
    const double leqLimit = Daten.GetRealLeqLimit();
    const double peakLimit = Daten.GetRealPeakLimit();
    std::vector<TSaveIT6> values;
    Daten.CopyWerte(0, Daten.GetWerteAnzahl(), values);
    QString day;
    for (const TSaveIT6& v : values) {
        const QString date = f.date(v.TimeStamp);
        // The first value opens with a date row, and so does a change of date. The formatted dates
        // are compared, so times within one day share a row; the values are taken in the order of
        // the record and not sorted.
        if (rows.empty() || date != day) {
            SingleValueRow dateRow;
            dateRow.dateRow = true;
            dateRow.date = date;
            rows.push_back(dateRow);
            day = date;
        }
        SingleValueRow row;
        row.time = reportformat::RoundedTime(v.TimeStamp);
        row.leqK = f.levelOrMissing(v.LeqK);
        row.leq = f.levelOrMissing(v.leq);
        row.peak = f.levelOrMissing(v.Peak);
        row.clipping = f.clipping(v.clipCount);
        // The limits themselves are still allowed, and the raw values are compared, not the
        // printed ones. With a limit of 95 and one decimal, 95.0 stays unmarked, while 95.01 is
        // marked although it too prints as 95.0. The LeqK plays no part.
        row.marked = markMax && (v.leq > leqLimit || v.Peak > peakLimit);
        rows.push_back(row);
    }
    return rows;
}

QString TAuswertung::PageCountLine(int pagesPrinted, bool singleValues, bool graph) const {
    QString line = GetText(tx::kPageCount, lang_);
    line.replace(QLatin1String("%d"), QString::number(pagesPrinted));
    line += QLatin1Char('.');
    // Both attachments take the plural word and are joined by a comma, a single one takes the
    // singular. With neither, the line ends after the page count.
    if (singleValues && graph)
        line += QLatin1Char(' ') + GetText(tx::kAttachments, lang_) + QStringLiteral(": ") +
                GetText(tx::kSingleValues, lang_) + QStringLiteral(", ") +
                GetText(tx::kGraphic, lang_);
    else if (singleValues || graph)
        line += QLatin1Char(' ') + GetText(tx::kAttachment, lang_) + QStringLiteral(": ") +
                GetText(singleValues ? tx::kSingleValues : tx::kGraphic, lang_);
    return line;
}

// The last line gets its line feed too, so texts can be appended directly; an empty list gives an
// empty text.
QString ReportText(const QStringList& memoLines) {
    QString out;
    for (const QString& l : memoLines)
        out += l + QLatin1Char('\n');
    return out;
}

}  // namespace sonvera
