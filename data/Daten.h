#pragma once
// The measurement record: one measurement in memory. A fixed header of
// settings, results and administrative texts, the stored values (one per
// storage interval), the rating blocks (one per rating period) and the event
// messages. The running measurement, the copy on screen, a measurement
// loaded for the report and the sources of copied calibrations are all
// TDaten objects.
//
// Getters never fail: an index or id out of range gives a documented
// substitute. Every accessor takes the record's reader/writer lock, so the
// user-interface thread, the periodic backup and the web server may share a
// record. A caller that changes several header fields that belong together
// does so in one UpdateHeader call, so that no reader sees half of the change.

#include <QString>
#include <cstdint>
#include <vector>

#include "engine/Records.h"
#include "engine/TDateTime.h"
#include "engine/ThreadSafety.h"
#include "presets/SafeSave.h"

namespace sonvera {

class PasswordProvider;

// The fixed binary header of a measurement (344 bytes on disk).
struct TSaveData {
    int32_t Version = 0;
    int64_t DataSize = 0;
    TDateTime start = 0.0;
    int32_t GEWICHTUNG = 0;  // bits 0-3 peak filter, 4-7 rating Leq, 8-11 short Leq
    int32_t LIMITLEQ = 0;
    int32_t LIMITPEAK = 0;
    TDateTime STOP = 0.0;
    TDateTime KALTIME = 0.0;
    double kalVal = 0.0;
    double offValNach = 0.0;
    double offValVor = 0.0;
    int32_t KALART = 0;
    TDateTime korrTimeA = 0.0;
    TDateTime korrTimeC = 0.0;
    TDateTime korrTimeZ = 0.0;
    TDateTime offTimeVor = 0.0;
    TDateTime offTimeNach = 0.0;
    TDateTime korrEMess = 0.0;
    double korrA = 0.0;
    double korrC = 0.0;
    double KORRF = 0.0;
    int32_t KORRTYP = 0;
    double MAXVAL = 0.0;
    int32_t WARNPEAK = 0;
    int32_t WARNLEQ = 0;
    int32_t INTERVAL = 0;  // storage interval, s
    int32_t MODUSID = 0;
    int32_t PRECISION = 0;
    double LEQMaxVal = 0.0;
    TDateTime LEQMaxTime = 0.0;
    double PEAKMaxVal = 0.0;
    TDateTime PEAKMaxTime = 0.0;
    double LEQKMaxVal = 0.0;
    TDateTime LEQKMaxTime = 0.0;
    int32_t GRANGE = 0;  // bits 0-7 graph range (dB); bits 8, 9, 10 show Leq, short Leq, peak
    int32_t GTOP = 0;
    int32_t DAUERLEQ = 0;  // s; > 0 fixed periods, < 0 moving window, -2 whole measurement
    int32_t DAUERLEQKURZ = 0;
    int32_t PEAKWERTE = 0;  // peak time constant, samples at 48 kHz
    int32_t NumBlock = 0;
    int32_t NumWerte = 0;
    int32_t COPYSTATE = 0;
    int64_t SVVERSION = 0;
    TDateTime CalTimeVMic = 0.0;
    double CalValVMic = 0.0;
    double LEQ120 = 0.0;
    int32_t NachKomma = 0;
    int32_t MessDauerFree = 0;
    double LEQFull = 0.0;
    double RD2 = 0.0;
    int32_t ForceProtId = 0;
    int32_t NumSMS = 0;
    int32_t KalGain = 0;
    int32_t statusInfo = 0;
    int32_t minSPLKorr = 0;
    uint32_t options = 0;
    uint32_t i1 = 0;
    friend bool operator==(const TSaveData&, const TSaveData&) = default;
};

// The short-period level's own warning level and limit (whole dB), for rules
// that limit it apart from the rating level (e.g. a C-weighted level beside
// an A-weighted one). They live in the header's reserved word i1: bit 31
// marks them, bits 0-7 hold the warning level and bits 8-15 the limit. A
// record without them (i1 0, every older file) judges the short-period level
// by the rating level's warning level and limit.
inline constexpr uint32_t kOwnShortLimits = 0x80000000u;
constexpr uint32_t PackShortLimits(int32_t warnDb, int32_t limitDb) {
    return kOwnShortLimits | (static_cast<uint32_t>(warnDb) & 0xFFu) |
           ((static_cast<uint32_t>(limitDb) & 0xFFu) << 8);
}
constexpr int32_t ShortWarnOf(const TSaveData& d) {
    return (d.i1 & kOwnShortLimits) ? static_cast<int32_t>(d.i1 & 0xFFu) : d.WARNLEQ;
}
constexpr int32_t ShortLimitOf(const TSaveData& d) {
    return (d.i1 & kOwnShortLimits) ? static_cast<int32_t>((d.i1 >> 8) & 0xFFu) : d.LIMITLEQ;
}

// The whole header: the binary part and the 29 texts, in memory order.
struct TsaveItHeader10 {
    TSaveData theData;
    QString Soundkarte, Ort, Plz, LocationText, Adresse, Veranstaltung, Veranstalter,
        Verantwortlicher, ZEITRAUM, Verordnung, KALTEXT, KALOFF, textKorrIA, textKorrIC, textKorrIF,
        KORRE, KORRCALC, LimitText, PAFIRMA, UNTERSCHREIB, PAKONTAKT, HINWEIS, PA, KORMAXPos,
        KORMESSPos, myOwnName, COPYKALFROM, COPYKORFROM, COPYDATAFROM;
    friend bool operator==(const TsaveItHeader10&, const TsaveItHeader10&) = default;
};

// One event message.
struct TSMS {
    TDateTime zeitpunkt = 0.0;  // corrected clock at the time it was added
    QString meldung;
    friend bool operator==(const TSMS&, const TSMS&) = default;
};

struct TMaxInfo {
    double maxLeqVal = 0.0, maxLeqKVal = 0.0, maxPeakVal = 0.0;
    TDateTime maxLeqTime = 0.0, maxLeqKTime = 0.0, maxPeakTime = 0.0;
};

struct TFilterStatus {
    bool useA = false, useC = false, useF = false;
    bool forceA = false, forceC = false, forceF = false;
    bool af = false, ac = false, cf = false;
    int32_t timeCount = 3;
};

// How the correction values of a measurement were found (the record's
// KORRTYP, stored as its number; a file may hold any other number, which
// names no kind).
enum class CorrectionKind : int32_t {
    NotChosen = -1,
    Serial = 1,          // one microphone, at each location in turn
    NoCorrection = 2,    // the measurement position is the immission location
    TwoMicrophones = 3,  // measurement and reference microphone at the same time
    Imported = 4,        // read from another measurement file (which stores its own kind)
    Entered = 5,         // values entered directly, nothing measured
};
// Every kind at or above 0 counts as chosen, named or not.
constexpr bool IsChosen(CorrectionKind k) {
    return static_cast<int32_t>(k) >= 0;
}

// The correction id of the correction measurement itself (its text and time);
// the other correction ids are the filter codes kFilterA, kFilterC, kFilterZ.
inline constexpr int kKorrMeasurementId = 8;

// Bookkeeping of the periodic backup of a running measurement (TDatenBackup).
// The ids say which file of each pair is written next (1 or 2); the counters
// say how many records each file holds, so that the next write puts every
// record at its own position (counter x record size).
struct TBackupState {
    int32_t blockSaveID = 0;
    int32_t werteSaveID = 0;
    int32_t datenSaveId = 0;
    int32_t firstWertToSave[2] = {0, 0};  // values in WerteBackup1 / 2
    int32_t blocksInFile[2] = {0, 0};     // blocks in BlockBackup1 / 2
    int32_t lastSavedBlock = 0;           // index of the last block written, -1 none
};

// The level from which a limit or warning level of `whole` dB counts as
// reached when levels are shown with `decimals` places: half a unit of the
// last shown place above it, so that a level reaches the limit exactly when
// its rounded display does.
double EffectiveLimit(int32_t whole, int decimals);

class TDaten {
  public:
    static constexpr int32_t kCurrentVersion = 12;

