// Files of the older format versions 2 to 11: each read into the current
// record, written as version 12 and read back; damaged ones refused with a
// reason; the 80-bit extended floats and the single-byte code page.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "DataTestSupport.h"
#include "OldFileWriter.h"
#include "data/ByteIO.h"
#include "data/MeasurementFile.h"
#include "data/OldVersions.h"
#include "data/ProgramClock.h"
#include "engine/EngineConfig.h"

namespace sonvera {
namespace {

using test::Extended;
using test::OldBlock;
using test::OldEvent;
using test::OldSample;

// ------------------------------------------------------------ extended floats

double fromBits(uint64_t b) {
    return std::bit_cast<double>(b);
}

// The expected double is given as bits, so that zero and negative zero, which compare equal as
// doubles, are told apart.
struct ExtCase {
    const char* what;
    uint64_t significand;
    uint16_t signExponent;
    uint64_t expectedBits;  // of the double
};

TEST(ExtendedToDouble, RoundsEveryKindOfValueToNearestEven) {
    constexpr uint64_t I = uint64_t{1} << 63;  // the explicit integer bit
    // The extended format has 64 significant bits and the double 53, so the low 11 bits are
    // rounded away and 1 << 10 is exactly half of the last place kept. Exponents are biased by
    // 16383: 0x3FFF is 2^0, 0x43FE is 2^1023, the top of the double's range, 0x3C01 is 2^-1022,
    // its smallest normal power, and 0x3BCD is 2^-1074, its smallest subnormal.
    const ExtCase cases[] = {
        {"zero", 0, 0, 0},
        {"negative zero", 0, 0x8000, uint64_t{1} << 63},
        {"extended denormal", 0x0000'0000'0000'1234, 0, 0},
        {"extended pseudo-denormal", I | 5, 0, 0},
        {"one", I, 0x3FFF, 0x3FF0'0000'0000'0000},
        {"minus two", I, 0xC000, 0xC000'0000'0000'0000},
        {"1 + 2^-53, a tie, to even", I | (1u << 10), 0x3FFF, 0x3FF0'0000'0000'0000},
        {"1 + 2^-53 + 2^-63, above the tie", I | (1u << 10) | 1, 0x3FFF, 0x3FF0'0000'0000'0001},
        {"1 + 3 * 2^-53, a tie, up to even", I | (3u << 10), 0x3FFF, 0x3FF0'0000'0000'0002},
        {"1 + 2^-53 - 2^-63, below the tie", I | ((1u << 10) - 1), 0x3FFF, 0x3FF0'0000'0000'0000},
        {"all ones rounds up into the next power", ~uint64_t{0}, 0x3FFF, 0x4000'0000'0000'0000},
        {"largest double", 0xFFFF'FFFF'FFFF'F800, 0x43FE, 0x7FEF'FFFF'FFFF'FFFF},
        {"largest double + half an ulp: tie to even overflows", 0xFFFF'FFFF'FFFF'FC00, 0x43FE,
         0x7FF0'0000'0000'0000},
        {"just below that tie stays", 0xFFFF'FFFF'FFFF'FBFF, 0x43FE, 0x7FEF'FFFF'FFFF'FFFF},
        {"2^1024 overflows", I, 0x43FF, 0x7FF0'0000'0000'0000},
        {"largest extended", ~uint64_t{0}, 0x7FFE, 0x7FF0'0000'0000'0000},
        {"negative largest extended", ~uint64_t{0}, 0xFFFE, 0xFFF0'0000'0000'0000},
        {"smallest normal double", I, 0x3C01, 0x0010'0000'0000'0000},
        {"largest subnormal + rounding to the smallest normal", ~uint64_t{0}, 0x3C00,
         0x0010'0000'0000'0000},
        {"2^-1023 is subnormal", I, 0x3C00, 0x0008'0000'0000'0000},
        {"smallest subnormal 2^-1074", I, 0x3BCD, 1},
        {"2^-1075 is a tie: to zero", I, 0x3BCC, 0},
        {"2^-1075 and a little rounds up", I | 1, 0x3BCC, 1},
        {"1.5 * 2^-1074 is a tie: up to 2", I | (I >> 1), 0x3BCD, 2},
        {"2^-1076 is zero", ~uint64_t{0}, 0x3BCB, 0},
        {"smallest normal extended", I, 0x0001, 0},
        {"infinity", I, 0x7FFF, 0x7FF0'0000'0000'0000},
        {"negative infinity", I, 0xFFFF, 0xFFF0'0000'0000'0000},
    };
    for (const ExtCase& c : cases) {
        const double got = ExtendedToDouble(c.significand, c.signExponent);
        EXPECT_EQ(std::bit_cast<uint64_t>(got), c.expectedBits)
            << c.what << ": " << got << " expected " << fromBits(c.expectedBits);
    }
    // NaNs: quiet and signalling, the pseudo-infinity, an unnormal and a
    // pseudo-zero (the FPU refuses the last two as invalid operands).
    for (const auto& [sig, se] : std::initializer_list<std::pair<uint64_t, uint16_t>>{
             {I | (I >> 1), 0x7FFF}, {I | 1, 0x7FFF}, {0, 0x7FFF}, {0x1234, 0x4000}, {0, 0x3FFF}}) {
        // Only being NaN is asked for; the sign and payload bits are left open.
        EXPECT_TRUE(std::isnan(ExtendedToDouble(sig, se))) << std::hex << sig << " " << se;
    }
}

// Where long double is the 80-bit format, the FPU's own conversion is an
// independent check of many random patterns.
TEST(ExtendedToDouble, AgreesWithTheFpuOnRandomPatterns) {
    // 64 digits identify the x87 format. Where long double is the same as double (53 digits) or a
    // 128-bit type (113), there is nothing to compare with.
    if (std::numeric_limits<long double>::digits != 64) GTEST_SKIP() << "no 80-bit long double";
    // A fixed seed repeats the same patterns in every run, so a failure can be reproduced.
    std::mt19937_64 rng(25);
    int compared = 0;
    // Three patterns in four have exponents from 0x3BC0 to 0x441F, that is 2^-1087 to 2^1056,
    // which reaches past both ends of the double's range. Every fourth pattern draws all 16 bits
    // instead, so that the rest of the extended range occurs too.
    for (int i = 0; i < 200000; ++i) {
        uint64_t sig = rng();
        // Exponents near the double's range, where the rounding happens.
        uint16_t se = static_cast<uint16_t>((rng() & 0x8000) |
                                            (0x3BC0 + static_cast<uint16_t>(rng() % 0x860)));
        if (i % 4 == 0) se = static_cast<uint16_t>(rng());
        // Mostly valid numbers; every eighth pattern may be an unnormal.
        if (i % 8 != 1 && (se & 0x7FFF) != 0 && (se & 0x7FFF) != 0x7FFF) sig |= uint64_t{1} << 63;
        // This has to follow the line above, whose integer bit it clears again. These patterns
        // never have exponent 0, so they are unnormals or pseudo-zeros, which the FPU turns into
        // NaN.
        if (i % 16 == 3) sig &= 0xFFFF;
        // The type takes up 12 or 16 bytes in memory but only ten carry the number, so the rest is
        // zeroed. Copying the bytes avoids reading one type through a pointer to another.
        unsigned char raw[sizeof(long double)] = {};
        std::memcpy(raw, &sig, 8);
        std::memcpy(raw + 8, &se, 2);
        long double ld;
        std::memcpy(&ld, raw, sizeof ld);
        const double hw = static_cast<double>(ld);
        const double sw = ExtendedToDouble(sig, se);
        // NaNs are compared by kind only, as their bits may differ. For the others ASSERT ends the
        // test at the first mismatch instead of reporting thousands.
        if (std::isnan(hw)) {
            EXPECT_TRUE(std::isnan(sw));
        } else {
            ASSERT_EQ(std::bit_cast<uint64_t>(sw), std::bit_cast<uint64_t>(hw))
                << std::hex << sig << " " << se;
        }
        ++compared;
    }
    EXPECT_EQ(compared, 200000);
}

TEST(FromWindows1252, MapsEveryByteOfTheCodePage) {
    const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                               0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                               0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                               0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    const QString s = FromWindows1252(all);
    // The size also shows that byte 0 does not end the text.
    ASSERT_EQ(s.size(), 256);
    for (int i = 0; i < 256; ++i) {
        // Only bytes 0x80 to 0x9F need the table, at index byte - 0x80, so 0x80 finds high[0].
        // Every other byte equals its code point, as Windows-1252 agrees with Latin-1 there.
        const char16_t want = i >= 0x80 && i < 0xA0 ? high[i - 0x80] : static_cast<char16_t>(i);
        EXPECT_EQ(s.at(i).unicode(), want) << "byte " << i;
    }
    EXPECT_EQ(FromWindows1252(std::vector<uint8_t>{0x80, 0x20, 0x84, 0x4B, 0xF6, 0x93}),
              QStringLiteral("€ „Kö“"));
}

// ------------------------------------------------------------ the fixtures

constexpr int kVersions[] = {2, 3, 4, 5, 7, 8, 9, 10, 11};
using test::kDay;
using test::kFileProgramVersion;
using test::sample;

// What a load must give for each version, field by field.
struct Expected {
    TsaveItHeader10 header;
    std::vector<TBlockDaten7> blocks;
    std::vector<TSaveIT6> values;
    std::vector<TSMS> events;
};

// States the result of a load independently of the reader, from the sample and the rules of each
// version. A field added to the sample needs its counterpart here, or the comparison sees a
// difference.
Expected expected(int version) {
    const OldSample s = sample(version);
    Expected e;
    TDaten fresh;
    TsaveItHeader10& h = e.header;
    TSaveData& d = h.theData;
    if (version >= 10) {
        h = s.current;
        // Versions 10 and 11 keep their own number after a load, whereas the older ones below are
        // expected to read as 12 already.
        d.Version = version;
        // Every load clears calibration checks whose time is not set.
        d.offTimeVor = d.offTimeNach = d.offValVor = d.offValNach = 0.0;
    } else {
        // Starting from a new record means that any field not set below is expected to keep its
        // initial value.
        h = fresh.GetHeader();
        d.Version = 12;
        d.start = kDay + 0.25;
        d.STOP = kDay + 0.75;
        d.LIMITLEQ = 97;
        d.LIMITPEAK = 133;
        d.KALTIME = kDay - 0.5;
        d.kalVal = 93.75;
        d.offValNach = d.offValVor = d.offTimeVor = d.offTimeNach = 0.0;
        d.korrTimeA = d.korrEMess = kDay - 0.4;
        // The old header has a single correction time. It goes to A and the measurement in each of
        // these versions, but to C and Z only from version 7 on.
        d.korrTimeC = d.korrTimeZ = version >= 7 ? kDay - 0.4 : 0.0;
        d.korrC = 1.25;
        d.korrA = -0.5;
        d.KORRF = 0.0;
        d.KORRTYP = 3;
        d.MAXVAL = 101.5;
        d.WARNPEAK = 130;
        d.WARNLEQ = 95;
        d.INTERVAL = 30;
        d.MODUSID = 1;
        d.LEQMaxVal = 98.25;
        d.LEQKMaxVal = 101.125;
        // The files of versions 3 to 9 hold these three times too, but there the record is
        // expected to keep its initial values.
        if (version == 2) {
            d.LEQMaxTime = kDay + 0.5;
            d.PEAKMaxTime = kDay + 0.51;
            d.LEQKMaxTime = kDay + 0.52;
        }
        // 20 log10(2) + calibration value + C correction
        d.PEAKMaxVal = version <= 5 ? 20.0 * std::log10(2.0) + 93.75 + 1.25 : 131.5;
        // The sample stores 80 | 0x300 in every version. Only version 3 is expected to come out
        // with 0x700 in the upper part, with the 80 unchanged.
        d.GRANGE = version == 3 ? 80 | 0x700 : 80 | 0x300;
        d.GTOP = 130;
        d.DAUERLEQ = 1800;
        d.DAUERLEQKURZ = 10;
        d.PEAKWERTE = 2;
        d.NumBlock = 2;
        d.NumWerte = 3;
        d.NumSMS = version >= 8 ? 2 : 0;
        d.minSPLKorr = -60;
        // The lower 12 bits are replaced and the upper four keep their initial value. From version
        // 4 on the header has no peak weighting, so the initial value stays whole.
        if (version <= 3) d.GEWICHTUNG = (d.GEWICHTUNG & 0xF000) | 0x111;  // peak A from the file
        // The header names a program version from version 5 on. Older files are expected to get
        // the version of the running program.
        d.SVVERSION = version <= 4 ? ProgramVersion() : kFileProgramVersion;
        // Versions 2 and 3 have no vmic fields in their header, so fixed values stand in for the
        // missing calibration.
        if (version <= 3) {
            d.CalTimeVMic = 0.0;
            d.CalValVMic = -200.0;
        } else {
            d.CalTimeVMic = kDay - 10;
            d.CalValVMic = 114.0;
        }
        // The copy mode is in the headers of version 4 and of 7 to 9 but not in that of version 5,
        // where 0 is expected.
        d.COPYSTATE = version == 4 || version >= 7 ? 2 : 0;
        if (version >= 7) {
            d.NachKomma = 1;
            d.MessDauerFree = 120;
            d.LEQFull = 96.5;
        } else {
            d.NachKomma = d.MessDauerFree = 0;
            d.LEQFull = 0.0;
        }
        if (version >= 5) {
            d.PRECISION = -1;
            d.KalGain = -200;
            // The header has reportFlags, 3 in the sample, from version 8 on. Versions 5 and 7
            // lack it and are expected to get 5.
            d.ForceProtId = version >= 8 ? 3 : 5;
        }
        // Two separate header fields, venue1 and venue2, are joined into one text with a line
        // break between them.
        h.LocationText = QStringLiteral("Festhalle Köln\r\nHalle 2");
        h.Soundkarte = QStringLiteral("Fireface – USB");
        h.Ort = QStringLiteral("Köln");
        h.Plz = QStringLiteral("50667");
        h.Adresse = QStringLiteral("Straße 1");
        h.Veranstaltung = QStringLiteral("„Open Air“");
        h.Veranstalter = QStringLiteral("Kultur € GmbH");
        h.Verantwortlicher = QStringLiteral("Mess & Co");
        h.ZEITRAUM = QStringLiteral("20:00—23:00");
        if (version == 5) h.Verordnung = QStringLiteral("User defined setting");  // mode 1
        if (version >= 7) h.Verordnung = QStringLiteral("Eigene Vorgabe");
        h.KALTEXT = h.KALOFF = QStringLiteral("Kalibrator 94 dB\r\nNr. 7");
        // The sample has four lines with an empty third one. Version 2 is expected to give just
        // the first line, the later versions every line that is not empty.
        h.textKorrIA = version == 2 ? QStringLiteral("Bühne links")
                                    : QStringLiteral("Bühne links\r\nReihe 3\r\nhinten");
        // From version 4 on the location text is repeated for C and F, except that version 8
        // leaves C empty.
        h.textKorrIC = version >= 4 && version != 8 ? h.textKorrIA : QString();
        h.textKorrIF = version >= 4 ? h.textKorrIA : QString();
        h.KORRE = QStringLiteral("Rosa Rauschen\r\nzweite Messung");
        h.KORRCALC = QStringLiteral("Mittelwert");
        h.LimitText = QStringLiteral("Grenzwert 99 dB\r\nSpitze 135 dB");
        h.PAFIRMA = QStringLiteral("PA-Verleih");
        h.UNTERSCHREIB = QStringLiteral("Jürgen Maß");
        h.PAKONTAKT = QStringLiteral("0221 123");
        // The notes end at their first empty line, and here that is the very first one, so nothing
        // is left. In the location text above, an empty line is merely skipped.
        h.HINWEIS = QString();
        h.PA = QStringLiteral("Line Array\r\nSubwoofer ×4");
        h.KORMAXPos = QStringLiteral("Reihe 1 Mitte");
        h.KORMESSPos = QStringLiteral("FOH\r\nHöhe 2 m");
        h.myOwnName = QStringLiteral("C:\\Messungen\\alt.svm");
        if (version >= 4) {
            h.COPYKALFROM = QStringLiteral("kal.svm");
            h.COPYKORFROM = QStringLiteral("korr.svm");
        }
    }
    for (size_t i = 0; i < s.blocks.size(); ++i) {
        const OldBlock& o = s.blocks[i];
        TBlockDaten7 b;
        // Blocks store an id and valDif from version 7 on. For older files the blocks are numbered
        // from 1 in file order and valDif is 0, so the sample's ids 20 and 21 are expected as 1
        // and 2.
        const bool hasId = version >= 7;
        b.id = hasId ? o.id : static_cast<int32_t>(i + 1);
        b.valDif = hasId ? o.valDif : 0;
        b.dBCMax = o.dBCMax;
        b.currentCount = o.currentCount;
        b.PeakHighTime = o.peakHighTime;
        // The extended leq rounds to nearest: 93.4 stays, 88.7 goes one ulp up.
        b.leq = version == 11 ? o.leq : i == 0 ? 93.4 : std::nextafter(88.7, 100.0);
        // None of the old block layouts has a K level or its time, so these two values are
        // supplied by the load.
        b.leqK = -1.0;
        b.start = o.start;
        b.ende = o.ende;
        b.next = o.next;
        b.LeqHighTime = o.leqHighTime;
        b.LeqKHighTime = 0.0;
        b.clipCount = o.clipCount;
        b.remark = o.remark;
        e.blocks.push_back(b);
    }
    for (size_t i = 0; i < s.values.size(); ++i) {
        TSaveIT6 v = s.values[i];
        // The 36-byte value has no id, so values are numbered from 1 like the blocks. From version
        // 7 on the stored value is expected back unchanged.
        if (version <= 5) {
            v.id = static_cast<int32_t>(i + 1);
            v.valDif = 0;
        }
        e.values.push_back(v);
    }
    if (version >= 8)
        for (const OldEvent& ev : s.events)
            e.events.push_back({ev.time, ev.text});
    return e;
}

// Collects a loaded record through its public getters into the same structure that expected()
// returns, so both sides can be compared part by part.
Expected contentOf(const TDaten& d) {
    Expected c;
    c.header = d.GetHeader();
    for (int i = 0; i < d.GetNumBlocks(); ++i)
        d.GetBlock(i, c.blocks.emplace_back());
    for (int i = 0; i < d.GetWerteAnzahl(); ++i)
        c.values.push_back(d.GetWert(i));
    for (int i = 0; i < d.GetSmsCount(); ++i)
        c.events.push_back(d.GetSms(i));
    return c;
}

// Compares field by field through the table of the header, so that a failure names the version and
// the field instead of only saying that two headers differ.
void expectHeaderEq(const TsaveItHeader10& got, const TsaveItHeader10& want, int version) {
    for (const auto& f : headerFields())
        EXPECT_EQ(fieldValue(got.theData, f), fieldValue(want.theData, f))
            << "version " << version << " field " << f.name;
    for (const TextField& t : textsInRecordOrder())
        EXPECT_EQ(got.*(t.member), want.*(t.member)) << "version " << version << " " << t.name;
}

// This constructor copies the bytes, so the result stays valid when v is a temporary, as in most
// calls here.
QByteArray asBytes(const std::vector<uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<qsizetype>(v.size()));
}

class OldVersions : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(int version, const char* suffix = "") const {
        return dir.filePath(QStringLiteral("v%1%2.svm").arg(version).arg(QLatin1String(suffix)));
    }
    QString writeFixture(int version) const {
        const QString p = path(version);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so can't be used in a
        // function that returns one.
        EXPECT_TRUE(test::writeAll(p, asBytes(test::WriteOldFile(version, sample(version)))));
        return p;
    }
    // Deletes the directory and the files in it when the fixture of a test is destroyed.
    QTemporaryDir dir;
};

TEST_F(OldVersions, EveryVersionLoadsToItsRecordAndConvertsWithoutLoss) {
    for (const int version : kVersions) {
        SCOPED_TRACE(version);
        const QString file = writeFixture(version);
        TDaten d;
        ASSERT_EQ(d.LoadFromFile(file, TDaten::LoadMode::Complete), TDaten::LoadResult::Ok);
        EXPECT_TRUE(d.Loaded());
        const Expected want = expected(version);
        const Expected got = contentOf(d);
        expectHeaderEq(got.header, want.header, version);
        EXPECT_EQ(got.blocks, want.blocks);
        EXPECT_EQ(got.values, want.values);
        EXPECT_EQ(got.events, want.events);

        // Saved as version 12 and read again: the same record, now version 12.
        const QString converted = path(version, "-as12");
        ASSERT_TRUE(d.SaveToFile(converted, QString()));
        TDaten back;
        ASSERT_EQ(back.LoadFromFile(converted, TDaten::LoadMode::Complete), TDaten::LoadResult::Ok);
        EXPECT_EQ(back.GetVersion(), 12);
        Expected again = contentOf(back);
        TsaveItHeader10 first = got.header;
        // Saving changes the version and may change the data size. Both are taken from the record
        // read back, so the comparison covers all the other fields without listing them.
        first.theData.Version = again.header.theData.Version;
        first.theData.DataSize = again.header.theData.DataSize;
        expectHeaderEq(again.header, first, version);
        EXPECT_EQ(again.blocks, got.blocks);
        EXPECT_EQ(again.values, got.values);
        EXPECT_EQ(again.events, got.events);
    }
}

TEST_F(OldVersions, HeaderOnlyLoadsReadNoRecords) {
    for (const int version : kVersions) {
        SCOPED_TRACE(version);
        const QString file = writeFixture(version);
        TDaten d;
        // The file on disk is complete, so the zero counts below come from the load mode and not
        // from missing records.
        ASSERT_EQ(d.LoadFromFile(file, TDaten::LoadMode::Header), TDaten::LoadResult::Ok);
        EXPECT_EQ(d.status(), 1);
        EXPECT_TRUE(d.noData());
        EXPECT_EQ(d.GetNumBlocks(), 0);
        EXPECT_EQ(d.GetWerteAnzahl(), 0);
        EXPECT_EQ(d.GetSmsCount(), 0);
        const TsaveItHeader10 h = d.GetHeader();
        EXPECT_EQ(h.theData.LIMITLEQ, expected(version).header.theData.LIMITLEQ);
        EXPECT_EQ(h.Veranstaltung, expected(version).header.Veranstaltung);
        // Versions 2 to 9 have no counts without their records.
        if (version < 10) {
            EXPECT_EQ(h.theData.NumBlock + h.theData.NumWerte, 0);
        }
    }
}

// Version 3 in the header modes checks the counts against the file as its
// complete load does: a consistent file opens, one whose records are missing
// is refused in every mode.
TEST_F(OldVersions, Version3HeaderOnlyLoadChecksTheRecordsAreThere) {
    OldSample s = sample(3);
    std::vector<uint8_t> bytes = test::WriteOldFile(3, s);
    // Version 3 has no events and no end mark, so the last 36 bytes of the file are exactly one
    // value.
    bytes.resize(bytes.size() - 36);  // the last value is missing
    MeasurementContent c;
    QString why;
    const TDaten fresh;
    EXPECT_FALSE(ParseOldMeasurement(bytes, false, fresh.GetHeader(), c, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("values"))) << why.toStdString();
    // The same cut in version 2 costs nothing to a header-only load.
    std::vector<uint8_t> v2 = test::WriteOldFile(2, sample(2));
    v2.resize(v2.size() - 36);
    EXPECT_TRUE(ParseOldMeasurement(v2, false, fresh.GetHeader(), c, &why)) << why.toStdString();
    // The same bytes are refused once the records are asked for, which shows that the cut itself
    // does damage version 2.
    EXPECT_FALSE(ParseOldMeasurement(v2, true, fresh.GetHeader(), c, &why));
}

TEST_F(OldVersions, PeakWeightingAndPeakMaximumOfVersion2) {
    // Weighting 0 gives C and 1 gives A; 7 stands for a value other than these two and gives Z.
    struct Case {
        int32_t weighting;
        int filter;
    } cases[] = {{0, int(kFilterC)}, {1, int(kFilterA)}, {7, int(kFilterZ)}};
    for (const Case& c : cases) {
        OldSample s = sample(2);
        s.fields["peakWeighting"] = c.weighting;
        // A ratio of 1 adds nothing, as 20 log10(1) = 0, so the maximum is the calibration value
        // plus the C correction: 94.0 + 0.5 = 94.5.
        s.fields["peakMax"] = 1.0;
        s.fields["calValue"] = 94.0;
        s.fields["corrC"] = 0.5;
        TDaten d;
        ASSERT_EQ(d.LoadFromBytes(asBytes(test::WriteOldFile(2, s)), QStringLiteral("v2"),
                                  TDaten::LoadMode::Complete),
                  TDaten::LoadResult::Ok);
        EXPECT_EQ(d.GetPeakFilter(), c.filter) << c.weighting;
        EXPECT_EQ(d.GetLeqFilter(), int(kFilterA));
        EXPECT_EQ(d.GetLeqKFilter(), int(kFilterA));
        EXPECT_DOUBLE_EQ(d.GetMaxData().maxPeakVal, 94.5);
    }
    // A ratio that is not positive gives no maximum.
    OldSample s = sample(4);
    // The logarithm of 0 would be minus infinity, so 0.0 is expected instead of a converted level.
    s.fields["peakMax"] = 0.0;
    TDaten d;
    ASSERT_EQ(d.LoadFromBytes(asBytes(test::WriteOldFile(4, s)), QStringLiteral("v4"),
                              TDaten::LoadMode::Complete),
              TDaten::LoadResult::Ok);
    EXPECT_EQ(d.GetMaxData().maxPeakVal, 0.0);
}

TEST_F(OldVersions, Version5NamesTheRegulationByItsMode) {
    for (const int32_t mode : {0, 1}) {
        OldSample s = sample(5);
        // The header of version 5 has no field for the regulation's name, so the mode is all the
        // load can derive it from.
        s.fields["mode"] = mode;
        TDaten d;
        ASSERT_EQ(d.LoadFromBytes(asBytes(test::WriteOldFile(5, s)), QStringLiteral("v5"),
                                  TDaten::LoadMode::Complete),
                  TDaten::LoadResult::Ok);
        EXPECT_EQ(d.GetVorschrift(), mode == 0 ? QStringLiteral("DIN 15905-5")
                                               : QStringLiteral("User defined setting"));
    }
}

// A previously loaded measurement leaves nothing behind in fields an older
// version does not carry.
TEST_F(OldVersions, FieldsAnOlderVersionLacksGetTheInitialValues) {
    TDaten d;
    // These values differ from the initial ones on purpose, so that a load which only overwrote
    // the fields present in the file would be noticed.
    d.SetIsValCont(true);
    d.SetMusicKorr(true);
    d.SetLEQ120(99.0);
    d.SetSoundCard(QStringLiteral("vorher"));
    d.SetVorschrift(QStringLiteral("vorher"));
    ASSERT_EQ(d.LoadFromBytes(asBytes(test::WriteOldFile(2, sample(2))), QStringLiteral("v2"),
                              TDaten::LoadMode::Complete),
              TDaten::LoadResult::Ok);
    EXPECT_FALSE(d.GetIsValCont());
    EXPECT_FALSE(d.GetMusicKorr());
    EXPECT_EQ(d.GetLEQ120(), 0.0);
    EXPECT_EQ(d.GetVorschrift(), QString());
}

// ------------------------------------------------------------ damaged files

struct Damage {
    const char* what;
    // Changes a copy of a good file in place. It is given the version because the offsets differ
    // between the layouts.
    std::function<void(int version, std::vector<uint8_t>&)> apply;
    // Leaves out versions where the damage has no meaning, such as an event count before version
    // 8.
    std::function<bool(int version)> appliesTo;
};

void putI32(std::vector<uint8_t>& b, size_t off, int32_t v) {
    for (size_t i = 0; i < 4; ++i)
        b.at(off + i) = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// Finds a count in either kind of header: from version 10 at the given offset of the current one,
// before that through the writer's table. The field must exist in the version, because the table's
// -1 would become a huge offset here.
size_t countAt(int version, const char* fixedName, size_t currentOffset) {
    return version >= 10 ? currentOffset
                         : static_cast<size_t>(test::OldFieldOffset(version, fixedName));
}

TEST_F(OldVersions, DamagedFilesOfEveryVersionAreRefusedWithAReason) {
    const auto any = [](int) { return true; };
    // 300 bytes end inside the header in every version. For the cut in the last record, versions
    // 10 and 11 first lose the 8 bytes of the end mark, so that the 3 further bytes come off the
    // record itself.
    const Damage damages[] = {
        {"cut inside the header", [](int, std::vector<uint8_t>& b) { b.resize(300); }, any},
        {"cut inside the last text of the header",
         [](int v, std::vector<uint8_t>& b) {
             // One byte less than the fixed header must already be refused. From version 10 on
             // texts of varying length follow the header, and the cut falls 40 bytes into them.
             b.resize(v >= 10 ? kHeaderSize + 40 : test::OldHeaderSize(v) - 1);
         },
         any},
        {"cut inside the first block",
         [](int v, std::vector<uint8_t>& b) { b.resize(test::OldHeaderSize(v) + 5); },
         [](int v) { return v < 10; }},
        {"cut inside the last record",
         [](int v, std::vector<uint8_t>& b) { b.resize(b.size() - (v >= 10 ? 8 : 0) - 3); }, any},
        {"a text longer than its field",
         [](int v, std::vector<uint8_t>& b) {
             // A postcode has room for 6 characters in each fixed header, so a length byte of 7 is
             // the smallest one that must be refused.
             if (v >= 10)
                 putI32(b, kHeaderSize, 2502);  // the first text's byte count
             else
                 b.at(static_cast<size_t>(test::OldFieldOffset(v, "postcode"))) = 7;
         },
         any},
        {"a negative block count",
         [](int v, std::vector<uint8_t>& b) { putI32(b, countAt(v, "numBlocks", 248), -1); }, any},
        {"more values than the file holds",
         [](int v, std::vector<uint8_t>& b) {
             // The largest int32_t: with values of 36 bytes each, a size worked out in 32 bits
             // would overflow instead of exceeding the file.
             putI32(b, countAt(v, "numValues", 252), 0x7FFFFFFF);
         },
         any},
        {"more events than the file holds",
         [](int v, std::vector<uint8_t>& b) { putI32(b, countAt(v, "numEvents", 320), 1000); },
         [](int v) { return v >= 8; }},
        {"a remark longer than 100",
         [](int v, std::vector<uint8_t>& b) {
             // The first block's remark length byte.
             const size_t remark = v <= 3 ? 66 : v <= 5 ? 68 : 76;
             // The first block follows the header directly, and 66, 68 and 76 are the remark
             // offsets in the writer's layouts kA, kB and kC. They have to change together with
             // those.
             b.at(test::OldHeaderSize(v) + remark) = 101;
         },
         [](int v) { return v < 10; }},
    };
    const TDaten fresh;
    for (const int version : kVersions) {
        const std::vector<uint8_t> good = test::WriteOldFile(version, sample(version));
        {
            // The undamaged file must parse first; otherwise a refusal below would prove nothing
            // about the damage.
            MeasurementContent c;
            QString why;
            ASSERT_TRUE(ParseOldMeasurement(good, true, fresh.GetHeader(), c, &why))
                << version << ": " << why.toStdString();
        }
        for (const Damage& dmg : damages) {
            if (!dmg.appliesTo(version)) continue;
            SCOPED_TRACE(testing::Message() << "version " << version << ": " << dmg.what);
            std::vector<uint8_t> bad = good;
            dmg.apply(version, bad);
            MeasurementContent c;
            QString why;
            EXPECT_FALSE(ParseOldMeasurement(bad, true, fresh.GetHeader(), c, &why));
            EXPECT_FALSE(why.isEmpty());
            // The record's own load refuses it too and leaves the initial values.
            TDaten d;
            // With a town set beforehand, the "---" below shows that the failed load reset the
            // record and did not just leave it untouched.
            d.SetORT(QStringLiteral("vorher"));
            EXPECT_EQ(
                d.LoadFromBytes(asBytes(bad), QStringLiteral("bad"), TDaten::LoadMode::Complete),
                TDaten::LoadResult::Failed);
            EXPECT_EQ(d.GetORT(), QStringLiteral("---"));
            EXPECT_EQ(d.GetNumBlocks(), 0);
        }
    }
}

TEST_F(OldVersions, Version6AndUnknownVersionsAreRefused) {
    std::vector<uint8_t> bytes = test::WriteOldFile(5, sample(5));
    for (const int32_t v : {6, 1, 13, 0, -3}) {
        // The version is the first field, at offset 0, and nothing else in the file changes. The
        // refusal must therefore come from the number, and the reason has to mention it.
        putI32(bytes, 0, v);
        MeasurementContent c;
        QString why;
        EXPECT_FALSE(ParseAnyMeasurement(bytes, true, c, &why)) << v;
        EXPECT_TRUE(why.contains(QStringLiteral("version"))) << why.toStdString();
    }
}

// Bytes after the records the header announces are never read: the load
// takes what the counts say.
TEST_F(OldVersions, BytesBeyondTheAnnouncedRecordsAreNotRead) {
    // Covers three ways of reading on: version 3 with a fixed header and no events, version 8 with
    // a fixed header and events, and version 11 with texts of varying length.
    for (const int version : {3, 8, 11}) {
        std::vector<uint8_t> bytes = test::WriteOldFile(version, sample(version));
        bytes.insert(bytes.end(), 5000, 0xEE);
        const QString file = path(version, "-tail");
        ASSERT_TRUE(test::writeAll(file, asBytes(bytes)));
        const FileContent f = ReadMeasurementFile(file, true);
        ASSERT_EQ(f.problem, FileProblem::None);
        // Versions with a fixed header know their size; 10 and 11 have texts
        // of any length up to the limit, and the parser stops after the records.
        if (version < 10) {
            EXPECT_LT(f.bytes.size(), static_cast<qsizetype>(bytes.size()));
        }
        TDaten d;
        EXPECT_EQ(d.LoadFromFile(file, TDaten::LoadMode::Complete), TDaten::LoadResult::Ok)
            << version;
        // Three is the count in the header; the 5000 extra bytes would be room for many more
        // values.
        EXPECT_EQ(d.GetWerteAnzahl(), 3);
    }
}

}  // namespace
}  // namespace sonvera
