// The measurement file on disk: exact layout, round trips, load modes,
// encryption and damaged files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <bit>
#include <cstring>

#include "DataTestSupport.h"
#include "data/MeasurementFile.h"
#include "data/ProgramClock.h"
#include "data/RecordLayout.h"
#include "presets/Crypto.h"
#include "tests/support/RecordOffsets.h"
#include "tests/support/ScriptedOperator.h"

namespace sonvera {
namespace {

using test::headerOffset;
using test::makeBlock;
using test::makeValue;
using test::readAll;
using test::ScriptedOperator;
using test::writeAll;

// ---- a byte image laid out by hand, independent of the writer and of the
// layout table, so that it checks both

void put(QByteArray& img, size_t off, uint64_t v, int n) {
    // Lowest byte first, whatever the machine's own byte order. The image must already reach off +
    // n, since nothing is appended here. Negative fields are cast to uint32_t by the caller, so
    // -60 becomes C4 FF FF FF.
    for (int i = 0; i < n; ++i)
        img[static_cast<qsizetype>(off) + i] = char((v >> (8 * i)) & 0xFF);
}
void putF(QByteArray& img, size_t off, double v) {
    put(img, off, std::bit_cast<uint64_t>(v), 8);
}
void appendBytes(QByteArray& img, std::initializer_list<uint8_t> b) {
    for (uint8_t x : b)
        img.append(char(x));
}

// A record with one block, one value, one event and three texts, all other
// header fields zero.
MeasurementContent smallRecord() {
    MeasurementContent c;
    TSaveData& d = c.header.theData;
    d.LIMITLEQ = 99;
    d.KALTIME = 45000.5;
    // Each part takes 16 bits with the first one highest, so 1, 2, 3, 4 is expected as
    // 0x0001000200030004 in the image.
    d.SVVERSION = PackVersion(1, 2, 3, 4);
    d.minSPLKorr = -60;
    d.i1 = 0xDEADBEEF;
    d.NumBlock = 77;  // the writer counts the lists itself
    c.header.Soundkarte = QStringLiteral("Mic");
    c.header.KALTEXT = QStringLiteral("K");
    c.header.KALOFF = QString::fromUtf8("\xC3\x9C");  // U+00DC
    TBlockDaten7 b;
    b.id = 7;
    b.dBCMax = 130.5;
    b.currentCount = 2;
    b.PeakHighTime = 45000.25;
    b.clipCount = 9;
    b.remark = "ok";
    c.blocks.push_back(b);
    TSaveIT6 v;
    v.id = 3;
    v.TimeStamp = 45000.75;
    v.clipCount = 1;
    v.Peak = 120.0;
    v.LeqK = 95.5;
    v.leq = 90.25;
    c.values.push_back(v);
    c.events.push_back(TSMS{45001.0, QStringLiteral("Hi")});
    return c;
}

QByteArray smallRecordImage() {
    // The fixed header is 344 bytes. Whatever is not put below stays zero, so a field that the
    // writer stores at a wrong offset shows up twice: once where it is missing and once where it
    // does not belong.
    QByteArray img(344, '\0');
    put(img, 0, 12, 4);                       // Version
    // 588 here: header, one block, one value and the 8-byte end mark. The texts and the event are
    // not counted, although they are in the file.
    put(img, 4, 344 + 192 + 44 + 8, 8);       // DataSize
    put(img, 24, 99, 4);                      // LIMITLEQ
    putF(img, 40, 45000.5);                   // KALTIME
    put(img, 248, 1, 4);                      // NumBlock
    put(img, 252, 1, 4);                      // NumWerte
    put(img, 260, 0x0001000200030004ULL, 8);  // SVVERSION
    put(img, 320, 1, 4);                      // NumSMS
    put(img, 332, uint32_t(-60), 4);          // minSPLKorr
    put(img, 340, 0xDEADBEEF, 4);             // i1
    // Texts in file order: Soundkarte first, KALTEXT 11th, KALOFF last.
    appendBytes(img, {6, 0, 0, 0, 'M', 0, 'i', 0, 'c', 0});
    // A text is a 4-byte length in bytes followed by UTF-16, so an empty one is four zeros. With
    // the three filled texts the two loops make 1 + 9 + 1 + 17 + 1 = 29, and the reader relies on
    // that number because the file does not store it.
    for (int i = 1; i < 10; ++i)
        appendBytes(img, {0, 0, 0, 0});
    appendBytes(img, {2, 0, 0, 0, 'K', 0});
    for (int i = 11; i < 28; ++i)
        appendBytes(img, {0, 0, 0, 0});
    // Two bytes in the UTF-8 source, but a single UTF-16 unit here, so the length is 2 and the
    // unit is stored low byte first.
    appendBytes(img, {2, 0, 0, 0, 0xDC, 0x00});
    // Block
    const qsizetype blk = img.size();
    img.append(QByteArray(192, '\0'));
    put(img, blk + 0, 7, 4);
    putF(img, blk + 8, 130.5);
    put(img, blk + 16, 2, 4);
    putF(img, blk + 20, 45000.25);
    put(img, blk + 84, 9, 4);
    // Unlike the header's texts, the remark lies inside the fixed 192 bytes: one length byte at
    // 88, then one byte per character. The rest of its space stays zero.
    put(img, blk + 88, 2, 1);
    put(img, blk + 89, 'o', 1);
    put(img, blk + 90, 'k', 1);
    // Value
    const qsizetype val = img.size();
    img.append(QByteArray(44, '\0'));
    // Bytes 4-7 stay zero before the time stamp at 8, yet the doubles at 20, 28 and 36 are not on
    // multiples of 8. The layout therefore cannot be had by copying a naturally aligned struct.
    put(img, val + 0, 3, 4);
    putF(img, val + 8, 45000.75);
    put(img, val + 16, 1, 4);
    putF(img, val + 20, 120.0);
    putF(img, val + 28, 95.5);
    putF(img, val + 36, 90.25);
    // Event
    const qsizetype ev = img.size();
    // An event has no fixed size: 8 bytes of time, then a text with its length in front, here 4
    // bytes for "Hi". The end mark after the last event is 0xFF as a 64-bit number.
    img.append(QByteArray(8, '\0'));
    putF(img, ev, 45001.0);
    appendBytes(img, {4, 0, 0, 0, 'H', 0, 'i', 0});
    appendBytes(img, {0xFF, 0, 0, 0, 0, 0, 0, 0});
    return img;
}

QByteArray toQBytes(const std::vector<uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}
// The span only borrows the bytes: the array must outlive it and stay unchanged while it is in
// use. toQBytes, by contrast, makes a copy.
std::span<const uint8_t> view(const QByteArray& b) {
    return {reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size())};
}

TEST(MeasurementFileLayout, WriterMatchesHandLaidImageAndReadsItBack) {
    const QByteArray expected = smallRecordImage();
    // Compared as hex so that a failure prints readable bytes. The parser below is then fed the
    // hand-laid image and not the writer's output; otherwise the same mistake in both would cancel
    // out.
    EXPECT_EQ(toQBytes(SerializeMeasurement(smallRecord())).toHex(), expected.toHex());

    MeasurementContent back;
    QString why;
    ASSERT_TRUE(ParseMeasurement(view(expected), true, back, &why)) << why.toStdString();
    const MeasurementContent want = smallRecord();
    // The record said 77, but the file holds the length of the block list.
    EXPECT_EQ(back.header.theData.NumBlock, 1);
    EXPECT_EQ(back.header.theData.KALTIME, 45000.5);
    EXPECT_EQ(back.header.theData.i1, 0xDEADBEEFu);
    EXPECT_EQ(back.header.KALOFF, want.header.KALOFF);
    EXPECT_EQ(back.header.KALTEXT, QStringLiteral("K"));
    EXPECT_EQ(back.blocks, want.blocks);
    EXPECT_EQ(back.values, want.values);
    EXPECT_EQ(back.events, want.events);
}

class FileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The clock applies to the whole program, so TearDown has to hand over an empty function;
        // otherwise later tests in the same process would go on seeing 45100.5.
        SetProgramClock([] { return 45100.5; });
    }
    void TearDown() override { SetProgramClock({}); }
    QString path(const QString& name) const { return dir.filePath(name); }

    // A full record: texts, blocks, values and events.
    void fill(TDaten& d) {
        // Also used to dirty a record before a load that must clear it, so the counts (3 blocks, 5
        // values, 2 events) and the text "Köln" are relied on by many tests. Changing them means
        // changing the sizes and offsets worked out further down.
        d.SetStartTime(45100.0);
        d.SetStopTime(45100.25);
        d.SetORT(QStringLiteral("Köln"));
        d.SetHinweisText(QStringLiteral("two\r\nlines"));
        d.SetKorrText(8, QStringLiteral("Messung 🎤"));
        d.SetLEQmax(98.5, 45100.1);
        d.SetCalTime(45099.0);  // plausible calibration pairs pass validation unchanged
        d.SetCalVal(94.0);
        d.SetOffTimeVor(45099.5);
        d.SetOffValVor(93.9);
        d.SetOffTimeNach(45100.3);
        d.SetOffValNach(94.1);
        // Blocks start 1/48 day apart, which is the length makeBlock gives them, so each begins
        // where the one before ends. The values are one minute apart.
        for (int i = 0; i < 3; ++i)
            d.AddBlock(makeBlock(i, 45100.0 + i / 48.0, 90.0 + i));
        for (int i = 0; i < 5; ++i)
            d.AddWert(makeValue(i, 45100.0 + i / 1440.0, 120, 95, 92));
        d.AddSms(QStringLiteral("Start"));
        d.AddSms(QStringLiteral("Stopp"));
    }
    void expectSameContent(const TDaten& a, const TDaten& b) {
        TsaveItHeader10 ha = a.GetHeader();
        const TsaveItHeader10 hb = b.GetHeader();
        // For a record from fill this gives 344 + 3 x 192 + 5 x 44 + 8 = 1148. The number is
        // checked by itself first and then copied into ha, because the record in memory need not
        // carry it and the header comparison would fail on it.
        const size_t lists = kBlockSize * a.GetNumBlocks() + kValueSize * a.GetWerteAnzahl();
        EXPECT_EQ(hb.theData.DataSize, int64_t(kHeaderSize + lists + 8));
        ha.theData.DataSize = hb.theData.DataSize;  // set by the writer
        EXPECT_EQ(ha, hb);
        // The counts must agree before the loops index both records. A failed ASSERT leaves only
        // this helper, and the calling test goes on.
        ASSERT_EQ(a.GetNumBlocks(), b.GetNumBlocks());
        ASSERT_EQ(a.GetWerteAnzahl(), b.GetWerteAnzahl());
        ASSERT_EQ(a.GetSmsCount(), b.GetSmsCount());
        for (int i = 0; i < a.GetNumBlocks(); ++i) {
            TBlockDaten7 x, y;
            a.GetBlock(i, x);
            b.GetBlock(i, y);
            EXPECT_EQ(x, y);
        }
        for (int i = 0; i < a.GetWerteAnzahl(); ++i)
            EXPECT_EQ(a.GetWert(i), b.GetWert(i));
        for (int i = 0; i < a.GetSmsCount(); ++i)
            EXPECT_EQ(a.GetSms(i), b.GetSms(i));
    }

    QTemporaryDir dir;
};