    // How much of a file LoadFromFile reads.
    enum class LoadMode : int {
        Complete = 1,   // header, texts, blocks, values, events
        Header = 2,     // header and texts; an encrypted file fails
        HeaderAsk = 3,  // header and texts, asking for a password
    };
    // What LoadFromFile achieved.
    enum class LoadResult : int {
        Ok = 0,
        Failed = 1,
        Cancelled = 2,  // the password prompt was cancelled
    };

    TDaten();
    explicit TDaten(const TsaveItHeader10& header);
    TDaten(const TDaten&) = delete;
    TDaten& operator=(const TDaten&) = delete;

    void InitValues();

    // A writable view of the header that exists only inside UpdateHeader,
    // while the record's write lock is held. Its setters are the ones TDaten's
    // setters of the same names call (the texts aside), so both change a
    // field alike; its getters read the header as the change has left it.
    class HeaderEdit {
      public:
        HeaderEdit(const HeaderEdit&) = delete;
        HeaderEdit& operator=(const HeaderEdit&) = delete;

        double GetCalVal() const { return d().kalVal; }
        TDateTime GetCalTime() const { return d().KALTIME; }
        double GetOffValVor() const { return d().offValVor; }
        double GetOffValNach() const { return d().offValNach; }
        TDateTime GetLastOffTime() const;
        double GetLastOffValue() const;
        double GetKorr(int id) const;  // -333.0 for another id or a value that is not finite

