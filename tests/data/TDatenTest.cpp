// The measurement record in memory: defaults, validation, derived queries and
// the documented substitutes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "DataTestSupport.h"
#include "data/Daten.h"
#include "data/ProgramClock.h"
#include "presets/TextTable.h"
#include "tests/support/OverlapRun.h"

namespace sonvera {
namespace {

using test::makeBlock;
using test::makeValue;

// The record is tested without files or a window: values, blocks, events and settings go in
// through its setters, and the tests read back both the getters and the header fields behind them.
// Language, clock and program version are global to the program, so the fixture sets the first two
// before each test and clears the clock and version afterwards. Time comes from the fixture's own
// member, which lets a test move it. The last test runs a reader against a writer on one shared
// record.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class TDatenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetCurrentLanguage(kLangEnglish);
        // The lambda reads the member on each call, so assigning to now in a test moves the
        // program's time at once.
        SetProgramClock([this] { return now; });
    }
    void TearDown() override {
        // The installed clock holds a pointer to this fixture and must not outlive it, so it is
        // removed here.
        SetProgramClock({});
        SetProgramVersion(kDefaultProgramVersion);
    }
    // Times count days with the time of day as the fraction, so .5 is noon and 1.0 / 1440.0 is one
    // minute.
    TDateTime now = 45200.5;
};

TEST_F(TDatenTest, NewRecordHoldsTheDefaults) {
    // Each of the four parts takes 16 bits with the first part highest, which gives
    // 0x0002000300040005 in SVVERSION below.
    SetProgramVersion(PackVersion(2, 3, 4, 5));
    TDaten d;
    const TSaveData h = d.GetHeader().theData;
    // The pairs are 64 bits wide so that one loop can compare header fields of different sizes.
    // GEWICHTUNG packs one filter per hex digit, from the lowest: peak 2, rating Leq 1, short Leq
    // 1. GRANGE holds the graph range of 100 under the three display flags 0x700.
    const std::pair<int64_t, int64_t> ints[] = {
        {h.Version, 12},
        {h.GEWICHTUNG, 0x112},
        {h.LIMITLEQ, 99},
        {h.LIMITPEAK, 134},
        {h.WARNPEAK, 128},
        {h.WARNLEQ, 94},
        {h.KORRTYP, -1},
        {h.INTERVAL, 60},
        {h.MODUSID, 1},
        {h.PRECISION, 2},
        {h.GRANGE, 0x700 | 100},
        {h.GTOP, 140},
        {h.DAUERLEQ, 1800},
        {h.DAUERLEQKURZ, 10},
        {h.PEAKWERTE, 1680},
        {h.minSPLKorr, -60},
        {h.NumWerte, 0},
        {h.statusInfo, 0},
        {h.SVVERSION, 0x0002000300040005LL},
    };
    for (size_t i = 0; i < std::size(ints); ++i)
        EXPECT_EQ(ints[i].first, ints[i].second) << "field " << i;
    EXPECT_EQ(h.MAXVAL, 100.0);
    EXPECT_EQ(h.KALTIME, -1.0);
    EXPECT_EQ(h.offTimeVor, -1.0);
    EXPECT_EQ(h.CalTimeVMic, -1.0);
    EXPECT_EQ(d.status(), 0);
    EXPECT_EQ(d.GetCalText(), QStringLiteral("Not done"));
    EXPECT_EQ(d.GetOffDeviceText(), QStringLiteral("Not done"));
    EXPECT_EQ(d.GetPATeam(), QStringLiteral("---"));
    EXPECT_EQ(d.GetSoundCard(), QStringLiteral("---"));
    EXPECT_TRUE(d.GetLocationText().isEmpty());
    SetCurrentLanguage(kLangGerman);
    // The bytes C3 BC are the UTF-8 form of ü, and the hex escape ends there because h is not a
    // hex digit.
    EXPECT_EQ(TDaten().GetCalText(), QString::fromUtf8("Nicht durchgef\xC3\xBChrt"));
}

