/*
 * Turns measurement and preset content into encrypted bytes and back with libgcrypt. A pass phrase
 * goes through utf16le and tiger to a 24-byte key, and run then sends the data through a Chain
 * made for that one call: whole blocks in CBC, a short tail by XOR. Measurement content also
 * carries a marker inside the ciphertext, by which decryptMeasurement recognises the right
 * password; preset content has none. The current pass phrases are shared between threads under one
 * mutex. Cipher work first goes through ensureInitialised, and a failure there reaches the caller
 * as an empty optional or a status.
 */
#include "presets/Crypto.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include <gcrypt.h>

#include "engine/ThreadSafety.h"
#include "presets/SettingsStore.h"

namespace sonvera::crypto {
namespace {

// Defaults of the pass phrases; a site may set its own in the settings store.
constexpr const char16_t* kDefaultMeasurementPrefix = u"Sv7mQ2xKp*";
constexpr const char16_t* kDefaultPresetPassPhrase = u"Vr4Lz";

// Guarded by passPhraseMutex (set at start-up, read by whichever thread saves or loads):
Mutex passPhraseMutex;
// Starts with the default, so that files can be read and written before loadPassPhrases has run.
QString currentMeasurementPrefix GUARDED_BY(passPhraseMutex) =
    QString::fromUtf16(kDefaultMeasurementPrefix);
QString currentPresetPhrase GUARDED_BY(passPhraseMutex) =
    QString::fromUtf16(kDefaultPresetPassPhrase);

// libgcrypt wants one initialisation before first use; other libraries in
// the process may already have done it.
bool ensureInitialised() {
    // call_once makes threads that arrive together wait for the first one, so ok is settled before
    // it is read. A failed version check leaves ok false for the rest of the process, as no later
    // call tries again.
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            ok = true;
            return;
        }
        // gcry_check_version also sets up libgcrypt's internals, so it has to come before the two
        // control calls below.
        if (gcry_check_version(GCRYPT_VERSION) == nullptr) return;
        // Keys live in ordinary memory that we wipe ourselves; libgcrypt's
        // secure memory pool would need privileges we do not ask for.
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        ok = true;
    });
    return ok;
}

int algorithmOf(Cipher cipher) {
    return cipher == Cipher::Aes192 ? GCRY_CIPHER_AES192 : GCRY_CIPHER_BLOWFISH;
}

void wipe(Bytes& bytes) {
    // The volatile pointer keeps the compiler from dropping writes to memory that is not read
    // again. The clear has to follow the loop, which runs up to size().
    volatile std::uint8_t* p = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        p[i] = 0;
    bytes.clear();
}

// Owns one libgcrypt cipher handle.
class Handle {
  public:
    // Any failure leaves h_ null, so callers test valid() before they use get(). A handle whose
    // key is refused is closed here, because the destructor then sees only the null pointer.
    Handle(Cipher cipher, int mode, ByteView key) {
        if (!ensureInitialised()) return;
        if (gcry_cipher_open(&h_, algorithmOf(cipher), mode, 0) != 0) {
            h_ = nullptr;
            return;
        }
        if (gcry_cipher_setkey(h_, key.data(), key.size()) != 0) {
            gcry_cipher_close(h_);
            h_ = nullptr;
        }
    }
    ~Handle() {
        if (h_ != nullptr) gcry_cipher_close(h_);
    }
    // A copy would close the same libgcrypt handle a second time.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool valid() const { return h_ != nullptr; }
    gcry_cipher_hd_t get() const { return h_; }

  private:
    gcry_cipher_hd_t h_ = nullptr;
};

// AES-192 key only fits a 24-byte key; Blowfish takes 4..56 bytes.
bool keyFits(Cipher cipher, ByteView key) {
    // The 24-byte Tiger digest passes both tests, so one key derivation serves both ciphers.
    if (cipher == Cipher::Aes192) return key.size() == 24;
    return key.size() >= 4 && key.size() <= 56;
}