        void SetMaxLEQ(int32_t v) { d().LIMITLEQ = v; }
        void SetWarnLEQ(int32_t v) { d().WARNLEQ = v; }
        void SetMaxPeak(int32_t v) { d().LIMITPEAK = v; }
        void SetWarnPeak(int32_t v) { d().WARNPEAK = v; }
        void SetLEQDauer(int32_t v) { d().DAUERLEQ = v; }
        void SetLEQKurzDauer(int32_t v) { d().DAUERLEQKURZ = v; }
        // The short-period level's own warning level and limit (PackShortLimits);
        // ClearShortLimits: it takes the rating level's again.
        void SetShortLimits(int32_t warnDb, int32_t limitDb) {
            d().i1 = PackShortLimits(warnDb, limitDb);
        }
        void ClearShortLimits() { d().i1 = 0; }
        void SetPeakWerte(int32_t v);
        void SetCalVal(double v) { d().kalVal = v; }
        void SetCalTime(TDateTime v) { d().KALTIME = v; }
        void SetOffValVor(double v) { d().offValVor = v; }
        void SetOffTimeVor(TDateTime v) { d().offTimeVor = v; }
        void SetOffValNach(double v) { d().offValNach = v; }
        void SetOffTimeNach(TDateTime v) { d().offTimeNach = v; }
        void SetSVVersion(int64_t v) { d().SVVERSION = v; }
        bool SetNKS(int v);  // true when the value changed
        void SetStartTime(TDateTime v);
        void SetStopTime(TDateTime v);
        void SetLEQmax(double val, TDateTime time);
        void SetLEQKmax(double val, TDateTime time);
        void SetPeakMax(double val, TDateTime time);
        void SetLEQ120(double v);
        void SetLeqFull(double v);
        void SetPeakFilter(int code);
        void SetLeqFilter(int code);  // sets the short-Leq filter to the same code
        void SetLeqKFilter(int code);
        // protstatus numbers; kMonitored sets the quantity's ForceProtId bit
        void SetProtStatus(int status_LEQ, int status_LEQ_K, int status_PEAK);
        void SetKorrVal(int id, double v);
        void SetKorrText(int id, const QString& s);
        void SetVorschrift(const QString& s) { h_.Verordnung = s; }
        void SetSaveName(const QString& s) { h_.myOwnName = s; }
        void SetSoundCard(const QString& s) { h_.Soundkarte = s; }

      private:
        friend class TDaten;
        HeaderEdit(TsaveItHeader10& header, bool& changed) : h_(header), changed_(changed) {}
        TSaveData& d() { return h_.theData; }
        const TSaveData& d() const { return h_.theData; }

        TsaveItHeader10& h_;
        bool& changed_;  // the record's "changed since the last save" flag
    };

    // Runs change(HeaderEdit&) under the write lock, taken once: readers see
    // the header either before or after the whole change.
    template <class F>
    void UpdateHeader(F&& change) EXCLUDES(DataSync) {
        WriterLock l(DataSync);
        HeaderEdit edit(DatenLatch, saveDaten);
        change(edit);
    }

    // --- appending and lists
    int AddWert(const TSaveIT6& Wert);
    int AddBlock(const TBlockDaten7& Daten);
    void AddSms(const QString& newText);
    void ClearWerte();
    void ClearBlock();
    void ClearSms();