TEST_F(TDatenTest, ValidationReplacesImplausibleSettings) {
    // Setter and getter are member pointers, so a single loop covers settings that share nothing
    // but their signature.
    struct Case {
        const char* what;
        void (TDaten::*set)(int32_t);
        int32_t (TDaten::*get)() const;
        int32_t value, expected;
    };
    // The substitutes are not always the defaults of a new record: a bad peak warning becomes 130,
    // although a new record starts with 128. For the period, positive seconds mean a fixed and
    // negative ones a moving average, so -60 is kept while -59 falls back to 1800. The special
    // value -2 is kept as well.
    const Case cases[] = {
        {"warn peak low", &TDaten::SetWarnPeak, &TDaten::GetWarnPeak, 49, 130},
        {"warn peak ok", &TDaten::SetWarnPeak, &TDaten::GetWarnPeak, 160, 160},
        {"warn leq high", &TDaten::SetWarnLEQ, &TDaten::GetWarnLEQ, 151, 95},
        {"limit leq", &TDaten::SetMaxLEQ, &TDaten::GetMaxLEQ, 59, 100},
        {"limit peak", &TDaten::SetMaxPeak, &TDaten::GetMaxPeak, 151, 135},
        {"graph top", &TDaten::SetGraGap, &TDaten::GetGraGap, 79, 120},
        {"graph range", &TDaten::SetGraRange, &TDaten::GetGraRange, 59, 100},
        {"graph range ok", &TDaten::SetGraRange, &TDaten::GetGraRange, 60, 60},
        {"peak samples", &TDaten::SetPeakWerte, &TDaten::GetPeakWerte, 1, 1680},
        {"peak samples ok", &TDaten::SetPeakWerte, &TDaten::GetPeakWerte, 48000, 48000},
        {"period 30", &TDaten::SetLEQDauer, &TDaten::GetLEQDauer, 30, 1800},
        {"period -59", &TDaten::SetLEQDauer, &TDaten::GetLEQDauer, -59, 1800},
        {"period whole", &TDaten::SetLEQDauer, &TDaten::GetLEQDauer, -2, -2},
        {"period moving", &TDaten::SetLEQDauer, &TDaten::GetLEQDauer, -60, -60},
        {"short period", &TDaten::SetLEQKurzDauer, &TDaten::GetLEQKurzDauer, 1801, 10},
    };
    for (const Case& c : cases) {
        // A new record for each case keeps one replaced setting from affecting the next.
        TDaten d;
        (d.*c.set)(c.value);
        d.Validate();
        EXPECT_EQ((d.*c.get)(), c.expected) << c.what;
    }
    TDaten d;
    // Hiding the peak clears 0x400 and leaves 0x300. The range of 20 is then replaced by 100
    // without touching those bits.
    d.SetShowPeak(false);
    d.SetGraRange(20);
    d.Validate();
    EXPECT_EQ(d.GetHeader().theData.GRANGE, 0x300 | 100);  // flags kept

    // Calibration pairs: implausible time or value clears both.
    d.SetCalTime(45000.0);
    d.SetCalVal(kNaN);
    d.SetOffTimeVor(1.0);
    d.SetOffValVor(93.9);
    // This third pair is plausible and must survive, which shows that the pairs are judged one by
    // one.
    d.SetOffTimeNach(45001.0);
    d.SetOffValNach(94.0);
    d.Validate();
    EXPECT_EQ(d.GetCalTime(), 0.0);
    EXPECT_EQ(d.GetCalVal(), 0.0);
    EXPECT_EQ(d.GetOffTimeVor(), 0.0);
    EXPECT_EQ(d.GetOffValVor(), 0.0);
    EXPECT_EQ(d.GetOffValNach(), 94.0);
}

TEST_F(TDatenTest, AppendingAndSubstitutes) {
    TDaten d;
    // A negative id is refused with -1. Unlike the refused block below, a refused value does not
    // set the save flag.
    EXPECT_EQ(d.AddWert(makeValue(-1, 1, 1, 1, 1)), -1);
    EXPECT_FALSE(d.GetSaveDaten());
    EXPECT_EQ(d.AddBlock(makeBlock(-1, 45000.0, 90)), -1);
    EXPECT_TRUE(d.GetSaveDaten());  // set even for a refused block
    EXPECT_EQ(d.GetNumBlocks(), 0);
    EXPECT_EQ(d.AddBlock(makeBlock(0, 45000.0, 90)), 0);
    EXPECT_EQ(d.AddWert(makeValue(0, 45000.1, 1, 1, 1)), 0);
    // The header's counters must follow the lists with every accepted entry.
    EXPECT_EQ(d.GetHeader().theData.NumBlock, 1);
    EXPECT_EQ(d.GetHeader().theData.NumWerte, 1);

    // Index 1 is one past the end. The caller gets a substitute with id -1 and time -1.0 instead
    // of an error, so it has to check the id.
    const TSaveIT6 none = d.GetWert(1);
    EXPECT_EQ(none.id, -1);
    EXPECT_EQ(none.TimeStamp, -1.0);
    EXPECT_EQ(none.leq + none.LeqK + none.Peak + none.clipCount, 0.0);
    EXPECT_EQ(d.GetWert(-5).id, -1);

    // GetBlock has no substitute: with a bad index it leaves the caller's block as it was, so
    // callers must not take the content for a block that was read.
    TBlockDaten7 untouched = makeBlock(42, 1.0, 1.0);
    d.GetBlock(7, untouched);
    EXPECT_EQ(untouched.id, 42);

    d.AddSms(QStringLiteral("one"));
    // The clock moves between the two events, so the second time stamp proves that AddSms takes
    // the time at the moment of the call.
    now = 45200.75;
    d.AddSms(QStringLiteral("two"));
    EXPECT_EQ(d.GetSms(1).zeitpunkt, 45200.75);
    const TSMS bad = d.GetSms(5);
    EXPECT_EQ(bad.meldung, QStringLiteral("Invalid Id: 5"));
    EXPECT_EQ(bad.zeitpunkt, now);
    d.ClearSms();
    EXPECT_EQ(d.GetSmsCount(), 0);
    EXPECT_EQ(d.GetHeader().theData.NumSMS, 0);
}