TEST_F(FileTest, EmptyRecordIs468Bytes) {
    // A new record's texts are not all empty (some read "---"), so only its numeric part is taken
    // over. With 29 empty texts the size is 344 + 29 x 4 + 8 = 468.
    TsaveItHeader10 blank;
    blank.theData = TDaten().GetHeader().theData;
    TDaten d(blank);
    ASSERT_TRUE(d.SaveToFile(path("empty.svm"), QString()));
    const QByteArray bytes = readAll(path("empty.svm"));
    ASSERT_EQ(bytes.size(), 468);
    EXPECT_EQ(bytes.right(8).toHex(), QByteArray("ff00000000000000"));
}

TEST_F(FileTest, CompleteRoundTripKeepsEverything) {
    TDaten d;
    fill(d);
    ASSERT_TRUE(d.SaveToFile(path("m.svm"), QString()));
    TDaten back;
    ASSERT_EQ(back.LoadFromFile(path("m.svm"), TDaten::kLoadComplete), TDaten::kLoadOk);
    // The status tells how much was loaded: 2 after a complete load, 1 after a header-only one, 0
    // after a failed or cancelled one.
    EXPECT_EQ(back.status(), 2);
    EXPECT_TRUE(back.Loaded());
    EXPECT_FALSE(back.noData());
    expectSameContent(d, back);
}