    TSaveIT6 GetWert(int id) const;
    // Copies the values first .. first + count - 1 (clipped to those stored)
    // into `out` under one read lock, reusing its storage; returns how many.
    int CopyWerte(int first, int count, std::vector<TSaveIT6>& out) const;
    // Leaves `out` untouched for an index out of range.
    void GetBlock(int id, TBlockDaten7& out) const;
    TSMS GetSms(int id) const;
    int GetWerteAnzahl() const;
    int GetNumBlocks() const;
    int GetSmsCount() const;
    TsaveItHeader10 GetHeader() const;
    TMaxInfo GetMaxData() const;

    // --- state
    int status() const;
    bool Loaded() const { return status() == 2; }
    bool noData() const;
    QString GetBUP() const;
    void SetBUP(const QString& folder);
    bool GetSaveDaten() const;
    void SetSaveDaten(bool changed);
    TBackupState GetBackupState() const;
    void SetBackupState(const TBackupState& s);

    // --- copying
    void CopyTo(TDaten& target) const;
    void SetDaten(const TDaten& source);

    // --- integer and time header fields
    int32_t GetMaxLEQ() const;
    void SetMaxLEQ(int32_t v);
    int32_t GetMaxPeak() const;
    void SetMaxPeak(int32_t v);
    int32_t GetWarnLEQ() const;
    void SetWarnLEQ(int32_t v);
    int32_t GetWarnPeak() const;
    void SetWarnPeak(int32_t v);
    int32_t GetLEQDauer() const;
    void SetLEQDauer(int32_t v);
    int32_t GetLEQKurzDauer() const;
    void SetLEQKurzDauer(int32_t v);
    int32_t GetDrawInterval() const;
    void SetDrawInterval(int32_t v);
    int32_t GetPeakWerte() const;
    void SetPeakWerte(int32_t v);
    int32_t GetGraGap() const;
    void SetGraGap(int32_t v);
    int32_t GetGraRange() const;
    void SetGraRange(int32_t newRange);
    TDateTime GetCalTime() const;
    void SetCalTime(TDateTime v);
    double GetCalVal() const;
    void SetCalVal(double v);
    int32_t GetCalArt() const;
    void SetCalArt(int32_t v);
    TDateTime GetOffTimeVor() const;
    void SetOffTimeVor(TDateTime v);
    double GetOffValVor() const;
    void SetOffValVor(double v);
    TDateTime GetOffTimeNach() const;
    void SetOffTimeNach(TDateTime v);
    double GetOffValNach() const;
    void SetOffValNach(double v);
    CorrectionKind GetKorrArt() const;
    void SetKorrArt(CorrectionKind v);
    double GetRechMax() const;
    void SetRechMax(double v);
    int32_t GetPrecision() const;
    void SetPrecision(int32_t v);
    int32_t GetTioGain() const;
    bool SetTioGain(int32_t v);  // true when the value changed
    int64_t GetSVVersion() const;
    void SetSVVersion(int64_t v);
    TDateTime GetVMicCalDate() const;
    int32_t GetCopyMode() const;
    void SetCopyMode(int32_t v);
    int32_t GetModusId() const;
    void SetModusId(int32_t v);
    int32_t GetVersion() const;

    TDateTime GetStartTime() const;  // the corrected clock when no start is set
    void SetStartTime(TDateTime v);
    TDateTime GetStopTime() const;
    void SetStopTime(TDateTime v);
    void SetLEQmax(double val, TDateTime time);
    void SetLEQKmax(double val, TDateTime time);
    void SetPeakMax(double val, TDateTime time);
    double GetLEQ120() const;
    void SetLEQ120(double v);
    double GetLeqFull() const;
    void SetLeqFull(double v);