TEST_F(TDatenTest, GapsAreFilledFromThePreviousValueWhenAsked) {
    TDaten d;
    d.AddWert(makeValue(0, 1, 0.0, kNaN, 1.0));  // stored as given
    d.SetIsValCont(true);
    d.AddWert(makeValue(1, 2, 0.0, kNaN, 1.0));  // first value while filling: still as given
    EXPECT_EQ(d.GetWert(1).leq, 1.0);
    // Clearing the list leaves filling switched on, as the next values show.
    d.ClearWerte();
    d.AddWert(makeValue(0, 1, 120.0, 95.0, 90.0));
    // All three levels count as gaps here: 1.9 is too low, NaN is no number and 0.0 is empty, so
    // they become 120, 95 and 90. The next value's peak of exactly 2.0 is kept, which puts the
    // limit between 1.9 and 2.0.
    d.AddWert(makeValue(1, 2, 1.9, kNaN, 0.0));
    d.AddWert(makeValue(2, 3, 2.0, 80.0, 85.0));
    EXPECT_EQ(d.GetWert(1).Peak, 120.0);
    EXPECT_EQ(d.GetWert(1).LeqK, 95.0);
    EXPECT_EQ(d.GetWert(1).leq, 90.0);
    EXPECT_EQ(d.GetWert(2).Peak, 2.0);
    EXPECT_EQ(d.GetWert(2).leq, 85.0);
    d.SetIsValCont(false);
    d.AddWert(makeValue(3, 4, 0.0, 0.0, 0.0));
    EXPECT_EQ(d.GetWert(3).leq, 0.0);
}

TEST_F(TDatenTest, ValueAtTime) {
    TDaten d;
    d.SetStartTime(45000.0);
    d.SetDrawInterval(60);
    const double minute = 1.0 / 1440.0;
    // Value i is stamped i + 1 minutes after the start, so the reference time is one interval
    // after the start and not the start itself.
    for (int i = 0; i < 4; ++i)
        d.AddWert(makeValue(i, 45000.0 + (i + 1) * minute, 1, 2, 80 + i));
    EXPECT_DOUBLE_EQ(d.GetRefTime(), 45000.0 + minute);

    TSaveIT6 w = makeValue(9, 9, 9, 9, 9);
    // Three minutes after the start is two intervals after the reference time, which is value 2
    // with a Leq of 82. At 3.4 minutes the distance is 2.4 intervals and the nearest is still
    // value 2.
    EXPECT_TRUE(d.GetValueAtTime(w, 45000.0 + 3 * minute));
    EXPECT_EQ(w.leq, 82.0);
    EXPECT_TRUE(d.GetValueAtTime(w, 45000.0 + 3.4 * minute));  // nearest value
    EXPECT_EQ(w.leq, 82.0);
    // One interval past the last value: no value there.
    EXPECT_FALSE(d.GetValueAtTime(w, 45000.0 + 5 * minute));
    EXPECT_EQ(w.leq, 0.0);
    // The target is filled with nines again to show that a failed query clears it instead of
    // leaving old numbers behind.
    w = makeValue(9, 9, 9, 9, 9);
    EXPECT_FALSE(d.GetValueAtTime(w, 45000.0));  // before the reference time
    EXPECT_EQ(w.leq + w.LeqK + w.Peak + w.TimeStamp, 0.0);
    EXPECT_FALSE(d.GetValueAtTime(w, kNaN));
}

