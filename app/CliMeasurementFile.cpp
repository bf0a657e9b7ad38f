/*
 * Loads a measurement without a dialogue and turns each kind of failure into a message and an exit
 * code. The password file is read first, then the measurement's path is checked, then TDaten loads
 * it with a FilePasswordProvider standing in for the user. The provider records what it was asked,
 * and after a failed load those two flags select the message. A plain file that failed is read
 * again just to find the reason.
 */
#include "app/CliMeasurementFile.h"

#include <cstdio>
#include <string>
#include <variant>

#include "data/Daten.h"
#include "data/MeasurementFile.h"
#include "data/PasswordProvider.h"
#include "data/RegularFile.h"

namespace sonvera::cli {
namespace {

// Answers the password prompt from a file; a wrong password ends the load.
class FilePasswordProvider : public PasswordProvider {
  public:
    // Without a password file pw is empty; the load can then still ask, and the caller learns that
    // the file is encrypted.
    explicit FilePasswordProvider(std::optional<QString> pw) : pw_(std::move(pw)) {}
    std::optional<QString> askPassword(const QString&) override {
        asked_ = true;
        return pw_;
    }
    // Called after a rejected password. The same answer would be rejected again, so this declines
    // the retry and remembers why.
    bool confirmRetry(const QString&, int) override {
        wrong_ = true;
        return false;
    }
    void waitBeforeRetry(int) override {}
    bool asked() const { return asked_; }
    bool wrong() const { return wrong_; }

  private:
    std::optional<QString> pw_;
    bool asked_ = false;
    bool wrong_ = false;
};

// A password is typed by hand; a password file longer than this is not one.
constexpr int64_t kMaxPasswordFileBytes = 4096;

// The password, or the reason the file cannot give one.
std::variant<QString, std::string> readPasswordFile(const QString& path) {
    // The limit is passed to the reader, so an oversized file comes back as TooLarge, which gets
    // its own message naming the limit.
    FileContent f = ReadRegularFile(path, kMaxPasswordFileBytes);
    if (f.problem == FileProblem::TooLarge)
        return std::string("is longer than ") + std::to_string(kMaxPasswordFileBytes) + " bytes";
    if (f.problem != FileProblem::None) return std::string(FileProblemText(f.problem));
    // Removes one line break, LF before CR so that "abc\r\n" becomes "abc". Of two final line
    // breaks the first stays in the password, and spaces are kept.
    if (f.bytes.endsWith('\n')) f.bytes.chop(1);
    if (f.bytes.endsWith('\r')) f.bytes.chop(1);
    return QString::fromUtf8(f.bytes);
}

// Why a plain file did not load, read once more for the reason.
QByteArray unreadableReason(const QString& file) {
    // Used when the load failed without asking for a password. Problems of reading are reported
    // before problems of content.
    const FileContent f = ReadMeasurementFile(file, true);
    if (f.problem != FileProblem::None) return FileProblemText(f.problem);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(f.bytes.constData()),
                                         static_cast<size_t>(f.bytes.size()));
    MeasurementContent c;
    QString why;
    // Parsing can succeed here although the load failed; `why` then has nothing to tell, so a
    // general word is returned.
    if (ParseAnyMeasurement(bytes, true, c, &why)) return "damaged";
    return why.toLocal8Bit();
}

}  // namespace

int LoadMeasurementFile(const char* command, const QString& file,
                        const std::optional<QString>& passwordFile, TDaten& d) {
    std::optional<QString> password;
    if (passwordFile) {
        auto read = readPasswordFile(*passwordFile);
        // The variant holds text only on failure; get_if gives null when it holds the password.
        if (const auto* why = std::get_if<std::string>(&read)) {
            std::fprintf(stderr, "sonvera-cli %s: the password file '%s' %s\n", command,
                         passwordFile->toLocal8Bit().constData(), why->c_str());
            return 2;
        }
        password = std::get<QString>(std::move(read));
    }
    // Kept in a variable because the messages below use its constData(), which must not outlive
    // the array.
    const QByteArray name = file.toLocal8Bit();
    if (const FileProblem p = CheckRegularFile(file); p != FileProblem::None) {
        std::fprintf(stderr, "sonvera-cli %s: '%s' %s\n", command, name.constData(),
                     FileProblemText(p));
        return 1;
    }
    FilePasswordProvider prompts(password);
    if (d.LoadFromFile(file, TDaten::LoadMode::Complete, &prompts) == TDaten::LoadResult::Ok)
        return 0;
    // The order matters: a wrong password also sets asked(), so testing asked() first would tell
    // the user to give a password that was already given.
    if (prompts.wrong())
        std::fprintf(stderr, "sonvera-cli %s: wrong password for '%s'\n", command,
                     name.constData());
    else if (prompts.asked())
        std::fprintf(stderr,
                     "sonvera-cli %s: '%s' is encrypted; give its password with "
                     "--password-file\n",
                     command, name.constData());
    else
        std::fprintf(stderr, "sonvera-cli %s: '%s' is not a readable measurement file: %s\n",
                     command, name.constData(), unreadableReason(file).constData());
    return 1;
}

}  // namespace sonvera::cli