    // --- texts
    QString GetSoundCard() const;
    void SetSoundCard(const QString& s);
    QString GetORT() const;
    void SetORT(const QString& s);
    QString GetPLZ() const;
    void SetPLZ(const QString& s);
    QString GetLocationText() const;
    void SetLocationText(const QString& s);
    QString GetAdresse() const;
    void SetAdresse(const QString& s);
    QString GetVeranstaltung() const;
    void SetVeranstaltung(const QString& s);
    QString GetVeranstalter() const;
    void SetVeranstalter(const QString& s);
    QString GetMessFirma() const;
    void SetMessFirma(const QString& s);
    QString GetZeitraum() const;
    void SetZeitraum(const QString& s);
    QString GetVorschrift() const;
    void SetVorschrift(const QString& s);
    QString GetCalText() const;
    void SetCalText(const QString& s);
    QString GetOffDeviceText() const;
    void SetOffDeviceText(const QString& s);
    QString GetKorrCalcText() const;
    void SetKorrCalcText(const QString& s);
    QString GetLimitText() const;
    void SetLimitText(const QString& s);
    QString GetPATeam() const;
    void SetPATeam(const QString& s);
    QString GetUnterzeichner() const;
    void SetUnterzeichner(const QString& s);
    QString GetPAKontakt() const;
    void SetPAKontakt(const QString& s);
    QString GetHinweisText() const;
    void SetHinweisText(const QString& s);
    QString GetPAText() const;
    void SetPAText(const QString& s);
    QString GetKorMaxPos() const;
    void SetKorMaxPos(const QString& s);
    QString GetKorMessPos() const;
    void SetKorMessPos(const QString& s);
    QString GetSaveName() const;
    void SetSaveName(const QString& s);
    QString GetCopyKalFrom() const;
    void SetCopyKalFrom(const QString& s);
    QString GetCopyKorFrom() const;
    void SetCopyKorFrom(const QString& s);
    QString GetCopyDataFrom() const;
    void SetCopyDataFrom(const QString& s);

    // --- corrections by id: a filter code (kFilterA 1, kFilterC 2, kFilterZ 4)
    // or kKorrMeasurementId (8, the correction measurement)
    QString GetKorrText(int id) const;  // empty for another id
    void SetKorrText(int id, const QString& s);
    TDateTime GetKorrTime(int id) const;  // 0 for another id
    void SetKorrTime(int id, TDateTime t);
    double GetKorr(int id) const;  // -333.0 for another id or a value that is not finite
    void SetKorrVal(int id, double v);

    // --- weighting filters (codes 1 A, 2 C, 4 Z)
    int GetPeakFilter() const;
    int GetLeqFilter() const;
    int GetLeqKFilter() const;
    void SetPeakFilter(int code);
    void SetLeqFilter(int code);  // sets the short-Leq filter to the same code
    void SetLeqKFilter(int code);

    // --- graph display flags
    void SetShowLeq(bool on);
    void SetShowLeqK(bool on);
    void SetShowPeak(bool on);
    // All three read as set when none is stored.
    void GetFlags(bool& leq, bool& leqK, bool& peak) const;
    int FlagsToByte() const;

    // --- labels (langId 1 German, 2 English)
    QString GetLEQLabel(int langId) const;
    QString GetLEQKurzLabel(int langId) const;
    QString GetPeakLabel(int langId) const;
    QString GetLeqDbLabel() const { return QStringLiteral(" dB"); }
    QString GetCDBLabel() const { return QStringLiteral(" dB"); }

    // --- derived queries
    bool IsCurrentVersion() const;
    bool GetIsInterval() const;
    bool IsLeqFull() const;
    int32_t GetMessDauer() const;  // minutes
    void SetMessDauer(int32_t v);
    int GetDauerInMinuten() const;
    TDateTime GetRefTime() const;
    bool GetValueAtTime(TSaveIT6& Wert, TDateTime zeit) const;
    int GetNKS() const;
    bool SetNKS(int v);  // true when the value changed
    double GetRealLeqLimit() const;
    double GetRealPeakLimit() const;
    double GetRealLeqWarn() const;
    double GetRealPeakWarn() const;
    bool IsValidCal() const;
    double GetOffDif() const;
    double GetVMicCalVal() const;
    // Stores the reference microphone's calibration value with the current time.
    void SetVMicCal(double val);
    void SetVMicCalTime(TDateTime t);
    TDateTime GetLastOffTime() const;
    double GetLastOffValue() const;
    double GetPreviousValue() const;
    int GetLastKorrId() const;
    QString GetLastKorrText() const;
    int GetNumDifLoc() const;
    int GetKorrPattern(int pID) const;
    TFilterStatus GetFilterStatus() const;
    bool ForceProtLeq() const;
    bool ForceProtLeqK() const;
    bool ForceProtPeak() const;
    void SetProtStatus(int status_LEQ, int status_LEQ_K, int status_PEAK);
    int32_t GetMinKorrSpl() const;
    bool SetMinKorrSpl(int32_t v);  // true when the value changed
    bool GetMusicKorr() const;
    void SetMusicKorr(bool on);
    bool GetIsValCont() const;
    void SetIsValCont(bool on);
    void ClearCal();