TEST_F(TDatenTest, DurationsAndLimits) {
    TDaten d;
    // The measuring duration in minutes belongs to a moving period and cannot exceed it: 3600 s
    // allow 60 minutes, so 99 is cut to 60. With a fixed period it reads as 0.
    d.SetLEQDauer(-3600);
    d.SetMessDauer(99);
    EXPECT_EQ(d.GetMessDauer(), 60);
    d.SetMessDauer(45);
    EXPECT_EQ(d.GetMessDauer(), 45);
    d.SetLEQDauer(1800);
    EXPECT_EQ(d.GetMessDauer(), 0);

    // Without a usable start and stop time the duration is -1, which keeps it apart from a
    // measurement of 0 minutes.
    EXPECT_EQ(d.GetDauerInMinuten(), -1);
    d.SetStartTime(45000.0);
    d.SetStopTime(45000.0 + 90.5 / 1440.0);
    EXPECT_EQ(d.GetDauerInMinuten(), 90);
    d.SetStopTime(kNaN);
    EXPECT_EQ(d.GetDauerInMinuten(), -1);

    // The limit of 99 is raised by half a unit of the last decimal shown, so 1 decimal gives 99 +
    // 0.05. A number of decimals outside 0 to 2 counts as 0.
    const std::pair<int, double> halfUnits[] = {{0, 99.5}, {1, 99.05}, {2, 99.005},
                                                {3, 99.5}, {7, 99.5},  {-1, 99.5}};
    for (auto [nks, limit] : halfUnits) {
        d.SetNKS(nks);
        EXPECT_DOUBLE_EQ(d.GetRealLeqLimit(), limit) << nks;
    }
    EXPECT_FALSE(d.SetNKS(-1));
    EXPECT_TRUE(d.SetNKS(1));
    EXPECT_DOUBLE_EQ(d.GetRealPeakWarn(), 128.05);

    EXPECT_EQ(d.GetStartTime(), 45000.0);
    // A start time of zero reads as the current time. A stop time of zero stays zero until there
    // is a value, and then reads as the time stamp of that value.
    d.SetStartTime(0.0);
    EXPECT_EQ(d.GetStartTime(), now);
    d.SetStopTime(0.0);
    EXPECT_EQ(d.GetStopTime(), 0.0);
    d.AddWert(makeValue(0, 45000.5, 1, 1, 1));
    EXPECT_EQ(d.GetStopTime(), 45000.5);

    // A calibration is valid for less than 360 days, so exactly 360 days is already too old.
    d.SetCalTime(now - 359.9);
    EXPECT_TRUE(d.IsValidCal());
    d.SetCalTime(now - 360.0);
    EXPECT_FALSE(d.IsValidCal());
}

TEST_F(TDatenTest, CorrectionsByIdAndTheirTimes) {
    TDaten d;
    // -333.0 stands for "no correction" and is returned for an unknown id as well as for a stored
    // NaN.
    EXPECT_EQ(d.GetKorr(8), -333.0);
    EXPECT_TRUE(d.GetKorrText(3).isEmpty());
    d.SetKorrText(3, QStringLiteral("x"));
    d.SetKorrVal(2, -4.5);
    d.SetKorrVal(4, kNaN);
    EXPECT_EQ(d.GetKorr(2), -4.5);
    EXPECT_EQ(d.GetKorr(4), -333.0);
    EXPECT_EQ(d.GetKorrTime(3), 0.0);

    const double day = 45000.0, at10 = 10.0 / 24, at11 = 11.0 / 24;
    struct Case {
        double a, c, z;
        int numDif, p1, p2, p3, timeCount, lastId;
    };
    // The corrections have the ids 1, 2 and 4, so a pattern is a sum of ids: 5 in the second case
    // means that 1 and 4 share a time. GetNumDifLoc counts full times but timeCount only times of
    // day, so the last case, 10:00 on three days, gives 3 and 1. The last id is that of the latest
    // time, and 1 when all are equal.
    const Case cases[] = {
        {day + at10, day + at10, day + at10, 1, 7, 0, 0, 1, 1},
        {day + at10, day + at11, day + at10, 2, 5, 2, 0, 2, 2},
        {day + at10, day + at10, day + at11, 2, 3, 4, 0, 2, 4},
        {day + at10, day + at11, day + 1 + at11, 3, 1, 6, 4, 2, 4},
        {day + at10, day + 1 + at10, day + 2 + at10, 3, 7, 2, 4, 1, 4},
    };
    for (const Case& c : cases) {
        // The record is reused, so each case has to set all three times.
        d.SetKorrTime(1, c.a);
        d.SetKorrTime(2, c.c);
        d.SetKorrTime(4, c.z);
        EXPECT_EQ(d.GetNumDifLoc(), c.numDif);
        EXPECT_EQ(d.GetKorrPattern(1), c.p1);
        EXPECT_EQ(d.GetKorrPattern(2), c.p2);
        EXPECT_EQ(d.GetKorrPattern(3), c.p3);
        EXPECT_EQ(d.GetKorrPattern(9), 0);
        EXPECT_EQ(d.GetFilterStatus().timeCount, c.timeCount);
        EXPECT_EQ(d.GetLastKorrId(), c.lastId);
    }
    d.SetKorrText(4, QStringLiteral("Bühne"));
    EXPECT_EQ(d.GetLastKorrText(), QStringLiteral("Bühne"));
}

