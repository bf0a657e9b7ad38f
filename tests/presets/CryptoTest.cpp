/*
 * Checks the Tiger hash, the two block ciphers, their chaining and the file encryption, from the
 * bottom up. Fixed vectors pin down the hash and single blocks, and the chaining is then compared
 * with a plain version rebuilt here from encryptBlock. The measurement tests encrypt, decrypt
 * again and look at the status for wrong passwords and damaged content. The pass phrases are
 * shared state outside the test objects, so the fixture resets them after each of its tests.
 */
#include "presets/Crypto.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "presets/SettingsStore.h"

namespace sonvera::crypto {
namespace {

// Reads two digits per byte, so "2AAB" becomes 0x2A, 0xAB. An odd last digit is dropped.
Bytes hex(std::string_view h) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
    return out;
}

Bytes ascii(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// The bytes run 11, 48, 85 and so on, modulo 256. Because 37 is odd, 256 bytes in a row are all
// different, so exchanged or shifted blocks cannot go unnoticed.
Bytes pattern(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return b;
}

// Published vectors of the original Tiger (NESSIE byte order).
TEST(Tiger, MatchesPublishedVectors) {
    // The lengths matter: the last sentence has 59 bytes, and with the padding byte and the 8-byte
    // length it needs 68, so it runs into a second 64-byte block. The others fit in one.
    const struct {
        const char* message;
        const char* digest;
    } cases[] = {
        {"", "3293AC630C13F0245F92BBB1766E16167A4E58492DDE73F3"},
        {"abc", "2AAB1484E8C158F2BFB8C5FF41B57A525129131C957B5F93"},
        {"Tiger", "DD00230799F5009FEC6DEBC838BB6A27DF2B9D6F110C7937"},
        {"The quick brown fox jumps over the lazy dog",
         "6D12A41E72E644F017B6F0E2F7B44C6285F06DD5D2C5B075"},
        {"Franz jagt im komplett verwahrlosten Taxi quer durch Bayern",
         "4DF42DB66C8D84269D4B7157B92A87BE717AA1A5834A3050"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tiger(ascii(c.message)), hex(c.digest)) << c.message;
}

TEST(Tiger, KeyHashesUtf16LittleEndian) {
    // Two bytes per character, low byte first, with no byte order mark and no terminator.
    EXPECT_EQ(utf16le(QStringLiteral("Aü")), (Bytes{0x41, 0x00, 0xFC, 0x00}));
    const Bytes key = keyFromPassPhrase(QStringLiteral("ab"));
    EXPECT_EQ(key, tiger(Bytes{'a', 0, 'b', 0}));
    // The 24-byte digest is exactly the key length of AES-192, so it is used as the key without
    // cutting or filling.
    EXPECT_EQ(key.size(), kTigerDigestSize);
}

// FIPS-197 C.2, SP 800-38A F.1.3, and Blowfish vectors (8- and 24-byte keys).
TEST(BlockCipher, KnownAnswers) {
    const struct {
        Cipher cipher;
        const char *key, *plain, *cipherText;
    } cases[] = {
        {Cipher::Aes192, "000102030405060708090a0b0c0d0e0f1011121314151617",
         "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {Cipher::Aes192, "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
         "6bc1bee22e409f96e93d7e117393172a", "bd334f1d6e45f25ff712a214571fa5cc"},
        {Cipher::Blowfish, "0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {Cipher::Blowfish, "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {Cipher::Blowfish, "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210",
         "05044B62FA52D080"},
    };
    for (const auto& c : cases) {
        const auto out = encryptBlock(c.cipher, hex(c.key), hex(c.plain));
        // Must be fatal: the next line reads the optional.
        ASSERT_TRUE(out.has_value()) << c.key;
        EXPECT_EQ(*out, hex(c.cipherText)) << c.key;
    }
    EXPECT_TRUE(selfTest());
}

TEST(BlockCipher, RejectsUnfitKeys) {
    // AES-192 takes 24 key bytes and gets 16. The next line has a fitting key but half a block.
    // Both are reported by an empty optional, not by an exception.
    EXPECT_FALSE(encrypt(Cipher::Aes192, Bytes(16, 1), pattern(20)).has_value());
    EXPECT_FALSE(encryptBlock(Cipher::Aes192, Bytes(24, 1), Bytes(8, 0)).has_value());
}

// The chaining rebuilt from single blocks: IV = E(0), CBC over whole blocks,
// the tail XOR-ed with E(last ciphertext block).
Bytes referenceChain(Cipher cipher, const Bytes& key, const Bytes& plain) {
    const std::size_t bs = blockSize(cipher);
    // The start value depends on the key alone. With no random part, equal input gives equal
    // output, which is what makes a direct comparison possible.
    Bytes prev = *encryptBlock(cipher, key, Bytes(bs, 0));
    Bytes out;
    std::size_t pos = 0;
    for (; pos + bs <= plain.size(); pos += bs) {
        Bytes x(bs);
        for (std::size_t i = 0; i < bs; ++i)
            x[i] = plain[pos + i] ^ prev[i];
        // prev now holds the ciphertext block that the next round mixes in, and after the loop it
        // is the last one.
        prev = *encryptBlock(cipher, key, x);
        out.insert(out.end(), prev.begin(), prev.end());
    }
    // For input shorter than a block the loop has not run, so prev is still E(0) and the tail is
    // mixed with E(E(0)).
    const Bytes stream = *encryptBlock(cipher, key, prev);
    // Handles the 0 to bs - 1 bytes left over. With 17 bytes and AES, one block went through the
    // loop and one byte remains; at whole multiples nothing is added.
    for (std::size_t i = 0; pos + i < plain.size(); ++i)
        out.push_back(plain[pos + i] ^ stream[i]);
    return out;
}

TEST(Chaining, MatchesBlockwiseReferenceAndRoundTrips) {
    for (Cipher cipher : {Cipher::Aes192, Cipher::Blowfish}) {
        const std::size_t bs = blockSize(cipher);
        const Bytes key = keyFromPassPhrase(QStringLiteral("pass"));
        // Tails of 0, 1 and block-1 bytes, with and without whole blocks.
        for (std::size_t n : {std::size_t{0}, std::size_t{1}, bs - 1, bs, bs + 1, 3 * bs,
                              3 * bs + 1, 3 * bs + bs - 1}) {
            const Bytes plain = pattern(n);
            const auto enc = encrypt(cipher, key, plain);
            ASSERT_TRUE(enc.has_value());
            // No padding is used, so the length stays the same even for partial blocks.
            EXPECT_EQ(enc->size(), n);
            EXPECT_EQ(*enc, referenceChain(cipher, key, plain)) << "length " << n;
            // Two empty results are equal, so the comparison makes sense only with content.
            if (n > 0) {
                EXPECT_NE(*enc, plain);
            }
            const auto dec = decrypt(cipher, key, *enc);
            ASSERT_TRUE(dec.has_value());
            EXPECT_EQ(*dec, plain) << "length " << n;
        }
    }
}

class MeasurementCrypt : public ::testing::Test {
  protected:
    // The phrases outlive the fixture. Without the reset, the values one test loads would carry
    // over into the next and change what it encrypts.
    void TearDown() override {
        setMeasurementPassPrefix({});
        setPresetPassPhrase({});
    }
};

TEST_F(MeasurementCrypt, RoundTripAddsTwoMarkers) {
    for (std::size_t n :
         {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{468}, std::size_t{1000}}) {
        const Bytes plain = pattern(n);
        const auto file = encryptMeasurement(plain, QStringLiteral("geheim"));
        ASSERT_TRUE(file.has_value());
        // The markers add 8 bytes whatever the length, including for empty content.
        EXPECT_EQ(file->size(), n + 8);
        EXPECT_TRUE(isEncryptedMeasurement(*file));
        const auto back = decryptMeasurement(*file, QStringLiteral("geheim"));
        EXPECT_EQ(back.status, DecryptStatus::Ok);
        EXPECT_EQ(back.plain, plain);
    }
}

TEST_F(MeasurementCrypt, WrongPasswordAndForeignContent) {
    const auto file = encryptMeasurement(pattern(100), QStringLiteral("geheim"));
    ASSERT_TRUE(file.has_value());
    // Differs only in the case of the first letter, which must be enough to be told apart.
    EXPECT_EQ(decryptMeasurement(*file, QStringLiteral("Geheim")).status,
              DecryptStatus::WrongPassword);

    Bytes plainFile = pattern(100);
    // Makes the content begin with a small little-endian number, 12, in place of a marker.
    plainFile[0] = 12;
    plainFile[1] = plainFile[2] = plainFile[3] = 0;
    EXPECT_FALSE(isEncryptedMeasurement(plainFile));
    EXPECT_EQ(decryptMeasurement(plainFile, QStringLiteral("x")).status,
              DecryptStatus::NotEncrypted);
    // Starts like an encrypted file but is shorter than the 8 marker bytes. This is reported as
    // damaged, and so is empty content, not as unencrypted.
    const Bytes truncated(file->begin(), file->begin() + 6);
    EXPECT_EQ(decryptMeasurement(truncated, QStringLiteral("geheim")).status,
              DecryptStatus::Damaged);
    EXPECT_EQ(decryptMeasurement(Bytes{}, QStringLiteral("geheim")).status, DecryptStatus::Damaged);
}

TEST_F(MeasurementCrypt, PasswordWithTrailingBlanksOpensEitherWay) {
    const auto asEntered = encryptMeasurement(pattern(40), QStringLiteral("pw  "));
    const auto trimmed = encryptMeasurement(pattern(40), QStringLiteral("pw"));
    ASSERT_TRUE(asEntered && trimmed);
    // The typed password must open both files: one was written with the blanks and the other
    // without them.
    EXPECT_EQ(decryptMeasurement(*asEntered, QStringLiteral("pw  ")).status, DecryptStatus::Ok);
    EXPECT_EQ(decryptMeasurement(*trimmed, QStringLiteral("pw  ")).status, DecryptStatus::Ok);
}

TEST_F(MeasurementCrypt, PassPhrasesComeFromSettings) {
    const Bytes plain = pattern(50);
    // Both samples are made before any settings are loaded, so they carry the default phrases and
    // serve as the reference to the end of the test.
    const auto stock = encryptMeasurement(plain, QStringLiteral("pw"));
    const auto stockPreset = encryptPresetFile(plain);
    ASSERT_TRUE(stock && stockPreset);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QSettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    store.setValue(QString::fromLatin1(kMeasurementPrefixKey), QStringLiteral("Site12345*"));
    store.setValue(QString::fromLatin1(kPresetPassPhraseKey), QStringLiteral("Abcde"));
    loadPassPhrases(store);
    EXPECT_EQ(measurementPassPrefix(), QStringLiteral("Site12345*"));

    const auto site = encryptMeasurement(plain, QStringLiteral("pw"));
    ASSERT_TRUE(site.has_value());
    // Plain text and password are the same, so the difference can come only from the prefix.
    EXPECT_NE(*site, *stock);
    EXPECT_EQ(decryptMeasurement(*stock, QStringLiteral("pw")).status,
              DecryptStatus::WrongPassword);
    // Presets have no status to report a wrong phrase; decryption still gives a result, but with
    // other bytes.
    EXPECT_NE(*decryptPresetFile(*stockPreset), plain);

    // Missing values restore the defaults.
    QSettingsStore empty(dir.filePath(QStringLiteral("empty.ini")));
    // Loading must overwrite the site values even though this store has none, or the old samples
    // would stay unreadable.
    loadPassPhrases(empty);
    EXPECT_EQ(decryptMeasurement(*stock, QStringLiteral("pw")).plain, plain);
    EXPECT_EQ(*decryptPresetFile(*stockPreset), plain);
}

}  // namespace
}  // namespace sonvera::crypto
