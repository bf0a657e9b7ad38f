/*
 * Gathers presets from the built-in set, preset files and the desktop program's store, and turns
 * them into a listing or into option texts. AvailablePresets fixes the order and ResolvePreset
 * takes the first match, so the order also decides between equal names. loadPresetFile throws
 * CliError for a bad file: the user sees it when the file was named directly, while the folder
 * scan drops that file. The entries of messungen are used by position: rating level, short-period
 * level, peak.
 */
#include "app/CliPresets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

#include "app/CliCommands.h"
#include "app/CliCommon.h"
#include "app/DesktopFiles.h"
#include "presets/Crypto.h"
#include "presets/TextTable.h"
#include "shell/ProgramSettings.h"

namespace sonvera::cli {

namespace {

// The group of the desktop program's store that holds its presets.
const QString kPresetGroup = QStringLiteral("Presets");

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF, which bytes of non-ASCII text can be.
std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Any code other than those of A and C comes out as "Z", so the result is never null.
const char* filterLetter(int32_t filter) {
    return filter == static_cast<int32_t>(kFilterA)   ? "A"
           : filter == static_cast<int32_t>(kFilterC) ? "C"
                                                      : "Z";
}

// Pairs a peak time constant, counted in samples, with the name that --peak-window takes. The
// names must stay equal to those the engine options accept, since PresetOptionValues passes them
// on as text.
struct WindowName {
    int32_t samples;
    const char* name;
};
constexpr WindowName kWindows[] = {{kPeakWindowPeak, "peak"},
                                   {kPeakWindowImpulse, "impulse"},
                                   {kPeakWindowFast, "fast"},
                                   {kPeakWindowSlow, "slow"}};
// Needs an exact match and returns null otherwise. Callers must handle that: PresetOptionValues
// refuses the preset, the listings show the bare sample count.
const char* windowName(int32_t samples) {
    for (const auto& w : kWindows)
        if (w.samples == samples) return w.name;
    return nullptr;
}

// Monitored is tested first, so a status that is both monitored and reported shows as "monitored".
const char* statusName(int32_t status) {
    return IsMonitored(status) ? "monitored" : IsReported(status) ? "informative" : "not used";
}

// Rounds halves away from zero, 94.5 to "95", because the level options accept whole numbers only.
std::string wholeDb(double db) {
    return std::to_string(std::lround(db));
}

// Reads a preset file as the desktop program does, which takes the defaults
// for whatever a file does not hold. Here a file that holds no preset at all
// (damaged, another kind of file, or a supplied file that does not decrypt
// to one) is refused: a measurement must not quietly run with the defaults.
TSVPreset loadPresetFile(const QString& path) {
    // The suffix decides how the content is read, so it is checked before the file is opened;
    // lower-casing lets ".SVL" pass too.
    const QFileInfo info(path);
    const QString ext = info.suffix().toLower();
    if (ext != QLatin1String("sup") && ext != QLatin1String("svl"))
        throw CliError{path.toStdString() + ": a preset file ends in .sup or .svl"};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw CliError{"cannot read " + path.toStdString() + ": " + f.errorString().toStdString()};
    QByteArray text = f.readAll();
    if (ext == QLatin1String("svl")) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(text.constData());
        const auto plain = crypto::decryptPresetFile({data, static_cast<std::size_t>(text.size())});
        // A failed decryption leaves the text empty, so it ends in the same "holds no preset"
        // error below as a file without the expected sections.
        text = plain ? QByteArray(reinterpret_cast<const char*>(plain->data()),
                                  static_cast<qsizetype>(plain->size()))
                     : QByteArray();
    }
    // Section names are read without case; a UTF-16 text (its byte-order
    // mark) is left to the reader.
    const QByteArray sections = text.toLower();
    const bool utf16 = text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF");
    // The names are matched without their closing bracket, so a section such as "[messung1]"
    // counts. One of the two kinds is enough.
    if (!utf16 && !sections.contains("[messung") && !sections.contains("[info"))
        throw CliError{"the preset file " + path.toStdString() + " holds no preset" +
                       (ext == QLatin1String("svl") ? " (or does not decrypt)" : "")};
    TSVPresetHandler handler{QString(), QString()};
    handler.LoadUserPreset(path);
    // The text read above served for the check alone; the handler has read the file again from its
    // path and keeps the result under the user preset's id.
    return handler.GetPreset(TSVPresetHandler::kUserId);
}

void addFolder(std::vector<NamedPreset>& out, const QString& folder, const char* ext) {
    // An empty path would make QDir use the current directory and list unrelated files.
    if (folder.isEmpty()) return;
    const QDir dir(folder);
    const QString filter = QStringLiteral("*.") + QLatin1String(ext);
    for (const QString& name : dir.entryList({filter}, QDir::Files, QDir::Name)) {
        const QString path = dir.filePath(name);
        try {
            // completeBaseName drops the last suffix only, so "hall.v2.sup" is listed as
            // "hall.v2". The full path becomes the source.
            out.push_back({QFileInfo(name).completeBaseName().toStdString(), path.toStdString(),
                           loadPresetFile(path)});
        } catch (const CliError&) {
            // An unreadable file is left out of the list; --preset FILE says why.
        }
    }
}

}  // namespace