TEST_F(TDatenTest, FiltersFlagsAndLabels) {
    TDaten d;
    // Setting the rating filter also sets the short one, so a different short filter must be set
    // afterwards.
    d.SetLeqFilter(2);
    EXPECT_EQ(d.GetLeqFilter(), 2);
    EXPECT_EQ(d.GetLeqKFilter(), 2);
    d.SetLeqKFilter(4);
    d.SetPeakFilter(1);
    // From the highest digit: short Leq 4, rating Leq 2, peak 1.
    EXPECT_EQ(d.GetHeader().theData.GEWICHTUNG, 0x421);

    const TFilterStatus fs = d.GetFilterStatus();
    EXPECT_TRUE(fs.useA && fs.useC && fs.useF);
    // The arguments are rating Leq, short Leq and peak; 2 forces the filter in the protocol and 0
    // does not.
    d.SetProtStatus(2, 0, 2);
    EXPECT_TRUE(d.ForceProtLeq());
    EXPECT_FALSE(d.ForceProtLeqK());
    EXPECT_TRUE(d.ForceProtPeak());
    const TFilterStatus forced = d.GetFilterStatus();
    EXPECT_TRUE(forced.forceC);   // rating Leq is C
    EXPECT_TRUE(forced.forceA);   // peak is A
    EXPECT_FALSE(forced.forceF);  // short Leq (Z) not forced

    bool leq = false, leqK = false, peak = false;
    d.SetShowLeq(false);
    d.SetShowLeqK(false);
    d.SetShowPeak(false);
    // With all three curves hidden the queries report all as shown. The stored flags stay cleared,
    // because switching on the short Leq alone then gives 2 and not 7.
    d.GetFlags(leq, leqK, peak);
    EXPECT_TRUE(leq && leqK && peak);
    EXPECT_EQ(d.FlagsToByte(), 7);
    d.SetShowLeqK(true);
    EXPECT_EQ(d.FlagsToByte(), 2);
    d.SetGraRange(80);
    EXPECT_EQ(d.GetHeader().theData.GRANGE, 0x200 | 80);

    TDaten l;
    EXPECT_EQ(l.GetLEQLabel(kLangEnglish), QStringLiteral("LAeq30min (Fixed)"));
    EXPECT_EQ(l.GetLEQKurzLabel(kLangEnglish), QStringLiteral("LAeq10s"));
    EXPECT_EQ(l.GetPeakLabel(kLangGerman), QStringLiteral("LCimpuls"));
    l.SetLEQDauer(-600);
    EXPECT_EQ(l.GetLEQLabel(kLangEnglish), QStringLiteral("LAeq10min (Moving)"));
}