// The state shared by encryption and decryption: an ECB handle for the IV and
// the tail key stream, a CBC handle for the whole blocks.
struct Chain {
    Chain(Cipher c, ByteView key)
        : cipher(c),
          block(blockSize(c)),
          ecb(c, GCRY_CIPHER_MODE_ECB, key),
          cbc(c, GCRY_CIPHER_MODE_CBC, key) {}

    bool ready() const { return ecb.valid() && cbc.valid(); }

    // E(in) for one block.
    bool encryptBlock(const std::uint8_t* in, std::uint8_t* out) const {
        return gcry_cipher_encrypt(ecb.get(), out, block, in, block) == 0;
    }

    // IV = E(0) loaded into the CBC handle; returns the IV.
    std::optional<Bytes> start() const {
        // The IV follows from the key alone, so it is not stored with the data and decryption
        // computes the same one. It must be set before the CBC pass in run, and it is returned
        // because an input shorter than one block needs it for its tail.
        Bytes zero(block, 0), iv(block, 0);
        if (!encryptBlock(zero.data(), iv.data())) return std::nullopt;
        if (gcry_cipher_setiv(cbc.get(), iv.data(), iv.size()) != 0) return std::nullopt;
        return iv;
    }

    // XORs the tail [from, end) of buf with E(lastCipherBlock).
    bool applyTail(Bytes& buf, std::size_t from, const std::uint8_t* lastCipherBlock) const {
        // XOR is its own inverse, so the same step encrypts and decrypts. The tail must be shorter
        // than a block, since stream holds just one; run keeps to this by passing the remainder of
        // the division.
        Bytes stream(block, 0);
        if (!encryptBlock(lastCipherBlock, stream.data())) return false;
        for (std::size_t i = from; i < buf.size(); ++i)
            buf[i] ^= stream[i - from];
        return true;
    }

    Cipher cipher;
    std::size_t block;
    Handle ecb;
    Handle cbc;
};

// Example with AES: 37 bytes give whole = 32 and a tail of 5, XOR-ed with the first 5 bytes of
// E(second ciphertext block). With 5 bytes whole is 0 and the tail uses E(IV); with 32 bytes there
// is no tail.
std::optional<Bytes> run(Cipher cipher, ByteView key, ByteView in, bool encrypting) {
    if (!keyFits(cipher, key)) return std::nullopt;
    Chain chain(cipher, key);
    if (!chain.ready()) return std::nullopt;
    auto iv = chain.start();
    if (!iv) return std::nullopt;

    // The copy is worked on in place: nullptr and 0 as input tell libgcrypt to read from the
    // output buffer. The tail bytes are then already in position for applyTail.
    Bytes out(in.begin(), in.end());
    const std::size_t whole = in.size() - in.size() % chain.block;
    if (whole > 0) {
        const auto err = encrypting
                             ? gcry_cipher_encrypt(chain.cbc.get(), out.data(), whole, nullptr, 0)
                             : gcry_cipher_decrypt(chain.cbc.get(), out.data(), whole, nullptr, 0);
        if (err != 0) return std::nullopt;
    }
    if (whole < in.size()) {
        // The last ciphertext block is in the output when encrypting and in
        // the input when decrypting.
        const std::uint8_t* last = whole == 0   ? iv->data()
                                   : encrypting ? out.data() + whole - chain.block
                                                : in.data() + whole - chain.block;
        if (!chain.applyTail(out, whole, last)) return std::nullopt;
    }
    return out;
}

