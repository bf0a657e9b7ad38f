#pragma once
// The correction location store: the candidate immission locations that the
// correction procedure measured, in measuring order, with the audio set-up
// they were measured under, so that a later run can reuse them while nothing
// relevant has changed. It picks the reference location of each weighting
// (the loudest, or the one with the largest correction) and keeps everything
// in the file "locInfo.lld" of the data folder. Used from the GUI thread only.
//
// File (little-endian, no padding):
//   Int32   number of locations - 1
//   Double  save time (TDateTime)
//   Int32   mUseTg (1 or 0)
//   Int32   mDauer, mOutVol, mAOutVol, mInVol, myMode
//   Double  myCalM, myCalR
//   per location: Double kFA, kFC, kFZ, kTime, splA, splC, splZ;
//                 Int32 text bytes (2 x characters), then the text in UTF-16LE.
// A store without locations has no file.

#include <QString>
#include <cstdint>
#include <vector>

#include "engine/TDateTime.h"
#include "presets/SafeSave.h"

namespace sonvera {

// One measured location.
struct TLocInfo {
    QString locText;  // description of the location
    // Reference values A, C, Z: with two microphones the corrections in dB,
    // with one microphone the linear RMS levels at the location (as splA...).
    double kFA = 0, kFC = 0, kFZ = 0;
    TDateTime kTime = 0;  // time of the measurement
    // Linear RMS (full scale 1.0) of the A-, C- and unweighted signal of the
    // measurement input during the measurement.
    double splA = 0, splC = 0, splZ = 0;
};

// The store's measuring method (myMode).
struct KorrLocMode {
    static constexpr int32_t OneMic = 1;
    static constexpr int32_t TwoMics = 2;
};

// What LoadValues found.
enum class KorrLocLoad {
    Loaded,   // the file was read whole
    Missing,  // no file: the store is unchanged
    Damaged,  // the file could not be read or is not a store we wrote: the store is cleared
};

class TKorrLocation {
  public:
    static constexpr const char* kFileName = "locInfo.lld";
    // A location's text in the file is at most this many bytes (1250
    // characters); longer texts are cut when they are stored.
    static constexpr int32_t kMaxTextBytes = 2500;
    // A stored input volume that the audio session never reports.
    static constexpr int32_t kInvalidInVol = 65551;
    // Returned by GetARef... when there is no location.
    static constexpr double kNoRef = -1000.0;
    // The largest file LoadValues reads (far above any real store).
    static constexpr int64_t kMaxFileBytes = 16 * 1024 * 1024;

    // An empty store whose file is userDirName + "/locInfo.lld".
    explicit TKorrLocation(const QString& userDirName);
    TKorrLocation(const TKorrLocation&) = delete;
    TKorrLocation& operator=(const TKorrLocation&) = delete;

    const QString& savePath() const { return savePath_; }

    // Reads the file when it exists. Any read error, a damaged or foreign
    // file included, clears the store (Clear) and gives Damaged.
    KorrLocLoad LoadValues();

    // Appends a location and saves the store. The text is trimmed and cut to
    // kMaxTextBytes. `index` is the new location's; `saved` says whether the
    // file was written (on failure the location lives on in memory and the
    // previous file stays as it was).
    struct AddResult {
        int index = -1;
        SaveResult saved;
    };
    [[nodiscard]] AddResult Add(double refA, double refC, double refF, TDateTime wann, double spA,
                                double spC, double spZ, const QString& info);
    // Stores the measuring set-up (rCal is kept only for two microphones, else
    // 0) and saves the store; with no location the file is deleted instead.
    [[nodiscard]] SaveResult SetKorrConfig(int32_t dauer, bool useTg, int32_t seV, int32_t aOutVol,
                                           int32_t aInVol, double mCal, double rCal, int32_t mode);
    // Empties the store and resets the set-up to its defaults (myMode, myCalM
    // and myCalR stay). Not saved until the next Add or SetKorrConfig.
    void Clear();
    // Removes a location (later ones move up) and returns the new count; an
    // invalid index changes nothing. Not saved.
    int RemoveEntry(int entryId);