TEST_F(FileTest, TextsUpToTheLimitSurviveLongerOnesAreCut) {
    const QString full(1250, QChar(u'x'));
    TDaten d;
    d.SetHinweisText(full);
    // The limit is 1250 UTF-16 units, 2500 bytes in the file, and longer texts are shortened
    // without an error. With its length field a text thus takes at most 2504 bytes, the figure
    // used in the file size bound below.
    d.SetPAText(QString(1300, QChar(u'y')));
    // A surrogate pair straddling the limit is dropped whole.
    d.SetLimitText(QString(1249, QChar(u'z')) + QStringLiteral("🎤"));
    d.SetAdresse(QString());
    // Blanks, tabs and line breaks at both ends are gone after the round trip.
    d.SetPLZ(QStringLiteral("  \t 50667 \r\n"));
    ASSERT_TRUE(d.SaveToFile(path("t.svm"), QString()));
    TDaten back;
    ASSERT_EQ(back.LoadFromFile(path("t.svm"), TDaten::kLoadComplete), TDaten::kLoadOk);
    EXPECT_EQ(back.GetHinweisText(), full);
    EXPECT_EQ(back.GetPAText(), QString(1250, QChar(u'y')));
    EXPECT_EQ(back.GetLimitText(), QString(1249, QChar(u'z')));
    EXPECT_TRUE(back.GetAdresse().isEmpty());
    EXPECT_EQ(back.GetPLZ(), QStringLiteral("50667"));
}