// Writes the low byte first on any machine: 0x45535653 becomes 53 56 53 45.
void putInt32(Bytes& out, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

// Inverse of putInt32. It reads four bytes unchecked, so the caller must make sure they exist.
std::int32_t readInt32(ByteView in) {
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}

// Removes blanks and control characters (code units up to U+0020) at both ends.
QString trimBlanks(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    // Stopping at b makes a text of nothing but blanks come out empty.
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

// Takes digits in either case, as OR with 0x20 turns 'A' into 'a': "2A" gives 2 << 4 | 10 = 0x2A.
// Other characters are not rejected and an odd last digit is dropped, so it suits only well-formed
// constants.
Bytes fromHex(const char* hex) {
    Bytes out;
    for (std::size_t i = 0; hex[i] != 0 && hex[i + 1] != 0; i += 2) {
        auto nib = [](char c) -> std::uint8_t {
            return static_cast<std::uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        };
        out.push_back(static_cast<std::uint8_t>(nib(hex[i]) << 4 | nib(hex[i + 1])));
    }
    return out;
}

}  // namespace

static bool ecbMatches(Cipher cipher, const char* key, const char* plain, const char* expected) {
    const auto got = encryptBlock(cipher, fromHex(key), fromHex(plain));
    return got && *got == fromHex(expected);
}

std::size_t blockSize(Cipher cipher) {
    return cipher == Cipher::Aes192 ? 16 : 8;
}

Bytes tiger(ByteView data) {
    Bytes digest(kTigerDigestSize, 0);
    // The digest returned here is not a real one, but no cipher runs with it: Handle meets the
    // same failed initialisation and stays invalid.
    if (!ensureInitialised()) return digest;
    // GCRY_MD_TIGER1 is the original Tiger with the customary output order;
    // GCRY_MD_TIGER reverses the bytes of each word and TIGER2 pads with 0x80.
    gcry_md_hash_buffer(GCRY_MD_TIGER1, digest.data(), data.data(), data.size());
    return digest;
}

Bytes utf16le(const QString& text) {
    Bytes out;
    out.reserve(static_cast<std::size_t>(text.size()) * 2);
    // Goes by code unit, so a character stored as a surrogate pair gives four bytes. 'A' gives 41
    // 00.
    for (QChar c : text) {
        out.push_back(static_cast<std::uint8_t>(c.unicode() & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c.unicode() >> 8));
    }
    return out;
}

Bytes keyFromPassPhrase(const QString& passPhrase) {
    Bytes text = utf16le(passPhrase);
    Bytes key = tiger(text);
    // Only the UTF-16 copy is wiped here; wiping the returned key is up to the caller.
    wipe(text);
    return key;
}

std::optional<Bytes> encryptBlock(Cipher cipher, ByteView key, ByteView block) {
    if (!keyFits(cipher, key) || block.size() != blockSize(cipher)) return std::nullopt;
    Handle h(cipher, GCRY_CIPHER_MODE_ECB, key);
    if (!h.valid()) return std::nullopt;
    Bytes out(block.size(), 0);
    if (gcry_cipher_encrypt(h.get(), out.data(), out.size(), block.data(), block.size()) != 0)
        return std::nullopt;
    return out;
}

std::optional<Bytes> encrypt(Cipher cipher, ByteView key, ByteView plain) {
    return run(cipher, key, plain, true);
}

std::optional<Bytes> decrypt(Cipher cipher, ByteView key, ByteView data) {
    return run(cipher, key, data, false);
}

Bytes randomBytes(std::size_t count) {
    if (!ensureInitialised()) return {};
    Bytes out(count);
    // A count of 0 also gives an empty result, so only for larger counts does emptiness mean
    // failure.
    if (count > 0) gcry_randomize(out.data(), count, GCRY_STRONG_RANDOM);
    return out;
}

bool selfTest() {
    if (!ensureInitialised()) return false;
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    return tiger(abc) == fromHex("2AAB1484E8C158F2BFB8C5FF41B57A525129131C957B5F93") &&
           ecbMatches(Cipher::Aes192, "000102030405060708090a0b0c0d0e0f1011121314151617",
                      "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191") &&
           ecbMatches(Cipher::Blowfish, "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677",
                      "FEDCBA9876543210", "05044B62FA52D080");
}

QString measurementPassPrefix() {
    MutexLock lock(passPhraseMutex);
    // The copy is made under the lock, so the caller can keep using it while another thread sets a
    // new prefix.
    return currentMeasurementPrefix;
}

void setMeasurementPassPrefix(const QString& prefix) {
    MutexLock lock(passPhraseMutex);
    currentMeasurementPrefix =
        prefix.isEmpty() ? QString::fromUtf16(kDefaultMeasurementPrefix) : prefix;
}

QString presetPassPhrase() {
    MutexLock lock(passPhraseMutex);
    return currentPresetPhrase;
}

void setPresetPassPhrase(const QString& phrase) {
    MutexLock lock(passPhraseMutex);
    currentPresetPhrase = phrase.isEmpty() ? QString::fromUtf16(kDefaultPresetPassPhrase) : phrase;
}

void loadPassPhrases(const SettingsStore& store) {
    // An empty value makes the setter put the default back, so loading again also drops a phrase
    // set earlier.
    setMeasurementPassPrefix(store.value(QString::fromLatin1(kMeasurementPrefixKey)).toString());
    setPresetPassPhrase(store.value(QString::fromLatin1(kPresetPassPhraseKey)).toString());
}

bool isEncryptedMeasurement(ByteView content) {
    return content.size() >= 4 && readInt32(content) == kEncryptedFileMarker;
}

// Example: a 100-byte file gives 104 bytes of inner text, 104 of ciphertext (six AES blocks and a
// tail of 8) and 108 in the result. Key and inner text are wiped before the cipher's result is
// tested, so the failure path leaves neither behind.
std::optional<Bytes> encryptMeasurement(ByteView plainFile, const QString& password) {
    if (!selfTest()) return std::nullopt;
    Bytes inner;
    inner.reserve(plainFile.size() + 4);
    putInt32(inner, kEncryptedFileMarker);
    inner.insert(inner.end(), plainFile.begin(), plainFile.end());

    Bytes key = keyFromPassPhrase(measurementPassPrefix() + password);
    auto cipherText = encrypt(Cipher::Aes192, key, inner);
    wipe(key);
    wipe(inner);
    if (!cipherText) return std::nullopt;

    Bytes out;
    out.reserve(cipherText->size() + 4);
    putInt32(out, kEncryptedFileMarker);
    out.insert(out.end(), cipherText->begin(), cipherText->end());
    return out;
}

DecryptResult decryptMeasurement(ByteView content, const QString& password) {
    // Content under four bytes cannot show a marker, so it skips this test and counts as damaged
    // below.
    if (content.size() >= 4 && !isEncryptedMeasurement(content))
        return {DecryptStatus::NotEncrypted, {}};
    if (content.size() < 8) return {DecryptStatus::Damaged, {}};

    // Read once, so that both phrases use the same prefix even if another thread changes it
    // meanwhile.
    const QString prefix = measurementPassPrefix();
    std::array<QString, 2> phrases = {prefix + password, trimBlanks(prefix + password)};
    // A password "abc " is tried with the blank and then without it; "abc" makes both phrases
    // equal and needs one try.
    const std::size_t tries = phrases[0] == phrases[1] ? 1 : 2;
    for (std::size_t i = 0; i < tries; ++i) {
        Bytes key = keyFromPassPhrase(phrases[i]);
        auto plain = decrypt(Cipher::Aes192, key, content.subspan(4));
        wipe(key);
        // Both phrases give keys of the same length, so a refusal here does not depend on the
        // password and a second try is pointless.
        if (!plain) return {DecryptStatus::CipherFailed, {}};
        // The content has at least 8 bytes, so plain has the four that readInt32 needs. Exactly 8
        // bytes give an empty file with status Ok.
        if (readInt32(*plain) == kEncryptedFileMarker) {
            plain->erase(plain->begin(), plain->begin() + 4);
            return {DecryptStatus::Ok, std::move(*plain)};
        }
        wipe(*plain);
    }
    return {DecryptStatus::WrongPassword, {}};
}

std::optional<Bytes> encryptPresetFile(ByteView plainText) {
    Bytes key = keyFromPassPhrase(presetPassPhrase());
    auto out = encrypt(Cipher::Blowfish, key, plainText);
    wipe(key);
    return out;
}

std::optional<Bytes> decryptPresetFile(ByteView content) {
    // Without a marker a wrong pass phrase goes unnoticed here: a filled optional only says that
    // the cipher ran, and the caller must judge the text.
    Bytes key = keyFromPassPhrase(presetPassPhrase());
    auto out = decrypt(Cipher::Blowfish, key, content);
    wipe(key);
    return out;
}

}  // namespace sonvera::crypto
