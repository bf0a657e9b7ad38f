/*
 * Finds the desktop program's folders, judges the calibration stored there and words its age. The
 * paths start from the folder of the running executable, and ReadCalibrationInForce asks for them
 * without creating any. It fills in the stored values before judging them, so a caller can show an
 * expired or implausible calibration too and must look at the state before using the value.
 */
#include "app/DesktopFiles.h"

#include <QFileInfo>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "app/CliCommon.h"
#include "data/Daten.h"

namespace sonvera::cli {

namespace {
// Calibration values the program accepts (dB); outside it measures with 120 dB.
constexpr double kCalibrationMin = 40.0, kCalibrationMax = 200.0;

// Adds the plural for every count but 1: "0 minutes", "1 minute", "2 minutes".
std::string counted(long long n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}
}  // namespace

QString ProgramFolder() {
    std::error_code ec;
    // The link names the running executable whatever the current directory is. With the error code
    // a failure does not throw but leaves the path, and so the folder, empty.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return QString::fromStdString(exe.parent_path().string());
}

AppPaths DesktopPaths(bool create) {
    return create ? StandardAppPaths(ProgramFolder()) : StandardAppPathsUncreated(ProgramFolder());
}

CalibrationInForce ReadCalibrationInForce() {
    CalibrationInForce c;
    c.file = DesktopPaths(false).defaultDatenDatei;
    // A missing record is no error: the state keeps its initial None.
    if (!QFileInfo::exists(c.file)) return c;
    TDaten record;
    if (record.LoadFromFile(c.file, TDaten::LoadMode::Header) != TDaten::LoadResult::Ok) {
        c.state = CalibrationInForce::State::Unreadable;
        return c;
    }
    // The tests below run in order and the first that applies wins, so an old value of 30 dB is
    // Implausible, not Expired. NaN needs the finite test, as it compares false with both bounds.
    c.value = record.GetCalVal();
    c.time = record.GetCalTime();
    c.text = record.GetCalText();
    // The program's rules: a calibration without a time is none; a value
    // outside the plausible range is replaced; older than 360 days it is not
    // valid for a measurement.
    if (!(c.time > 0))
        c.state = CalibrationInForce::State::None;
    else if (!std::isfinite(c.value) || c.value < kCalibrationMin || c.value > kCalibrationMax)
        c.state = CalibrationInForce::State::Implausible;
    else if (!record.IsValidCal())
        c.state = CalibrationInForce::State::Expired;
    else
        c.state = CalibrationInForce::State::Valid;
    return c;
}

std::string AgeText(TDateTime then, TDateTime now) {
    // TDateTime counts days, so 1.0 / 24 is one hour. Minutes and hours are cut, days are rounded:
    // 0.02 days is "28 minutes", 1.6 days is "2 days".
    const double days = now - then;
    std::string ago;
    if (days < 0)
        ago = "in the future";
    else if (days < 1.0 / 24)
        ago = counted(std::llround(std::floor(days * 24 * 60)), "minute") + " ago";
    else if (days < 1)
        ago = counted(std::llround(std::floor(days * 24)), "hour") + " ago";
    else
        ago = counted(std::llround(days), "day") + " ago";
    // The first 16 characters end after the minutes and drop the seconds.
    return ago + " (" + textTime(then).substr(0, 16) + ")";
}

}  // namespace sonvera::cli