TEST_F(FileTest, LoadModesAndEveryLoadClearsTheLists) {
    TDaten d;
    fill(d);
    ASSERT_TRUE(d.SaveToFile(path("m.svm"), QString()));
    for (int mode : {TDaten::kLoadHeader, TDaten::kLoadHeaderAsk}) {
        TDaten back;
        fill(back);  // lists from before must not survive
        ASSERT_EQ(back.LoadFromFile(path("m.svm"), mode), TDaten::kLoadOk) << mode;
        EXPECT_EQ(back.status(), 1);
        EXPECT_TRUE(back.noData());
        EXPECT_EQ(back.GetNumBlocks(), 0);
        EXPECT_EQ(back.GetWerteAnzahl(), 0);
        EXPECT_EQ(back.GetSmsCount(), 0);
        EXPECT_EQ(back.GetORT(), QStringLiteral("Köln"));
        EXPECT_EQ(back.GetHeader().theData.NumWerte, 5);  // the header tells what the file holds
    }
    // The lists are cleared even when there is no file to read, so a failed load never leaves the
    // previous measurement standing.
    TDaten missing;
    fill(missing);
    EXPECT_EQ(missing.LoadFromFile(path("none.svm"), TDaten::kLoadComplete), TDaten::kLoadFailed);
    EXPECT_EQ(missing.status(), 0);
    EXPECT_EQ(missing.GetWerteAnzahl(), 0);
    EXPECT_EQ(missing.GetSmsCount(), 0);
}

TEST_F(FileTest, EncryptedFileIsEightBytesLongerAndOpensWithItsPassword) {
    TDaten d;
    fill(d);
    ASSERT_TRUE(d.SaveToFile(path("plain.svm"), QString()));
    ASSERT_TRUE(d.SaveToFile(path("enc.svm"), QStringLiteral("geheim")));
    const QByteArray enc = readAll(path("enc.svm"));
    EXPECT_EQ(enc.size(), readAll(path("plain.svm")).size() + 8);
    // "Köln" as UTF-16, low byte first. The length 8 must be given, because the text contains zero
    // bytes and would otherwise end after the K.
    EXPECT_FALSE(enc.contains(QByteArray("K\0\xF6\0l\0n\0", 8)));  // texts are not in clear

    ScriptedOperator op;
    op.passwords = {QStringLiteral("geheim")};
    TDaten back;
    ASSERT_EQ(back.LoadFromFile(path("enc.svm"), TDaten::kLoadComplete, &op), TDaten::kLoadOk);
    EXPECT_EQ(op.prompts, 1);
    expectSameContent(d, back);

    // Header-only without prompt fails; with prompt opens.
    ScriptedOperator silent;
    // This mode must not ask, so an encrypted file fails at once with no prompt counted. The
    // record was complete from the load above; status 0 shows that the failure reset it.
    EXPECT_EQ(back.LoadFromFile(path("enc.svm"), TDaten::kLoadHeader, &silent),
              TDaten::kLoadFailed);
    EXPECT_EQ(silent.prompts, 0);
    EXPECT_EQ(back.status(), 0);
    op.passwords = {QStringLiteral("geheim")};
    EXPECT_EQ(back.LoadFromFile(path("enc.svm"), TDaten::kLoadHeaderAsk, &op), TDaten::kLoadOk);
    EXPECT_EQ(back.status(), 1);
}

TEST_F(FileTest, PasswordLengthAndBlanks) {
    TDaten d;
    fill(d);
    // One character: the file is written plain.
    ASSERT_TRUE(d.SaveToFile(path("one.svm"), QStringLiteral("x")));
    // The first four bytes are the version, 12, readable only in a plain file. A password this
    // short is thus ignored, yet the save still reports success.
    EXPECT_EQ(readAll(path("one.svm")).left(4).toHex(), QByteArray("0c000000"));
    // Blanks around a password: the file opens again with what was typed.
    for (const QString& pw :
         {QStringLiteral(" pass "), QStringLiteral("pass  "), QStringLiteral("  ")}) {
        ASSERT_TRUE(d.SaveToFile(path("b.svm"), pw));
        ScriptedOperator op;
        op.passwords = {pw};
        TDaten back;
        EXPECT_EQ(back.LoadFromFile(path("b.svm"), TDaten::kLoadComplete, &op), TDaten::kLoadOk)
            << "'" << pw.toStdString() << "'";
        // No wrong-password message appeared, so the text was accepted exactly as typed, blanks
        // included.
        EXPECT_EQ(op.wrongCounts.size(), 0u);
    }
}