TEST_F(TDatenTest, CalibrationQueries) {
    TDaten d;
    EXPECT_EQ(d.GetOffDif(), -200.0);
    EXPECT_EQ(d.GetVMicCalVal(), 130.0);
    d.SetVMicCal(93.8);
    EXPECT_EQ(d.GetVMicCalVal(), 93.8);
    // SetVMicCal takes the date from the program clock.
    EXPECT_EQ(d.GetVMicCalDate(), now);

    d.SetCalTime(45000.0);
    d.SetCalVal(94.0);
    EXPECT_EQ(d.GetPreviousValue(), 94.0);
    d.SetOffTimeVor(45001.0);
    d.SetOffValVor(93.9);
    // The later time decides, not the name: this check is older than the one at 45001.0, so 93.9
    // stays the last value until the time is moved to 45002.0.
    d.SetOffTimeNach(45000.5);
    d.SetOffValNach(93.7);
    EXPECT_EQ(d.GetLastOffTime(), 45001.0);
    EXPECT_EQ(d.GetLastOffValue(), 93.9);
    EXPECT_EQ(d.GetPreviousValue(), 93.9);
    EXPECT_NEAR(d.GetOffDif(), 0.2, 1e-12);
    d.SetOffTimeNach(45002.0);
    EXPECT_EQ(d.GetPreviousValue(), 93.7);

    d.ClearCal();
    EXPECT_EQ(d.GetCalTime(), -1.0);
    EXPECT_EQ(d.GetOffValNach(), 0.0);
    EXPECT_EQ(d.GetVMicCalVal(), 130.0);

    EXPECT_EQ(d.GetMinKorrSpl(), -60);
    // The result tells whether the setting changed, not what the getter returns: -90 counts as a
    // change the first time only, yet -60 is still read.
    EXPECT_TRUE(d.SetMinKorrSpl(-90));
    EXPECT_EQ(d.GetMinKorrSpl(), -60);
    EXPECT_FALSE(d.SetMinKorrSpl(-90));
    EXPECT_TRUE(d.SetTioGain(3));
    EXPECT_FALSE(d.SetTioGain(3));
}

TEST_F(TDatenTest, CopyToAndSetDaten) {
    TDaten src;
    src.SetORT(QStringLiteral("Bonn"));
    src.AddWert(makeValue(0, 1, 1, 1, 1));
    src.AddBlock(makeBlock(0, 1, 1));
    src.AddSms(QStringLiteral("src"));
    // 20 is implausible on purpose: CopyTo must carry it over unchanged, while SetDaten must
    // replace it with 130.
    src.SetWarnPeak(20);

    TDaten dst;
    // Events are not part of the copy, so the target keeps its own and does not receive the
    // source's.
    dst.AddSms(QStringLiteral("mine"));
    src.CopyTo(dst);
    EXPECT_EQ(dst.status(), 2);
    EXPECT_EQ(dst.GetORT(), QStringLiteral("Bonn"));
    EXPECT_EQ(dst.GetWerteAnzahl(), 1);
    EXPECT_EQ(dst.GetNumBlocks(), 1);
    ASSERT_EQ(dst.GetSmsCount(), 1);
    EXPECT_EQ(dst.GetSms(0).meldung, QStringLiteral("mine"));
    EXPECT_EQ(dst.GetWarnPeak(), 20);  // copied as is

    TDaten hdr;
    hdr.AddWert(makeValue(0, 1, 1, 1, 1));
    hdr.SetDaten(src);
    EXPECT_EQ(hdr.GetORT(), QStringLiteral("Bonn"));
    EXPECT_EQ(hdr.GetWarnPeak(), 130);   // validated
    EXPECT_EQ(hdr.GetWerteAnzahl(), 1);  // lists untouched

    // This header counts one value, but a record built from a header alone starts with an empty
    // list.
    TsaveItHeader10 h = src.GetHeader();
    TDaten fromHeader(h);
    EXPECT_EQ(fromHeader.status(), 1);
    EXPECT_EQ(fromHeader.GetWerteAnzahl(), 0);
}

// The reader checks every state it sees while the writer appends (the two
// are sure to overlap: see RunReaderAgainstWriter).
TEST_F(TDatenTest, WritersAndReadersShareTheRecord) {
    TDaten d;
    const test::OverlapRun run = test::RunReaderAgainstWriter(
        [&] {
            // The count is read first. As the writer only appends, entry n - 1 stays valid after
            // that, while the header's counter may already be larger, hence the comparison with
            // "at least".
            const int n = d.GetWerteAnzahl();
            if (n > 0) {
                EXPECT_EQ(d.GetWert(n - 1).id, n - 1);
                EXPECT_GE(d.GetHeader().theData.NumWerte, n);
            }
            return n;
        },
        [&](int i) {
            d.AddWert(makeValue(i, 45000 + i, 1, 1, 1));
            // Replacing a text now and then makes the writer change more than the list while the
            // reader copies the header.
            if (i % 100 == 0) d.SetORT(QString::number(i));
        });
    EXPECT_EQ(d.GetWerteAnzahl(), run.written);
    // The reader saw the list while it grew: a count between none and all.
    EXPECT_GE(run.countsSeen, 2);
    EXPECT_GT(run.firstSeen, 0);
    EXPECT_LT(run.firstSeen, run.written);
}

}  // namespace
}  // namespace sonvera