// Reads the folders and the store anew at each call. The built-in preset comes first, so a file
// named "din.svl" is listed but the name "din" still selects the built-in one.
std::vector<NamedPreset> AvailablePresets() {
    std::vector<NamedPreset> out;
    out.push_back({"din", "built-in", DinPreset()});
    // Asks for the paths without creating missing folders, so listing presets leaves the disk as
    // it was.
    const AppPaths paths = DesktopPaths(false);
    addFolder(out, paths.progPresetDir, "svl");
    addFolder(out, paths.userPresetDir, "sup");
    // The desktop program's own presets, when it has stored any.
    ProgramSettings settings(ProgramSettings::NativeStore(), SettingsContext{});
    // Without this group "user" and "current" are left out, rather than offered with a handler's
    // defaults.
    if (settings.hasGroup(kPresetGroup)) {
        TSVPresetHandler handler{QString(), QString()};
        handler.GetPresetIntern(settings, kPresetGroup);
        out.push_back({"user", "desktop", handler.GetPreset(TSVPresetHandler::kUserId)});
        out.push_back({"current", "desktop", handler.GetPreset(TSVPresetHandler::kCurrentId)});
    }
    return out;
}

// An existing file wins over a preset of the same name. Otherwise the names are searched, and if
// nothing matches, the error lists the available ones.
NamedPreset ResolvePreset(const std::string& nameOrFile) {
    const QString asFile = QString::fromStdString(nameOrFile);
    if (QFileInfo(asFile).isFile()) {
        const QString path = QFileInfo(asFile).absoluteFilePath();
        return {QFileInfo(path).completeBaseName().toStdString(), path.toStdString(),
                loadPresetFile(path)};
    }
    const std::string wanted = lower(nameOrFile);
    const std::vector<NamedPreset> all = AvailablePresets();
    for (const NamedPreset& p : all) {
        // All four texts of one preset are tried before the next preset, so an earlier preset's
        // description beats a later preset's name.
        for (const std::string& n : {p.name, p.preset.vor.toStdString(),
                                     p.preset.InfoE.toStdString(), p.preset.InfoD.toStdString()})
            if (lower(n) == wanted) return p;
    }
    std::string names;
    for (const NamedPreset& p : all)
        names += (names.empty() ? "" : ", ") + p.name;
    throw CliError{"--preset: no preset or preset file '" + nameOrFile + "' (presets: " + names +
                   ")"};
}

// The keys are option names without dashes and the values are texts as a user would type them, so
// the engine options parse and check both alike.
std::map<std::string, std::string> PresetOptionValues(const TSVPreset& preset) {
    const auto& [leq, leqK, peak] = preset.messungen;
    // The record keeps one limit for both equivalent levels: the rating
    // level's, or the short-period level's when only that one is reported.
    const TPresetMessung& rated = IsReported(leq.Status) || !IsReported(leqK.Status) ? leq : leqK;
    // `rated` is the rating level in three of four cases: when it is reported, with or without the
    // short-period level, and when neither is. Only a short-period level reported alone takes its
    // place.
    const char* window = windowName(peak.Dauer);
    if (!window)
        throw CliError{"--preset: the peak time constant of " + std::to_string(peak.Dauer) +
                       " samples is none the instrument measures with"};
    std::map<std::string, std::string> values = {
        {"leq-filter", filterLetter(leq.Filter)},
        {"peak-filter", filterLetter(peak.Filter)},
        {"peak-window", window},
        {"rating-period", std::to_string(leq.Dauer)},
        {"short-period", std::to_string(leqK.Dauer)},
        {"warn-leq", wholeDb(rated.Gelb)},
        {"limit-leq", wholeDb(rated.Rot)},
        {"warn-peak", wholeDb(peak.Gelb)},
        {"limit-peak", wholeDb(peak.Rot)},
    };
    // A short-period level of its own weighting or thresholds keeps them; otherwise it
    // follows the rating level's options.
    if (leqK.Filter != leq.Filter) values["short-filter"] = filterLetter(leqK.Filter);
    // Compares rounded values, since those are what the options carry: 94.6 and 95.2 both become
    // "95" and count as equal. If either differs, both are written, so the pair stays together.
    if (wholeDb(leqK.Gelb) != wholeDb(rated.Gelb) || wholeDb(leqK.Rot) != wholeDb(rated.Rot)) {
        values["warn-short"] = wholeDb(leqK.Gelb);
        values["limit-short"] = wholeDb(leqK.Rot);
    }
    return values;
}

