/*
 * Turns command-line text into checked values, and values back into time text or JSON. Bad input
 * is reported in two ways: parseArgs leaves a message in its result and the other parsers return
 * nullopt, so the caller must look before using either, while checkOutputFile throws CliError.
 * Nothing here keeps state between calls. checkOutputFile inspects the file system without opening
 * or changing a file, so it has to run before the output is opened.
 */
#include "app/CliCommon.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace sonvera::cli {

// Walks the arguments once and stops at the first error. Options read before the error stay in the
// result, so a caller can still honour an earlier --help. A repeated option keeps its last value.
ParsedArgs parseArgs(int argc, char** argv, const std::vector<std::string>& valued,
                     const std::vector<std::string>& flags) {
    ParsedArgs out;
    const auto has = [](const std::vector<std::string>& v, const std::string& s) {
        return std::find(v.begin(), v.end(), s) != v.end();
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "--" is positional and does not end the options; text with a single dash, such as
        // -5, is positional too.
        if (arg.rfind("--", 0) != 0 || arg == "--") {
            out.positional.push_back(arg);
            continue;
        }
        std::string name = arg.substr(2);
        std::optional<std::string> value;
        // Splits at the first '=': "--out=a=b" gives the value "a=b", and "--out=" gives an empty
        // value, which still counts as one.
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (has(flags, name)) {
            if (value) {
                out.error = "option --" + name + " takes no value";
                return out;
            }
            out.options[name] = "1";
        } else if (has(valued, name)) {
            if (!value) {
                if (i + 1 >= argc) {
                    out.error = "option --" + name + " needs a value";
                    return out;
                }
                // The next argument is taken whatever it looks like, so "--correction-a -3" works
                // without '='.
                value = argv[++i];
            }
            out.options[name] = *value;
        } else {
            out.error = "unknown option --" + name;
            return out;
        }
    }
    return out;
}

std::optional<double> parseNumber(const std::string& s) {
    double v = 0;
    const auto* end = s.data() + s.size();
    const auto [p, ec] = std::from_chars(s.data(), end, v);
    // The whole text must be consumed: "1.5dB" stops before the end and fails, as does empty text.
    // from_chars accepts "inf" and "nan", hence the finite test.
    if (ec != std::errc() || p != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int64_t> parseInteger(const std::string& s) {
    int64_t v = 0;
    const auto* end = s.data() + s.size();
    const auto [p, ec] = std::from_chars(s.data(), end, v);
    // A value beyond int64_t sets ec and is refused, not clamped.
    if (ec != std::errc() || p != end) return std::nullopt;
    return v;
}

std::optional<CivilTime> parseCivil(const std::string& s) {
    CivilTime t;
    char sep = 0;
    char tail = 0;
    // Exactly seven conversions are wanted. The eighth, tail, matches only when something follows
    // the seconds, so "2026-12-12 10:00:00x" yields 8 and is refused like a text that is too
    // short.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%c", &t.year, &t.month, &t.day, &sep,
                    &t.hour, &t.minute, &t.second, &tail) != 7 ||
        (sep != ' ' && sep != 'T') || !isValidCivilTime(t))
        return std::nullopt;
    return t;
}

static std::string formatTime(TDateTime t, char sep) {
    const CivilTime c = DecodeDateTime(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d%c%02d:%02d:%02d", c.year, c.month, c.day, sep,
                  c.hour, c.minute, c.second);
    return buf;
}

std::string isoTime(TDateTime t) {
    return formatTime(t, 'T');
}
std::string textTime(TDateTime t) {
    return formatTime(t, ' ');
}

bool readOnlyFile(const std::string& path) {
    struct stat st {};
    // Tests the owner's mode bit, not whether this user could write. A missing file gives false.
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

void checkOutputFile(const std::string& out, const std::vector<std::string>& inputs, bool replace,
                     const std::string& option) {
    struct stat st {};
    if (::stat(out.c_str(), &st) != 0) return;  // a new file
    for (const std::string& in : inputs) {
        struct stat is {};
        // Device and inode together identify the file, so links and other spellings of an input's
        // path are caught. This comes before the test of `replace`, which therefore cannot
        // override it.
        if (::stat(in.c_str(), &is) == 0 && is.st_dev == st.st_dev && is.st_ino == st.st_ino)
            throw CliError{option + ": " + out + " is the input " + in + "; choose another name"};
    }
    if (!S_ISREG(st.st_mode))
        throw CliError{option + ": " + out +
                       " exists and is not a regular file; choose another name"};
    if ((st.st_mode & S_IWUSR) == 0)
        throw CliError{option + ": " + out +
                       " is read-only (a finished measurement); the command line never replaces "
                       "it: choose another name"};
    if (!replace)
        throw CliError{option + ": " + out +
                       " exists; give --replace to replace it, or choose another name"};
}

std::string jsonString(std::string_view s) {
    std::string out = "\"";
    for (const char ch : s) {
        // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20. As
        // unsigned they pass through unchanged, which keeps UTF-8 text intact.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

std::string jsonNumber(double v) {
    if (!std::isfinite(v)) return "null";
    char buf[32];
    const auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, p) : "null";
}

}  // namespace sonvera::cli