    // Replaces out-of-range settings by their defaults and clears calibration
    // pairs that are not plausible.
    void Validate();

    // --- file
    // Writes the record to `fn`, encrypted when the password (without leading
    // and trailing blanks) has at least two characters. The file is replaced
    // only once the new content is complete on disk; a failure leaves the
    // old file as it was and tells the system's reason.
    SaveResult SaveToFile(const QString& fn, const QString& pw,
                          ExistingFile existing = ExistingFile::Replace) const;
    // `prompts` may be null: an encrypted file then counts as cancelled
    // (modes Complete and HeaderAsk). Files of the older versions 2 to 11 are
    // converted while they are read; a complete load of one offers (through
    // `prompts`) to write it back in the current version.
    LoadResult LoadFromFile(const QString& fn, LoadMode loadMode,
                            PasswordProvider* prompts = nullptr);
    // The same on content already in memory; `displayName` names it in prompts.
    LoadResult LoadFromBytes(const QByteArray& content, const QString& displayName,
                             LoadMode loadMode, PasswordProvider* prompts = nullptr);
    // Saves under the record's own name and, with `lockFile`, makes the file
    // read-only.
    SaveResult EndMessung(const QString& pw, bool lockFile);

  private:
    void initValuesLocked() REQUIRES(DataSync);
    void clearCalLocked() REQUIRES(DataSync);
    void validateLocked() REQUIRES(DataSync);
    void setGraRangeLocked(int32_t newRange) REQUIRES(DataSync);
    void flagsLocked(bool& leq, bool& leqK, bool& peak) const REQUIRES_SHARED(DataSync);
    TDateTime startTimeLocked() const REQUIRES_SHARED(DataSync);
    int nksLocked() const REQUIRES_SHARED(DataSync);
    double realLimit(int32_t whole) const REQUIRES_SHARED(DataSync);
    int lastKorrIdLocked() const REQUIRES_SHARED(DataSync);
    int numDifLocLocked() const REQUIRES_SHARED(DataSync);
    QString textOf(QString TsaveItHeader10::*m) const EXCLUDES(DataSync);
    void setTextOf(QString TsaveItHeader10::*m, const QString& s) EXCLUDES(DataSync);
    template <class T>
    T get(T TSaveData::*m) const EXCLUDES(DataSync) {
        ReaderLock l(DataSync);
        return DatenLatch.theData.*m;
    }
    template <class T>
    void set(T TSaveData::*m, T v) EXCLUDES(DataSync) {
        WriterLock l(DataSync);
        DatenLatch.theData.*m = v;
    }
    // Ends every load: a failed or reset load leaves the initial values; then
    // the display flags and the settings are made valid.
    LoadResult finishLoad(LoadResult result, bool reset = true) EXCLUDES(DataSync);
    // LoadFromBytes, telling whether the content was of an older version.
    LoadResult loadBytes(const QByteArray& content, const QString& displayName, LoadMode loadMode,
                         PasswordProvider* prompts, bool& converted) EXCLUDES(DataSync);
    static constexpr int32_t kShowAllBitsMask = 0x700;

    // Guarded by DataSync (shared for reading, exclusive for writing):
    mutable SharedMutex DataSync;
    TsaveItHeader10 DatenLatch GUARDED_BY(DataSync);
    QString BUP GUARDED_BY(DataSync);
    int status_ GUARDED_BY(DataSync) = 0;
    std::vector<TSaveIT6> aW6 GUARDED_BY(DataSync);
    std::vector<TBlockDaten7> aB7 GUARDED_BY(DataSync);
    std::vector<TSMS> aSms GUARDED_BY(DataSync);
    TBackupState backup_ GUARDED_BY(DataSync);
    bool saveDaten GUARDED_BY(DataSync) = false;
    bool noData_ GUARDED_BY(DataSync) = false;
};

}  // namespace sonvera