void printPresetsHelp(std::FILE* out) {
    std::fprintf(out,
                 "Usage: sonvera-cli presets [--json]\n\n"
                 "Lists the presets that 'analyze' and 'measure' take with --preset NAME: the "
                 "built-in DIN 15905-5 preset (din), the preset files of the desktop program's "
                 "folders (by file name), and the desktop program's user-defined (user) and "
                 "current (current) presets. --preset also takes a .sup or .svl file.\n");
}

int runPresets(int argc, char** argv) {
    const ParsedArgs args = parseArgs(argc, argv, {}, {"json", "help"});
    // Help is tested before errors. "--help --x" prints the help because --help was stored before
    // parsing stopped, whereas "--x --help" reports the error.
    if (args.options.count("help")) {
        printPresetsHelp(stdout);
        return 0;
    }
    if (!args.error.empty() || !args.positional.empty()) {
        std::fprintf(stderr, "sonvera-cli presets: %s\n",
                     args.error.empty() ? "no arguments expected" : args.error.c_str());
        return 2;
    }
    // Set before the presets are read and their labels are requested, so that the language is
    // settled by then.
    SetCurrentLanguage(kLangEnglish);
    const std::vector<NamedPreset> all = AvailablePresets();
    // Indexed by q in step with messungen; the order must stay the same in both.
    static const char* const kQuantities[] = {"rating", "short", "peak"};
    if (args.options.count("json")) {
        std::string s = "{\"presets\":[";
        for (size_t i = 0; i < all.size(); ++i) {
            const NamedPreset& p = all[i];
            s += std::string(i ? "," : "") + "{\"name\":" + jsonString(p.name) +
                 ",\"source\":" + jsonString(p.source) +
                 ",\"regulation\":" + jsonString(p.preset.vor.toStdString()) +
                 ",\"description\":" + jsonString(p.preset.InfoE.toStdString()) +
                 ",\"decimals\":" + std::to_string(p.preset.naKoS) + ",\"quantities\":[";
            for (int q = 0; q < 3; ++q) {
                const TPresetMessung& m = p.preset.messungen[q];
                s += std::string(q ? "," : "") + "{\"quantity\":\"" + kQuantities[q] +
                     "\",\"label\":" +
                     jsonString(TSVPresetHandler::GetInfo(p.preset, q).toStdString()) +
                     ",\"filter\":\"" + filterLetter(m.Filter) + "\",";
                // The peak's Dauer counts samples while the other two are in seconds, so the keys
                // differ. A time constant without a name gives a null window, and the sample count
                // still tells its length.
                if (q == 2) {
                    const char* w = windowName(m.Dauer);
                    s += "\"window\":" + (w ? jsonString(w) : std::string("null")) +
                         ",\"samples\":" + std::to_string(m.Dauer);
                } else {
                    s += "\"period\":" + std::to_string(m.Dauer);
                }
                // Thresholds are printed unrounded here; as options they are rounded, so a listed
                // 94.5 is measured with as 95.
                s += ",\"warning\":" + jsonNumber(m.Gelb) + ",\"limit\":" + jsonNumber(m.Rot) +
                     ",\"status\":\"" + statusName(m.Status) + "\"}";
            }
            s += "]}";
        }
        s += "]}\n";
        std::fputs(s.c_str(), stdout);
        return 0;
    }
    for (const NamedPreset& p : all) {
        std::printf("%s  (%s)  %s; regulation: %s\n", p.name.c_str(), p.source.c_str(),
                    p.preset.InfoE.toStdString().c_str(), p.preset.vor.toStdString().c_str());
        for (int q = 0; q < 3; ++q) {
            const TPresetMessung& m = p.preset.messungen[q];
            const std::string label = TSVPresetHandler::GetInfo(p.preset, q).toStdString();
            std::string timing;
            if (q == 2) {
                const char* w = windowName(m.Dauer);
                timing = w ? w : std::to_string(m.Dauer) + " samples";
            } else {
                // The whole-measurement marker is not a duration and is spelled out; the JSON form
                // passes the raw number.
                timing = m.Dauer == kRatingWholeMeasurement ? "whole measurement"
                                                            : std::to_string(m.Dauer) + " s";
            }
            std::printf("  %-6s %-28s %s  %-18s warning %s dB  limit %s dB  %s\n", kQuantities[q],
                        label.c_str(), filterLetter(m.Filter), timing.c_str(),
                        jsonNumber(m.Gelb).c_str(), jsonNumber(m.Rot).c_str(),
                        statusName(m.Status));
        }
    }
    return 0;
}

}  // namespace sonvera::cli
