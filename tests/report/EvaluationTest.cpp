// The evaluation of a measurement record into its report: the text form
// line by line, the printed form's statements, the single values.
#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "data/Daten.h"
#include "data/ProgramClock.h"
#include "presets/SVPreset.h"
#include "presets/TextTable.h"
#include "report/LEQAuswertung.h"

namespace sonvera {
namespace {

// A time on the test day, 2026-06-13 unless another day of that June is given.
TDateTime at(int h, int mi, int s = 0, int day = 13) {
    return EncodeDateTime({2026, 6, day, h, mi, s, 0});
}

TBlockDaten7 block(TDateTime start, TDateTime end, double leq, std::string remark = {}) {
    TBlockDaten7 b;
    b.start = start;
    b.ende = end;
    b.next = end;
    b.leq = leq;
    b.dBCMax = 128.26;
    b.clipCount = 24000;  // 0.5 s at 48 kHz
    b.remark = std::move(remark);
    return b;
}

// A DIN measurement on 2026-06-13 from 20:00 to 21:15 with three blocks: one
// above the limit of 99 dB, one between warning (95) and limit, and an
// incomplete last one; `change` adjusts the record before it is evaluated.
std::unique_ptr<TDaten> record(const std::function<void(TDaten&)>& change = {}) {
    // Stops the program clock at the end of the measurement. AddSms below takes no time, and the
    // report is expected to date its message 21:15:00.
    SetProgramClock([] { return at(21, 15); });
    TDaten d;
    d.SetNKS(1);
    d.SetMaxLEQ(99);
    d.SetWarnLEQ(95);
    d.SetMaxPeak(135);
    // The period and the short period in seconds; the labels LAeq30min (Fixed) and LAeq10s in the
    // expected texts come from them.
    d.SetLEQDauer(1800);
    d.SetLEQKurzDauer(10);
    d.SetPeakWerte(2);
    d.SetStartTime(at(20, 0));
    d.SetStopTime(at(21, 15));
    d.SetVeranstaltung(QStringLiteral("Open Air Süd"));
    d.SetVeranstalter(QStringLiteral("Stadt Köln"));
    d.SetUnterzeichner(QStringLiteral("A. Meier"));
    d.SetLocationText(QStringLiteral("Rheinwiese"));
    d.SetCalTime(at(19, 30));
    d.SetCalArt(0);
    d.SetCalText(QStringLiteral("Calibrator X, class 1"));
    d.SetKorrArt(CorrectionKind::Serial);
    // Gives the three filters and the place of measurement the same time, which the text form then
    // does not repeat for single filters. The case with two microphones sets different times to
    // get them listed.
    for (int id : {1, 2, 4, kKorrMeasurementId}) {
        d.SetKorrTime(id, at(19, 40));
        d.SetKorrText(id, QStringLiteral("Front row"));
    }
    // Must follow the loop, which has just written "Front row" for this id as well.
    d.SetKorrText(kKorrMeasurementId, QStringLiteral("FoH"));
    // Id 1 is the correction KA for the Leq, id 2 is KC for the peak. The value -1.26 shows the
    // different precision of the two forms: -1.3 dB in the text, -1.260 dB in print.
    d.SetKorrVal(1, 2.5);
    d.SetKorrVal(2, -1.26);
    d.SetLEQmax(101.26, at(20, 29, 59));
    d.SetLEQKmax(104.04, at(20, 12, 5));
    d.SetPeakMax(131.5, at(20, 12, 6));
    d.AddBlock(block(at(20, 0), at(20, 30), 101.26));
    d.AddBlock(block(at(20, 30), at(21, 0), 97.04));
    // Covers 15 of the 30 minutes, hence the 50 percent in the remark; the word Delta there is
    // what brings the footnote into the report.
    d.AddBlock(block(at(21, 0), at(21, 15), 93.2, "Delta: 50.0%"));
    d.AddSms(QStringLiteral("Limit exceeded"));
    // Runs after the defaults, so that a test can override or clear any of them, and before
    // saving, so that its changes take the same way through the file.
    if (change) change(d);
    // Saved and loaded, as the report window gets a measurement.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("m.svm"));
    // Non-fatal checks, because the fatal ones of Google Test cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(d.SaveToFile(file, QString()));
    auto loaded = std::make_unique<TDaten>();
    EXPECT_EQ(loaded->LoadFromFile(file, TDaten::LoadMode::Complete), TDaten::LoadResult::Ok);
    // Takes the fixed clock away again so that it does not reach into later tests.
    SetProgramClock({});
    return loaded;
}

// The language belongs to the evaluator, so each call creates one for the language wanted.
QStringList memo(const TDaten& d, int lang) {
    return TAuswertung(lang).MemoProtokoll(d);
}

// Every expected line is in the text, in this order.
void expectLinesInOrder(const QStringList& text, const QStringList& expected, const char* what) {
    qsizetype from = 0;
    for (const QString& line : expected) {
        // Compares whole lines, tabs included. Other lines may stand between two expected ones.
        const qsizetype found = text.indexOf(line, from);
        EXPECT_GE(found, 0) << what << ": missing or out of order: '" << line.toStdString() << "'\n"
                            << text.join(QLatin1Char('\n')).toStdString();
        // After a hit the search goes on behind it, so a line listed twice must also occur twice.
        // After a miss the position stays, and one missing line does not make the following ones
        // fail too.
        if (found >= 0) from = found + 1;
    }
}

// One variation of the standard record and what its text form must and must not contain. An empty
// change leaves the record as it is.
struct MemoCase {
    const char* what;
    int lang;
    std::function<void(TDaten&)> change;
    QStringList expected;  // lines in this order
    QStringList absent;    // lines that must not be there
};

TEST(Evaluation, TextFormStatesWhatThePartsOfAMeasurementSay) {
    // The rule between the rows of the block table. Its length matters because lines are compared
    // whole; a measurement without blocks must not print it at all.
    const QString stars(65, QLatin1Char('*'));
    const MemoCase cases[] = {
        {"DIN measurement, English",
         kLangEnglish,
         {},
         {QStringLiteral("Data of the event"), QStringLiteral("Location:"),
          QStringLiteral(" Rheinwiese"), QStringLiteral("Name of the event\t\tOpen Air Süd"),
          QStringLiteral("Date of the event:\t\t2026-06-13"),
          QStringLiteral("Organizer:\t\tStadt Köln"),
          // 22 characters: one tab only.
          QStringLiteral("  Measurement started:\t2026-06-13 20:00:00"),
          QStringLiteral("  Measurement ended:\t\t2026-06-13 21:15:00"),
          QStringLiteral("The factors were determined by comparing measurements."),
          QStringLiteral("Relevant location of immission:\tFront row"),
          QStringLiteral("Location of measurement:\tFoH"),
          QStringLiteral("Calibration:\t\t2026-06-13 19:30"),
          QStringLiteral("A calibrator had been used for calibration."),
          QStringLiteral("Summary of results"),
          QStringLiteral("Benchmark (LAr Rating level):\t99.0 dB"),
          QStringLiteral("Peak measured: LAeq30min (Fixed):\t101.3 dB, 2026-06-13 20:29:59"),
          QStringLiteral("Benchmark (LCpeak Rating level):\t135.0 dB"),
          QStringLiteral("Peak measured: LCpeak:\t131.5 dB, 2026-06-13 20:12:06"),
          QStringLiteral("Max LAeq10s of the measurement:\t104.0 dB, 2026-06-13 20:12:05"),
          QStringLiteral("Correction factor KC (used for peak):\t-1.3 dB"),
          QStringLiteral("Correction factor KA (used for Leq):\t2.5 dB"),
          QStringLiteral("Date\tDuration [hh:mm:ss]\tLAeq30min (Fixed)\tLCpeak"),
          QStringLiteral("Start [hh:mm:ss]\tEnd [hh:mm:ss]\tClipping\tRemark"), stars,
          // above the limit, between warning and limit, the incomplete last period
          QStringLiteral("2026-06-13\t00:30:00\t101.3 dB\t128.3 dB"),
          QStringLiteral("20:00:00\t20:30:00\t0.50 s\t---"), stars,
          QStringLiteral("2026-06-13\t00:30:00\t97.0 dB\t128.3 dB"),
          QStringLiteral("2026-06-13\t00:15:00\t93.2 dB\t128.3 dB"),
          QStringLiteral("21:00:00\t21:15:00\t0.50 s\tDelta: 50.0%"), stars,
          QStringLiteral("* The data-size of the interval deviates  from the size calculated "
                         "by the percentage shown."),
          QStringLiteral("Special Events"), QStringLiteral(" 2026-06-13 21:15:00: Limit exceeded"),
          QStringLiteral("Signatory of the report: A. Meier")},
         {}},
        {"DIN measurement, German",
         kLangGerman,
         {},
         {QStringLiteral("Angaben zu Veranstaltung"),
          QStringLiteral("Datum der Veranstaltung:\t13.06.2026"),
          QStringLiteral("  Beginn der Messung:\t\t13.06.2026 20:00:00"),
          QStringLiteral("Die Korrekturfaktoren wurden durch Messungen hintereinander bestimmt."),
          QStringLiteral("Ergebniszusammenfassung"), QStringLiteral("Richtwert LAr:\t\t99,0 dB"),
          QStringLiteral("Gemessener Spitzenwert LAeq30min (Raster):\t101,3 dB, 13.06.2026 "
                         "20:29:59"),
          QStringLiteral("Korrekturfaktor KA:\t\t2,5 dB"),
          QStringLiteral("Datum\tDauer [hh:mm:ss]\tLAeq30min (Raster)\tLCpeak"),
          QStringLiteral("13.06.2026\t00:30:00\t97,0 dB\t128,3 dB"),
          QStringLiteral("* Die aktuelle Länge des Intervalls weicht um den angegebenen "
                         "Prozentsatz von der theoretischen Intervalllänge ab."),
          QStringLiteral("Verfasser des Protokolls: A. Meier")},
         {}},
        {"empty measurement: no blocks, no maxima, no events",
         kLangEnglish,
         [](TDaten& d) {
             // Takes away whatever fills the optional parts. The maxima then print as dashes,
             // while the block table's rules and the section for special events disappear
             // altogether.
             d.ClearBlock();
             d.ClearSms();
             d.SetLEQmax(0, 0);
             d.SetLEQKmax(0, 0);
             d.SetPeakMax(0, 0);
             // Without a name the summary shows dashes for the signatory, and the closing line
             // with the name is missing.
             d.SetUnterzeichner(QString());
         },
         {QStringLiteral("  Signatory of the report:\t---"),
          QStringLiteral("Peak measured: LAeq30min (Fixed):\t---"),
          QStringLiteral("Peak measured: LCpeak:\t---"),
          QStringLiteral("Max LAeq10s of the measurement:\t---")},
         {stars, QStringLiteral("Special Events"),
          QStringLiteral("Signatory of the report: A. Meier")}},
        {"a moving window",
         kLangEnglish,
         [](TDaten& d) { d.SetLEQDauer(-600); },
         {QStringLiteral("Peak measured: LAeq10min (Moving):\t101.3 dB, 2026-06-13 20:29:59"),
          QStringLiteral("Date\tDuration [hh:mm:ss]\tLAeq10min (Moving)\tLCpeak")},
         {}},
        {"two microphones, corrections at three times",
         kLangEnglish,
         [](TDaten& d) {
             // This kind of correction prints the sentence about two microphones, and the
             // differing times below give each filter its own place and timestamp.
             d.SetKorrArt(CorrectionKind::TwoMicrophones);
             d.SetLeqKFilter(4);  // a Z-weighted short Leq uses the Z correction
             // A TDateTime counts days, so 0.6 / 86400 adds 0.6 seconds. The sentence rounds
             // 19:40:29.6 to 19:40:30, while the timestamp line shows minutes and stays at 19:40.
             d.SetKorrTime(kKorrMeasurementId, at(19, 40, 29) + 0.6 / 86400);
             d.SetKorrTime(2, at(19, 45));
             d.SetKorrTime(4, at(19, 50));
             // On the day before the measurement, so that a mix-up with the time of the correction
             // would show in the sentence.
             d.SetVMicCalTime(at(10, 15, 30, 12));
         },
         {QStringLiteral("The factors had been determined using two microphones"),
          QStringLiteral("on 2026-06-13 at 19:40:30. The calibration of the mic used at the"),
          QStringLiteral("relevant location of immission had taken place on 2026-06-12 at "
                         "10:15:30."),
          QStringLiteral("Relevant location of immission MIA:\tFront row"),
          QStringLiteral("Timestamp\t\t2026-06-13 19:40"),
          QStringLiteral("Relevant location of immission MIC:\tFront row"),
          QStringLiteral("Timestamp\t\t2026-06-13 19:45"),
          QStringLiteral("Relevant location of immission:\tFront row"),
          QStringLiteral("Timestamp\t\t2026-06-13 19:50"),
          QStringLiteral("Location of measurement:\tFoH")},
         {}},
        {"checks before and after, the one before taken from the calibration",
         kLangEnglish,
         [](TDaten& d) {
             // The same time as the calibration in the standard record. The report therefore
             // states that the calibration data were used and prints no deviation for this check.
             d.SetOffTimeVor(at(19, 30));
             d.SetOffValVor(0.04);
             d.SetOffTimeNach(at(21, 20));
             // The difference between the checks is -0.18 - 0.04 = -0.22, printed without its sign
             // as 0.2 dB; the deviation itself keeps the sign.
             d.SetOffValNach(-0.18);
             d.SetOffDeviceText(QStringLiteral("Calibrator X"));
         },
         {QStringLiteral(" \t\tVerification"), QStringLiteral("Calibrator\t\tCalibrator X"),
          QStringLiteral("Verification before the measurement:\t2026-06-13 19:30"),
          QStringLiteral(" \t\tCalibration data used"),
          QStringLiteral("Repeat Calibration after Measurement:\t2026-06-13 21:20"),
          QStringLiteral(" \t\tDeviation -0.2 dB"), QStringLiteral("Difference:\t\t0.2 dB")},
         {}},
    };
    for (const MemoCase& c : cases) {
        // Each case gets a record of its own, so no change carries over into the next one.
        const auto d = record(c.change);
        const QStringList text = memo(*d, c.lang);
        expectLinesInOrder(text, c.expected, c.what);
        for (const QString& line : c.absent)
            EXPECT_FALSE(text.contains(line)) << c.what << ": " << line.toStdString();
    }
}

TEST(Evaluation, TheIntervalFootnoteComesOnceAndOnlyForADeltaRemark) {
    // Taken from the text table, so the test keeps working when the wording changes.
    const QString footnote = GetText(766, kLangEnglish);
    // The standard record already has one block marked Delta. The second one, in lower case, must
    // be recognized too and still not repeat the footnote.
    const auto twice = record([](TDaten& d) {
        d.AddBlock(block(at(21, 15), at(21, 20), 90, "delta: 83.3%"));  // any case
    });
    EXPECT_EQ(memo(*twice, kLangEnglish).count(footnote), 1);
    const auto none = record([](TDaten& d) {
        d.ClearBlock();
        // Any other remark is printed without bringing in the footnote.
        d.AddBlock(block(at(20, 0), at(20, 30), 90, "restored"));
    });
    EXPECT_EQ(memo(*none, kLangEnglish).count(footnote), 0);
}

TEST(Evaluation, ABlockEndingAtMidnightEndsAt24) {
    const auto d = record([](TDaten& d) {
        d.ClearBlock();
        // The end is 00:00 on the 14th. As the end of a block that began on the 13th it is written
        // 24:00:00, so that it does not seem to lie before the start.
        d.AddBlock(block(at(23, 30), at(0, 0, 0, 14), 96));
    });
    expectLinesInOrder(memo(*d, kLangEnglish), {QStringLiteral("23:30:00\t24:00:00\t0.50 s\t---")},
                       "midnight");
}

// Values outside the plausible range are replaced by dashes one by one: the level of 250, the peak
// of 0.05 and the correction of -333. The block itself keeps its row with date and duration.
TEST(Evaluation, ImplausibleBlockLevelsAndMissingCorrectionsAreDashes) {
    const auto d = record([](TDaten& d) {
        d.ClearBlock();
        TBlockDaten7 b = block(at(20, 0), at(20, 30), 250);
        b.dBCMax = 0.05;
        d.AddBlock(b);
        d.SetKorrVal(1, -333);
    });
    const QStringList text = memo(*d, kLangEnglish);
    expectLinesInOrder(text,
                       {QStringLiteral("Correction factor KA (used for Leq):\t---"),
                        QStringLiteral("2026-06-13\t00:30:00\t---\t---")},
                       "implausible");
}

TEST(Evaluation, LongValuesAreSplitIntoPiecesShorterThan90) {
    // The forty words make about 270 characters, too many for three pieces shorter than 90, so
    // there have to be several continuation lines.
    QString notes;
    for (int i = 0; i < 40; ++i)
        notes += QStringLiteral("word%1 ").arg(i);
    const auto d = record([&](TDaten& d) { d.SetHinweisText(notes + QStringLiteral("\r\nend")); });
    const QStringList text = memo(*d, kLangEnglish);
    qsizetype first = 0;
    // Stops at the end of the text if the line is missing; the check below then fails with the
    // whole text in its message.
    while (first < text.size() && !text[first].startsWith(QStringLiteral("Information\t\tword0 ")))
        ++first;
    ASSERT_LT(first, text.size()) << text.join(QLatin1Char('\n')).toStdString();
    // The value begins after the second tab; what stands before it is the label.
    QString joined = text[first].section(QLatin1Char('\t'), 2);
    EXPECT_LT(joined.size(), 90);
    // Continuation lines start with a blank and two tabs in place of a label. These three
    // characters do not count towards the length of the piece.
    for (qsizetype i = first + 1; text[i].startsWith(QStringLiteral(" \t\t")); ++i) {
        EXPECT_LT(text[i].size() - 3, 90);
        joined += QLatin1Char(' ') + text[i].mid(3);
    }
    // Joined with single blanks, the pieces must give the one-line form of the notes again. This
    // shows that the text is split at blanks, that no word is lost or cut, and that the line break
    // has become a blank.
    EXPECT_EQ(joined, OneLineText(notes + QStringLiteral("\r\nend")));
}

// A record that was filled or created in memory but not loaded from a file gives an empty result
// in both forms. This is why record() saves and loads before it returns.
TEST(Evaluation, ARecordThatIsNotLoadedGivesNoReport) {
    TDaten d;
    EXPECT_TRUE(TAuswertung(kLangEnglish).MemoProtokoll(d).isEmpty());
    EXPECT_TRUE(TAuswertung(kLangEnglish).Protokoll(d, ReportChoices{}).lines.empty());
}

// ---------------------------------------------------------------- printed form

std::vector<ReportLine> fieldsOf(const PrintedReport& r) {
    // Keeps the headings and labelled values in their order and leaves out the other kinds of
    // line.
    std::vector<ReportLine> out;
    for (const ReportLine& l : r.lines)
        if (l.kind == ReportLine::Kind::Field || l.kind == ReportLine::Kind::Heading)
            out.push_back(l);
    return out;
}

bool hasLine(const PrintedReport& r, ReportLine::Kind kind, const QString& label,
             const QString& value) {
    // Kind, label and value must all match exactly. A heading carries its text in the value, so
    // callers pass an empty label for it.
    for (const ReportLine& l : r.lines)
        if (l.kind == kind && l.label == label && l.value == value) return true;
    return false;
}

bool hasKind(const PrintedReport& r, ReportLine::Kind kind) {
    // Looks at the kind alone, for lines such as the block table whose contents are kept in the
    // report's blocks member.
    for (const ReportLine& l : r.lines)
        if (l.kind == kind) return true;
    return false;
}

TEST(Evaluation, PrintedFormRatesTheBindingQuantitiesAndListsTheInformativeOnes) {
    using K = ReportLine::Kind;
    // The rating level is binding whenever chosen; the peak only when the
    // preset forces it; the short Leq here is informative.
    const auto d = record(
        [](TDaten& d) { d.SetProtStatus(protstatus::kMonitored, 0, protstatus::kMonitored); });
    // Preconditions of the test: the status set above must force the peak and leave the short Leq
    // unforced, or the expectations below would describe another case.
    ASSERT_TRUE(d->ForceProtPeak());
    ASSERT_FALSE(d->ForceProtLeqK());
    const PrintedReport en = TAuswertung(kLangEnglish).Protokoll(*d, ReportChoices{});
    EXPECT_TRUE(hasLine(en, K::Heading, {}, QStringLiteral("LAeq30min (Fixed)")));
    EXPECT_TRUE(hasLine(en, K::Field, QStringLiteral("Benchmark"), QStringLiteral("99.0 dB")));
    EXPECT_TRUE(hasLine(en, K::Field, QStringLiteral("Maximum value"),
                        QStringLiteral("101.3 dB, 2026-06-13 20:29:59")));
    EXPECT_TRUE(hasLine(en, K::Heading, {}, QStringLiteral("LCpeak")));
    EXPECT_TRUE(hasLine(en, K::Field, QStringLiteral("Benchmark"), QStringLiteral("135.0 dB")));
    EXPECT_TRUE(hasLine(en, K::Heading, {}, QStringLiteral("Informative readings")));
    EXPECT_TRUE(hasLine(en, K::Field, QStringLiteral("LAeq10s"),
                        QStringLiteral("104.0 dB, 2026-06-13 20:12:05")));
    // The short Leq must appear as a field among the informative readings and not get a section of
    // its own.
    EXPECT_FALSE(hasLine(en, K::Heading, {}, QStringLiteral("LAeq10s")));
    EXPECT_TRUE(hasLine(en, K::Field, QStringLiteral("Correction factor KC (used for peak)"),
                        QStringLiteral("-1.260 dB")));
    ASSERT_TRUE(hasKind(en, K::BlockTable));
    // Fatal, because rows 0 and 2 are read next.
    ASSERT_EQ(en.blocks.rows.size(), 3u);
    EXPECT_EQ(en.blocks.rows[0].leq, QStringLiteral("101.3 dB"));
    EXPECT_EQ(en.blocks.rows[2].duration, QStringLiteral("00:15:00"));
    // The column title leaves out the mode that the section heading carries, "LAeq30min (Fixed)".
    EXPECT_EQ(en.blocks.header1[2], QStringLiteral("LAeq30min"));
    EXPECT_EQ(en.blocks.continuedPeakTitle, QStringLiteral("LCpeak"));
    // Present because the last block of the standard record has a Delta remark.
    EXPECT_FALSE(en.blocks.footnote.isEmpty());

    // Without any rated quantity nothing is printed.
    ReportChoices none;
    none.leq = none.leqK = none.peak = false;
    // The standard record forces no quantity, so switching off all three choices really leaves
    // nothing to rate.
    const auto unforced = record();
    EXPECT_TRUE(TAuswertung(kLangEnglish).Protokoll(*unforced, none).lines.empty());

    // A moving window has no block table.
    const auto moving = record([](TDaten& d) { d.SetLEQDauer(-600); });
    EXPECT_FALSE(
        hasKind(TAuswertung(kLangEnglish).Protokoll(*moving, ReportChoices{}), K::BlockTable));
}

TEST(Evaluation, PrintedTwoMicrophoneSentenceNamesTheRightTimesInBothLanguages) {
    const auto d = record([](TDaten& d) {
        d.SetKorrArt(CorrectionKind::TwoMicrophones);
        // Again 19:40:29.6, which the printed sentence has to round to 19:40:30.
        d.SetKorrTime(kKorrMeasurementId, at(19, 40, 29) + 0.6 / 86400);
        d.SetVMicCalTime(at(10, 15, 30, 12));
    });
    // Returns the first plain line that begins with the given words. If there is none, the empty
    // string makes the comparison fail.
    const auto plain = [](const PrintedReport& r, const QString& start) {
        for (const ReportLine& l : r.lines)
            if (l.kind == ReportLine::Kind::Plain && l.value.startsWith(start)) return l.value;
        return QString();
    };
    // The printed form holds the sentence in one piece and puts the time before the microphones;
    // the text form breaks it into several lines with another word order.
    EXPECT_EQ(plain(TAuswertung(kLangEnglish).Protokoll(*d, {}), QStringLiteral("The factors")),
              QStringLiteral("The factors had been determined on 2026-06-13 at 19:40:30 using two "
                             "microphones. The calibration of the mic used at the relevant "
                             "location of immission had taken place on 2026-06-12 at 10:15:30."));
    // The German sentence names only the reference microphone's calibration.
    EXPECT_EQ(plain(TAuswertung(kLangGerman).Protokoll(*d, {}), QStringLiteral("Die Korrektur")),
              QStringLiteral("Die Korrekturfaktoren wurden durch gleichzeitige Messung mit zwei "
                             "Mikrofonen ermittelt. Das Mikrofon am Immissionsort wurde am "
                             "12.06.2026 um 10:15:30 kalibriert."));
}

TEST(Evaluation, PrintedChecksAndPageCount) {
    using K = ReportLine::Kind;
    const auto onlyBefore = record([](TDaten& d) {
        // Five minutes after the calibration at 19:30, so this counts as a check of its own and
        // its deviation is printed. With equal times the calibration data would be named instead.
        d.SetOffTimeVor(at(19, 35));
        d.SetOffValVor(-0.25);
    });
    const PrintedReport r = TAuswertung(kLangEnglish).Protokoll(*onlyBefore, {});
    EXPECT_TRUE(hasLine(r, K::Field, QStringLiteral("Last verification"),
                        QStringLiteral("2026-06-13 19:35")));
    // The deviation stands under the time on a line without a label. -0.25 is rounded away from
    // zero to -0.3.
    EXPECT_TRUE(hasLine(r, K::ValueOnly, {}, QStringLiteral("Deviation -0.3 dB")));
    const PrintedReport none = TAuswertung(kLangEnglish).Protokoll(*record(), {});
    EXPECT_TRUE(
        hasLine(none, K::Field, QStringLiteral("Last verification"), QStringLiteral("---")));
    EXPECT_FALSE(fieldsOf(none).empty());

    const TAuswertung de(kLangGerman);
    // The two flags stand for the single values and the graphic. Those set are listed in this
    // order, and with neither set the sentence about attachments is left out.
    EXPECT_EQ(de.PageCountLine(3, true, true),
              QStringLiteral("Dieses Dokument besteht aus 3 Seiten. Anhänge: Einzelwerte, Grafik"));
    EXPECT_EQ(TAuswertung(kLangEnglish).PageCountLine(2, false, true),
              QStringLiteral("This document contains 2 pages. Attachement: Graphic"));
    EXPECT_EQ(TAuswertung(kLangEnglish).PageCountLine(2, false, false),
              QStringLiteral("This document contains 2 pages."));
}

TEST(Evaluation, SingleValuesStartEachDayWithADateRowAndMarkExceedances) {
    const auto d = record([](TDaten& d) {
        // Sets the short Leq 1 dB above the Leq and leaves the remaining fields at their defaults.
        const auto value = [](TDateTime t, double peak, double leq) {
            TSaveIT6 v;
            v.TimeStamp = t;
            v.Peak = peak;
            v.LeqK = leq + 1;
            v.leq = leq;
            return v;
        };
        d.AddWert(value(at(23, 59), 120, 99.04));       // shows as 99.0: not above 99
        d.AddWert(value(at(0, 0, 0, 14), 120, 99.06));  // shows as 99.1
        // Marked because of its peak, 135.5 against the limit of 135. The Leq of 0 is no reading
        // and is shown as dashes.
        d.AddWert(value(at(0, 1, 0, 14), 135.5, 0));
    });
    const auto rows = TAuswertung(kLangGerman).Einzelwerte(*d, true);
    // Three values and two date rows. The value at exactly midnight already belongs to the 14th,
    // so the second date row comes before it, unlike the end of a block, which is written as 24:00
    // of the old day.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_TRUE(rows[0].dateRow);
    EXPECT_EQ(rows[0].date, QStringLiteral("13.06.2026"));
    EXPECT_EQ(rows[1].time, QStringLiteral("23:59:00"));
    EXPECT_FALSE(rows[1].marked);
    EXPECT_TRUE(rows[2].dateRow);
    EXPECT_EQ(rows[2].date, QStringLiteral("14.06.2026"));
    // Exceedance is judged on the rounded value that the reader sees: 99.06 shows as 99.1 and is
    // above 99, while 99.04 in row 1 shows as 99.0 and is not.
    EXPECT_TRUE(rows[3].marked);
    EXPECT_EQ(rows[3].leq, QStringLiteral("99,1 dB"));
    EXPECT_TRUE(rows[4].marked);
    EXPECT_EQ(rows[4].leq, QStringLiteral("---"));
    // The second argument switches the marking; without it the same row stays unmarked.
    EXPECT_FALSE(TAuswertung(kLangGerman).Einzelwerte(*d, false)[3].marked);
}

// The DIN rule has a fixed subtitle in each language, and an empty rule is treated as that one.
// Any other rule is inserted word for word, whatever the language of the report.
TEST(Evaluation, SubtitleNamesTheRuleTheMeasurementFollowed) {
    struct Case {
        QString rule;
        int lang;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("DIN 15905-5"), kLangEnglish,
         QStringLiteral("for SPL logging according to DIN")},
        {QString(), kLangGerman, QStringLiteral("zur Schallpegelmessung gemäß DIN15905-5")},
        {QStringLiteral("Décret 2017-1244"), kLangEnglish,
         QStringLiteral("for SPL logging according to Décret 2017-1244")},
        {QStringLiteral("V-NISSG (SR 814.711)"), kLangGerman,
         QStringLiteral("zur Schallpegelmessung gemäß V-NISSG (SR 814.711)")},
    };
    for (const Case& c : cases) {
        // The rule is stored in the record, so it also has to survive saving and loading, accents
        // included.
        const auto d = record([&](TDaten& d) { d.SetVorschrift(c.rule); });
        EXPECT_EQ(TAuswertung(c.lang).Untertitel(*d), c.expected) << c.rule.toStdString();
    }
}

}  // namespace
}  // namespace sonvera