TEST_F(FileTest, WrongPasswordsAskAgainWithGrowingPauses) {
    TDaten d;
    fill(d);
    ASSERT_TRUE(d.SaveToFile(path("enc.svm"), QStringLiteral("right")));
    ScriptedOperator op;
    // Seven wrong entries and then the right one make eight prompts. They bring only five messages
    // and four pauses, so further wrong entries neither lengthen the wait nor end the load.
    for (int i = 0; i < 7; ++i)
        op.passwords.push_back(QStringLiteral("wrong"));
    op.passwords.push_back(QStringLiteral("right"));
    TDaten back;
    ASSERT_EQ(back.LoadFromFile(path("enc.svm"), TDaten::kLoadComplete, &op), TDaten::kLoadOk);
    EXPECT_EQ(op.prompts, 8);
    EXPECT_EQ(op.wrongCounts, (std::vector<int>{1, 2, 3, 4, 5}));  // none after the fifth
    EXPECT_EQ(op.waits, (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(back.GetWerteAnzahl(), 5);

    // Cancel at the message, or at the prompt: result 2 and a reset record.
    for (bool cancelAtMessage : {true, false}) {
        ScriptedOperator quit;
        quit.passwords = {QStringLiteral("wrong")};
        // With retry off the operator gives up at the message after the wrong password. With it
        // on, the load asks once more, and the list has no second password to offer, which cancels
        // at the prompt.
        quit.retry = !cancelAtMessage;
        TDaten r;
        fill(r);
        EXPECT_EQ(r.LoadFromFile(path("enc.svm"), TDaten::kLoadComplete, &quit),
                  TDaten::kLoadCancelled);
        EXPECT_EQ(r.status(), 0);
        EXPECT_EQ(r.GetWerteAnzahl(), 0);
        // "---" is what a new record holds here, so the "Köln" from fill is really gone.
        EXPECT_EQ(r.GetORT(), QStringLiteral("---"));
    }
    // No one to ask: counts as cancelled.
    TDaten r;
    EXPECT_EQ(r.LoadFromFile(path("enc.svm"), TDaten::kLoadComplete), TDaten::kLoadCancelled);
}

TEST_F(FileTest, ForeignVersionsFailAndOfferTheReset) {
    TDaten d;
    fill(d);
    ASSERT_TRUE(d.SaveToFile(path("m.svm"), QString()));
    QByteArray bytes = readAll(path("m.svm"));
    // Only the version changes, from 12 to 6. Everything else stays a valid file, so the version
    // alone causes the failure.
    put(bytes, headerOffset("Version"), 6, 4);
    ASSERT_TRUE(writeAll(path("v6.svm"), bytes));

    ScriptedOperator op;
    TDaten r;
    fill(r);
    EXPECT_EQ(r.LoadFromFile(path("v6.svm"), TDaten::kLoadComplete, &op), TDaten::kLoadFailed);
    EXPECT_EQ(op.resetOffers, 1);
    EXPECT_EQ(r.status(), 0);
    EXPECT_EQ(r.GetWerteAnzahl(), 0);
    EXPECT_EQ(r.GetVersion(), 12);
    op.reset = true;
    fill(r);
    // Accepting the reset turns the result into kLoadOk, although nothing of the file was taken
    // over: the caller gets an empty record. Declining it above gave kLoadFailed, but cleared the
    // record just the same.
    EXPECT_EQ(r.LoadFromFile(path("v6.svm"), TDaten::kLoadComplete, &op), TDaten::kLoadOk);
    EXPECT_EQ(r.GetWerteAnzahl(), 0);
    EXPECT_EQ(r.GetORT(), QStringLiteral("---"));
    // Header-only loads fail without offering anything.
    EXPECT_EQ(r.LoadFromFile(path("v6.svm"), TDaten::kLoadHeader, &op), TDaten::kLoadFailed);
    // One offer was declined and one accepted; the header-only load added none.
    EXPECT_EQ(op.resetOffers, 2);
}

// Cuts and corruptions of a good file: every one fails cleanly and leaves the
// record in its initial state.
TEST_F(FileTest, DamagedFilesFailCleanly) {
    TDaten d;
    fill(d);
    ASSERT_TRUE(d.SaveToFile(path("m.svm"), QString()));
    const QByteArray good = readAll(path("m.svm"));
    ASSERT_TRUE(d.SaveToFile(path("e.svm"), QStringLiteral("pw")));
    const QByteArray goodEnc = readAll(path("e.svm"));
    // Two events ("Start", "Stopp": time, length, 10 bytes of text), five
    // values and three blocks before the 8-byte end mark.
    const qsizetype textsEnd = good.size() - 8 - 2 * (8 + 4 + 10) - 5 * kValueSize - 3 * kBlockSize;

    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // Works on a copy, so good stays intact and each case differs from it in one field only. Of v
    // just the low n bytes are used.
    auto patched = [&](size_t off, uint64_t v, int n) {
        QByteArray b = good;
        put(b, off, v, n);
        return b;
    };
    // The cuts follow the file's order: header, texts, blocks, values, events, end mark. Taking 4
    // + 10 bytes plus the mark off the end stops right after the last event's time. The patched
    // lengths each break one rule: 2502 is the first even length above 2500, 3 is small but odd,
    // and -4 is even but negative. The huge counts must be refused against the bytes that remain,
    // not by trying to make room for them.
    const std::vector<Case> cases = {
        {"empty", QByteArray()},
        {"three bytes", good.left(3)},
        {"header cut", good.left(kHeaderSize - 1)},
        {"inside the first text", good.left(kHeaderSize + 2)},
        {"inside a text", good.left(textsEnd - 3)},
        {"inside the blocks", good.left(textsEnd + kBlockSize + 100)},
        {"inside the values", good.left(textsEnd + 3 * kBlockSize + kValueSize + 10)},
        {"inside an event", good.left(textsEnd + 3 * kBlockSize + 5 * kValueSize + 4)},
        {"before the last event's text", good.left(good.size() - 8 - (4 + 10))},
        {"inside the last event's text", good.left(good.size() - 8 - 3)},
        {"without the end mark", good.left(good.size() - 8)},
        {"inside the end mark", good.left(good.size() - 3)},
        {"wrong end mark", patched(size_t(good.size()) - 8, 254, 1)},
        {"bytes after the end mark", good + QByteArray(1, '\0')},
        {"huge value count", patched(headerOffset("NumWerte"), 0x7FFFFFFF, 4)},
        {"negative block count", patched(headerOffset("NumBlock"), uint32_t(-1), 4)},
        {"huge event count", patched(headerOffset("NumSMS"), 0x10000000, 4)},
        // The first text's length comes right after the header.
        {"text longer than the limit", patched(kHeaderSize, 2502, 4)},
        {"negative text length", patched(kHeaderSize, uint32_t(-4), 4)},
        {"odd text length", patched(kHeaderSize, 3, 4)},
        {"remark longer than 100", patched(size_t(textsEnd) + kRemarkOffset, 101, 1)},
        {"encrypted, cut", goodEnc.left(6)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeAll(path("bad.svm"), c.bytes));
        ScriptedOperator op;
        op.passwords = {QStringLiteral("pw")};
        TDaten r;
        // Filled first, so that the zeros checked below prove a reset and not just an untouched
        // new record.
        fill(r);
        EXPECT_EQ(r.LoadFromFile(path("bad.svm"), TDaten::kLoadComplete, &op), TDaten::kLoadFailed)
            << c.what;
        EXPECT_EQ(r.status(), 0) << c.what;
        EXPECT_EQ(r.GetWerteAnzahl(), 0) << c.what;
        EXPECT_EQ(r.GetNumBlocks(), 0) << c.what;
    }
    // The header alone with its texts is enough for a header-only load, but
    // a text the file ends before is damage, not an empty text.
    ASSERT_TRUE(writeAll(path("head.svm"), good.left(textsEnd)));
    TDaten r;
    EXPECT_EQ(r.LoadFromFile(path("head.svm"), TDaten::kLoadHeader), TDaten::kLoadOk);
    EXPECT_EQ(r.GetORT(), QStringLiteral("Köln"));
    // fill leaves this text at its default of three characters, so it takes 4 + 6 = 10 bytes. The
    // last text, KALOFF, is "---" too, hence the same 10 bytes in the third cut.
    const qsizetype afterFirstText = kHeaderSize + 4 + 2 * 3;  // Soundkarte "---"
    // All three cuts fall exactly between two texts, so no text is torn and the next length is
    // simply absent. That is the case a reader could mistake for empty texts.
    for (qsizetype cut : {qsizetype(kHeaderSize), afterFirstText, textsEnd - 4 - 2 * 3}) {
        ASSERT_TRUE(writeAll(path("head.svm"), good.left(cut)));
        EXPECT_EQ(r.LoadFromFile(path("head.svm"), TDaten::kLoadHeader), TDaten::kLoadFailed)
            << cut;
        EXPECT_EQ(r.GetORT(), QStringLiteral("---")) << cut;
    }
}

// Only a regular file is opened: a folder, a named pipe (which would block
// the open until a writer comes) or a device (/dev/zero never ends) is
// refused at once.
TEST_F(FileTest, WhatIsNotARegularFileIsRefusedWithoutReading) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.svm")));
    // Readable by its owner, so the refusal comes from the kind of file and not from its
    // permissions.
    ASSERT_EQ(mkfifo(QFile::encodeName(path("pipe.svm")).constData(), 0600), 0);
    struct Case {
        const char* what;
        QString path;
        FileProblem problem;
    };
    const Case cases[] = {
        {"folder", path("folder.svm"), FileProblem::Folder},
        {"named pipe", path("pipe.svm"), FileProblem::NotRegular},
        {"endless device", QStringLiteral("/dev/zero"), FileProblem::NotRegular},
        {"missing", path("none.svm"), FileProblem::Missing},
        {"below a file", path("folder.svm/../pipe.svm/x.svm"), FileProblem::Missing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckRegularFile(c.path), c.problem) << c.what;
        // The kind has to be checked before the open. If that order were lost, this test would
        // hang on the pipe or read the device without end instead of reporting a failure.
        EXPECT_EQ(ReadMeasurementFile(c.path, true).problem, c.problem) << c.what;
        TDaten r;
        fill(r);
        EXPECT_EQ(r.LoadFromFile(c.path, TDaten::kLoadComplete), TDaten::kLoadFailed) << c.what;
        EXPECT_EQ(r.status(), 0) << c.what;
        EXPECT_EQ(r.GetWerteAnzahl(), 0) << c.what;
    }
}

// A file is never larger than the largest measurement its header's counts
// describe (every text at its longest); one that is, is refused on its size
// before the rest is read, so a sparse file of gigabytes costs nothing.
TEST_F(FileTest, FilesLargerThanTheirCountsAllowAreRefusedOnTheirSize) {
    TDaten d;
    fill(d);  // 3 blocks, 5 values, 2 events
    ASSERT_TRUE(d.SaveToFile(path("m.svm"), QString()));
    ASSERT_TRUE(d.SaveToFile(path("e.svm"), QStringLiteral("pw")));
    // Each event counts as 8 bytes of time plus a text of 2504, together 2512. For these counts
    // the bound comes to 78788 bytes.
    const int64_t bound = MaxPlainFileBytes(3, 5, 2);
    EXPECT_EQ(bound, 344 + 29 * 2504 + 3 * 192 + 5 * 44 + 2 * 2512 + 8);
    // 2748 is 192 + 44 + 2512, one block, one value and one event, each possible INT32_MAX times.
    // The 16 at the end are the end mark and the 8 bytes that encryption adds. An encrypted file's
    // counts cannot be read before decryption, so only this general bound applies to it.
    EXPECT_EQ(kMaxMeasurementFileBytes, 344 + 29 * 2504 + 2748 * int64_t{INT32_MAX} + 16);

    struct Case {
        const char* what;
        const char* source;
        int64_t size;
        bool complete;
        FileProblem problem;
        qsizetype bytesRead;
    };
    const Case cases[] = {
        {"as large as the counts allow", "m.svm", bound, true, FileProblem::None, bound},
        {"one byte more", "m.svm", bound + 1, true, FileProblem::TooLarge, 0},
        {"four gigabytes", "m.svm", int64_t{4} << 30, true, FileProblem::TooLarge, 0},
        {"header only: header and texts at most", "m.svm", bound, false, FileProblem::None,
         kMaxHeaderWithTextsBytes},
        {"encrypted beyond any measurement", "e.svm", kMaxMeasurementFileBytes + 1, true,
         FileProblem::TooLarge, 0},
    };
    for (const Case& c : cases) {
        // QFile::copy does not replace an existing file, so the previous case's file has to go
        // first.
        QFile::remove(path("big.svm"));
        ASSERT_TRUE(QFile::copy(path(QString::fromLatin1(c.source)), path("big.svm")));
        QFile big(path("big.svm"));
        // The last case makes a file of about 5.9 terabytes, so the temporary folder's file system
        // must support sparse files of that size.
        ASSERT_TRUE(big.resize(c.size)) << c.what;  // sparse: the tail takes no disk
        const FileContent read = ReadMeasurementFile(path("big.svm"), c.complete);
        EXPECT_EQ(read.problem, c.problem) << c.what;
        EXPECT_EQ(read.bytes.size(), c.bytesRead) << c.what;
        TDaten r;
        // Every case fails here, even the one within the bound: its size is accepted, but the
        // zeros that resize added lie behind the end mark, and the parser refuses those.
        EXPECT_EQ(r.LoadFromFile(path("big.svm"), TDaten::kLoadComplete), TDaten::kLoadFailed)
            << c.what;
    }
}

TEST_F(FileTest, LoadValidatesTheHeader) {
    TDaten d;
    d.SetWarnPeak(200);
    d.SetLEQDauer(30);
    // The time is implausible, the value is not: 94.0 passes unchanged in the round trip above.
    // Time and value count as a pair, so the bad time clears both.
    d.SetCalTime(1.5);
    d.SetCalVal(94.0);
    // With all three switched off nothing would be shown; the load answers by setting all three
    // bits of 0x700 again.
    d.SetShowLeq(false);
    d.SetShowLeqK(false);
    d.SetShowPeak(false);
    ASSERT_TRUE(d.SaveToFile(path("v.svm"), QString()));
    TDaten back;
    ASSERT_EQ(back.LoadFromFile(path("v.svm"), TDaten::kLoadComplete), TDaten::kLoadOk);
    EXPECT_EQ(back.GetWarnPeak(), 130);
    EXPECT_EQ(back.GetLEQDauer(), 1800);
    EXPECT_EQ(back.GetCalTime(), 0.0);
    EXPECT_EQ(back.GetCalVal(), 0.0);
    EXPECT_EQ(back.GetHeader().theData.GRANGE & 0x700, 0x700);
}

// The disk "fills up" once the file reaches a size limit: while the content
// is still being written (a large record), and only when the last buffered
// bytes are flushed (a small record, which once read as saved and left an
// empty file).
TEST_F(FileTest, FailedSaveKeepsTheOldFile) {
    TDaten small;
    ASSERT_TRUE(small.SaveToFile(path("keep.svm"), QString()));
    const QByteArray before = readAll(path("keep.svm"));

    struct Case {
        int values;
        rlim_t limitBytes;
    } const cases[] = {{2000, 4096}, {1, 100}};
    // 2000 values are 88000 bytes, far beyond the 4096 allowed, so the limit is hit while writing.
    // The file with one value is only a little larger than its header and can wait in the buffer
    // until the flush, where it meets the limit of 100.
    for (const Case& c : cases) {
        TDaten next;
        for (int i = 0; i < c.values; ++i)
            next.AddWert(makeValue(i, 45100.0 + i / 1440.0, 1, 2, 3));
        struct rlimit old {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        // By default this signal ends the process when a write passes the limit. Ignored, it lets
        // the write fail with an error that the save can report, here as "File too large".
        auto oldHandler = signal(SIGXFSZ, SIG_IGN);
        struct rlimit tight = old;
        // Only the soft limit is lowered; the hard limit stays, so the process may raise it again.
        // It holds for every file the process writes, which is why it is restored right after the
        // save and before any check can report.
        tight.rlim_cur = c.limitBytes;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
        const SaveResult saved = next.SaveToFile(path("keep.svm"), QString());
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, oldHandler);

        EXPECT_FALSE(saved) << c.values;
        EXPECT_EQ(saved.error, QStringLiteral("File too large"));
        EXPECT_EQ(readAll(path("keep.svm")), before);
        // Hidden files are listed as well, so a temporary file left over from the failed save
        // would be noticed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("keep.svm")});
    }
    EXPECT_FALSE(small.SaveToFile(path("no/such/folder/x.svm"), QString()));
}

TEST_F(FileTest, LockedFileIsSavedAgainUnderItsOwnName) {
    TDaten d;
    fill(d);
    d.SetSaveName(path("own.svm"));
    // Ending the measurement takes the owner's write permission from the saved file. The save
    // below must still get through, because it goes to the record's own save name.
    ASSERT_TRUE(d.EndMessung(QString(), true));
    EXPECT_FALSE(QFileInfo(path("own.svm")).permissions() & QFileDevice::WriteOwner);
    d.AddSms(QStringLiteral("later"));
    ASSERT_TRUE(d.SaveToFile(path("own.svm"), QString()));
    TDaten back;
    ASSERT_EQ(back.LoadFromFile(path("own.svm"), TDaten::kLoadComplete), TDaten::kLoadOk);
    // Two events from fill and the one added after the lock.
    EXPECT_EQ(back.GetSmsCount(), 3);

    // A record naming some other file never changes that file's attributes.
    ASSERT_TRUE(writeAll(path("other.svm"), "x"));
    QFile::setPermissions(path("other.svm"), QFileDevice::ReadOwner);
    d.SetSaveName(path("other.svm"));
    // The result does not matter here. The save name points at other.svm while the target is
    // third.svm, and only a target equal to the save name may have its write protection lifted.
    d.SaveToFile(path("third.svm"), QString());
    EXPECT_EQ(QFileInfo(path("other.svm")).permissions() & QFileDevice::WriteOwner, 0);
}

}  // namespace
}  // namespace sonvera