    int GetLocCount() const { return static_cast<int>(aLocs_.size()); }
    // At least one location, measured with two microphones.
    bool IsDualKorr() const { return !aLocs_.empty() && myMode_ == KorrLocMode::TwoMics; }

    // The reference location of A, C and Z: with two microphones the one
    // with the largest correction, else the one with the largest level; the
    // first of equal values wins; -1 when the store is empty.
    int GetIdKFA() const;
    int GetIdKFC() const;
    int GetIdKFZ() const;
    // The reference location's correction (two microphones) or level (one
    // microphone); kNoRef when there is none.
    double GetARef() const;
    double GetCRef() const;
    double GetZRef() const;
    // How many different locations are references of A, C and Z (1 to 3).
    int GetNumDifLoc() const;

    // The location's text, with its date and time + " " in front when
    // addDate; "---" for an invalid index.
    QString GetLocText(int id, bool addDate) const;
    // kTime; -1 for an invalid index.
    TDateTime GetDateTime(int id) const;
    // "Spl A: 94.0 dB, Spl C: 97.2 dB, Spl Z: 98.0 dB" (the levels at the
    // location, with the store's calibration value); a two-microphone store
    // adds CR LF + "KF A: 2.000 dB, KF C: ..." (its corrections). "---" for
    // an invalid index.
    QString GetValueInfoString(int entryId) const;
    // Whether the store was measured under this calibration: at least one
    // location, calM >= 0 and equal to myCalM, and for two microphones calR
    // equal to myCalR (exact equality: the values are copied, not computed).
    bool DoesCalFit(double calM, double calR) const;

    int32_t GetDauer() const { return mDauer_; }
    bool GetUseTg() const { return mUseTg_; }
    int32_t GetSeV() const { return mOutVol_; }
    int32_t GetOutVol() const { return mAOutVol_; }
    int32_t GetInVol() const { return mInVol_; }
    int32_t GetMode() const { return myMode_; }
    double GetCalM() const { return myCalM_; }
    double GetCalR() const { return myCalR_; }
    TDateTime GetLastSave() const { return lastSave_; }
    const TLocInfo* GetLoc(int id) const { return valid(id) ? &aLocs_[id] : nullptr; }
    // The stored input volume can no longer match any the session reports.
    void InVolInvalid() { mInVol_ = kInvalidInVol; }

    // The decimal separator of the value texts ('.' until set).
    void setDecimalSeparator(QChar c) { decimal_ = c; }

  private:
    bool valid(int id) const { return id >= 0 && static_cast<size_t>(id) < aLocs_.size(); }
    int referenceOf(double TLocInfo::*correction, double TLocInfo::*level) const;
    double refValue(int id, double TLocInfo::*correction, double TLocInfo::*level) const;
    void resetDefaults();
    SaveResult save();

    QString savePath_;
    std::vector<TLocInfo> aLocs_;  // in measuring order
    TDateTime lastSave_ = 0;       // the save time in the file
    bool mUseTg_ = true;           // the program's noise generator was used
    int32_t mDauer_ = 15;          // averaging duration, s
    int32_t mOutVol_ = -60;        // test-signal level, dB
    int32_t mAOutVol_ = -1;        // session output volume, -1 unknown
    int32_t mInVol_ = -1;          // session input volume, -1 unknown, kInvalidInVol invalid
    double myCalM_ = 0;            // calibration value of the measurement microphone, dB
    double myCalR_ = 0;            // of the reference microphone (two microphones), dB
    int32_t myMode_ = KorrLocMode::OneMic;
    QChar decimal_ = QLatin1Char('.');
};

// The file's bytes, and back. DecodeKorrLocation gives false (and leaves
// `out` untouched) for anything but a whole store.
struct KorrLocFile {
    TDateTime saveTime = 0;
    bool useTg = true;
    int32_t dauer = 15, outVol = -60, aOutVol = -1, inVol = -1, mode = KorrLocMode::OneMic;
    double calM = 0, calR = 0;
    std::vector<TLocInfo> locs;
};
QByteArray EncodeKorrLocation(const KorrLocFile& f);
bool DecodeKorrLocation(const QByteArray& bytes, KorrLocFile& out);

}  // namespace sonvera
