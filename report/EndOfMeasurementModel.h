#pragma once
// The end-of-measurement window without its window: what a stopped
// measurement still needs before its file is finished. The check with the
// calibrator after the measurement (when the preset requires one), an
// optional file password entered twice, and the way to the notes editor.
//
// The window (TEndOfMeasurement) paints this state and forwards the
// operator's entries; what the main window must do comes back as an
// EndAction from the entry that caused it. One thread owns the model.
//
// Password rules. The measurement file is encrypted only with a password of
// at least two characters (kMinFilePassword): a one-character password would
// leave the file in the clear, so it is refused here with a reason instead of
// being passed on. The two entries must be equal exactly, letter case
// included, since the key is derived from the exact text.

#include <QString>

#include "engine/TDateTime.h"

namespace sonvera {

class TDaten;

// What an entry asks the main window to do.
enum class EndAction {
    None,
    AskSkipCheck,  // ask whether to end without the required check (text 162)
    End,           // end the measurement with passwordForEnd() (code 270)
    RunCheck,      // run the check after the measurement (code 271)
    EditHints,     // open the notes editor at the main window's corner (code 269, 1)
};

// Why the password entries keep "Done" away; None when they do not.
enum class PasswordProblem {
    None,
    TooShortForced,  // a password is required and it has fewer than 5 characters
    OneCharacter,    // one character would not encrypt the file
    Mismatch,        // the repeated entry differs
};

class EndOfMeasurementModel {
  public:
    static constexpr int kMinFilePassword = 2;          // shorter is saved without encryption
    static constexpr int kMinForcedPassword = 5;        // with forcePW
    static constexpr double kMaxCheckDeviation = 50.0;  // dB; a larger one is no check

    // allowPW: the password fields are offered; forcePW: a password of at
    // least five characters is required (only with allowPW).
    EndOfMeasurementModel(bool allowPW, bool forcePW);

    // --- set by the main window
    // Whether the preset requires a check after the measurement.
    void SetForceKal(bool needToKal);
    // A finished check: ignored unless its time is a date (> 0) and its
    // deviation below 50 dB. Returns whether it was taken.
    bool SetKalDone(TDateTime kalTime, double pegelDiff);
    void setDecimalSeparator(QChar c) { decimal_ = c; }
    // The file the stop has saved the measurement to (empty when that save
    // failed): the window says so, so that nobody waits in it for the data.
    void setSavedFile(const QString& name) { savedFile_ = name; }

    // --- the operator's entries
    void setPassword(const QString& pw) { pw_ = pw; }
    void setPasswordRepeat(const QString& pw) { pw2_ = pw; }
    // The skip box: toggles while it is enabled; returns whether it changed.
    bool clickSkip();
    // "Done", or the window's close button.
    EndAction pressDone();
    // The answer to AskSkipCheck: true for "End Measurement".
    EndAction answerSkipQuestion(bool endMeasurement);
    // "Verification": only while no check has been reported.
    EndAction pressVerification() const;
    EndAction pressHints() const { return EndAction::EditHints; }

    // --- state to paint
    bool passwordShown() const { return allowPW_; }
    bool forcePW() const { return forcePW_; }
    bool doneAvailable() const;
    PasswordProblem passwordProblem() const;
    // The reason for the operator, empty when there is none.
    QString passwordProblemText() const;
    bool checkRequired() const { return !noForceKal_; }
    bool checkDone() const { return calDone_; }
    bool skipVisible() const { return !noForceKal_; }
    bool skipEnabled() const { return !calDone_; }
    bool skipTicked() const { return skipTicked_; }
    bool verificationAvailable() const { return !calDone_; }
    // 0 no information, 1 warning ("!"), 2 information ("i").
    int infoSymbol() const;
    QString infoText() const;
    // What the file will be: the reason the operator can see at a glance.
    QString fileStateText() const;
    bool willEncrypt() const;
    // "The measurement is saved:" and the file, empty without one.
    QString savedText() const;

    QString GetPW() const { return pw_; }
    // The password the file is saved with: the entry when it passes the
    // rules above, else empty (never a password nobody confirmed).
    QString passwordForEnd() const;
    TDateTime checkTime() const { return cnt_; }
    double checkDeviation() const { return cnd_; }

    // Captions and labels in the current language.
    static QString caption();
    QString passwordLabel() const;
    static QString repeatLabel();
    static QString passwordHint();
    static QString showPasswordLabel();
    static QString skipLabel();
    static QString hintsButton();
    static QString verificationButton();
    static QString doneButton();
    // The question before ending without the required check.
    static QString skipQuestion();

  private:
    bool calIgnore() const { return noForceKal_ || skipTicked_; }

    bool allowPW_;
    bool forcePW_;
    bool noForceKal_ = true;      // no check after the measurement is required
    bool calDone_ = false;        // a valid check has been reported
    bool skipTicked_ = false;     // the operator chose to end without the required check
    bool skipConfirmed_ = false;  // ... and confirmed it once
    TDateTime cnt_ = 0;           // time of the reported check
    double cnd_ = 0;              // its deviation (dB)
    QChar decimal_ = QLatin1Char('.');
    QString pw_, pw2_;
    QString savedFile_;
};

// A finished check after the measurement is stored in the settings record;
// its time and deviation go into the stopped measurement's record too.
// Returns whether the time is a real date (above 10), the check then being
// reported to the window.
bool TakeCheckAfter(const TDaten& settingsRecord, TDaten& measurementRecord);

}  // namespace sonvera
