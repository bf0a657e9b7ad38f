#pragma once
// File encryption shared by password-protected measurement files (.svm) and
// supplied preset files (.svl).
//
// Both use the same chaining over libgcrypt:
//   key  = Tiger digest (original Tiger, 24 bytes) of the pass phrase as UTF-16LE
//   IV   = E_key(zero block)
//   whole blocks: CBC, C_i = E(P_i xor C_{i-1}), C_0 = IV
//   a final partial block of k bytes is not padded: it is XOR-ed with the first
//   k bytes of E(last ciphertext block), or E(IV) when there is no whole block.
// The ciphertext is therefore exactly as long as the plaintext.
//
// Measurement files use AES-128-block with a 192-bit key; preset files use
// Blowfish (64-bit blocks) with the same 192-bit key length.
//
// All functions are thread-safe; libgcrypt is initialised once on first use.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <QString>

namespace sonvera {
class SettingsStore;
}

namespace sonvera::crypto {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

enum class Cipher { Aes192, Blowfish };

inline constexpr std::size_t kTigerDigestSize = 24;

// Block size in bytes: 16 for AES, 8 for Blowfish.
std::size_t blockSize(Cipher cipher);

// The original Tiger digest (padding byte 0x01) in its usual byte order:
// Tiger("") = 3293AC63 0C13F024 ... 2DDE73F3.
Bytes tiger(ByteView data);

// The UTF-16LE code units of the text, without terminator.
Bytes utf16le(const QString& text);

// Key for a pass phrase: tiger(utf16le(passPhrase)).
Bytes keyFromPassPhrase(const QString& passPhrase);

// One block in ECB, the primitive under the chaining. Empty optional when the
// key is rejected or the block has the wrong size.
std::optional<Bytes> encryptBlock(Cipher cipher, ByteView key, ByteView block);

// The chaining described above. Empty optional when the key is rejected or the
// cipher is not available. An empty input gives an empty output.
std::optional<Bytes> encrypt(Cipher cipher, ByteView key, ByteView plain);
std::optional<Bytes> decrypt(Cipher cipher, ByteView key, ByteView data);

// `count` bytes from libgcrypt's strong random source (session identifiers,
// approval codes). Empty when libgcrypt cannot be initialised.
Bytes randomBytes(std::size_t count);

// Known-answer checks of Tiger, AES-192 and Blowfish. Run before anything is
// written encrypted: a failure means the file must not be written.
bool selfTest();

// ---------------------------------------------------------------------------
// Pass phrases. They are settings so that a site can choose its own; the
// defaults are what files written by a stock installation use. They are never
// written back, logged or shown.

// Key names in the settings store.
inline constexpr const char* kMeasurementPrefixKey = "Crypto/MeasurementPassPrefix";
inline constexpr const char* kPresetPassPhraseKey = "Crypto/PresetPassPhrase";

// The fixed prefix put before the operator's password of a measurement file
// (ten characters: nine letters and digits, then '*').
QString measurementPassPrefix();
void setMeasurementPassPrefix(const QString& prefix);  // empty restores the default
// The pass phrase of supplied preset files (five characters).
QString presetPassPhrase();
void setPresetPassPhrase(const QString& phrase);  // empty restores the default
// Takes both pass phrases from the store; missing or empty values keep the defaults.
void loadPassPhrases(const SettingsStore& store);

// ---------------------------------------------------------------------------
// Measurement files (.svm).
//
// Encrypted layout: the marker as Int32 LE, then
// encrypt(Aes192, key(prefix + password), marker Int32 LE + plain file).
// The marker is not a valid format version number.
inline constexpr std::int32_t kEncryptedFileMarker = 0x45535653;  // bytes "SVSE"

// True when the content begins with the encryption marker.
bool isEncryptedMeasurement(ByteView content);

// The encrypted file for the plain file content (8 bytes longer). Empty
// optional when the self-test fails or the cipher is unavailable: nothing must
// be written then.
std::optional<Bytes> encryptMeasurement(ByteView plainFile, const QString& password);

enum class DecryptStatus {
    Ok,
    WrongPassword,  // the inner marker did not match
    NotEncrypted,   // the content does not begin with the marker
    Damaged,        // too short to hold both markers
    CipherFailed    // libgcrypt refused the key or the cipher
};
struct DecryptResult {
    DecryptStatus status = DecryptStatus::CipherFailed;
    Bytes plain;  // the plain file content (without markers) when status is Ok
};

// Decrypts an encrypted measurement file. The password is tried as entered and
// then with trailing blanks and control characters removed, so files written
// with either form open again.
DecryptResult decryptMeasurement(ByteView content, const QString& password);

// ---------------------------------------------------------------------------
// Supplied preset files (.svl): the whole INI text encrypted with Blowfish
// under the preset pass phrase.
std::optional<Bytes> encryptPresetFile(ByteView plainText);
std::optional<Bytes> decryptPresetFile(ByteView content);

}  // namespace sonvera::crypto
