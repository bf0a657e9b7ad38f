/*
 * Decides when a stopped measurement may end and with which password. Two conditions are joined in
 * doneAvailable(): the check is made, skipped or not required, and the password entries have no
 * problem. The entries change the state, and the query methods work out their answers from it at
 * each call, so nothing has to be kept in step. pressDone() either ends, or returns AskSkipCheck,
 * after which the caller must bring the operator's reply to answerSkipQuestion().
 */
#include "report/EndOfMeasurementModel.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cmath>

#include "data/Daten.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

namespace sonvera {

namespace t = textid::endcheck;

// forcePW counts only together with allowPW, otherwise a password would be demanded without a
// field to type it in.
EndOfMeasurementModel::EndOfMeasurementModel(bool allowPW, bool forcePW)
    : allowPW_(allowPW), forcePW_(allowPW && forcePW) {}

void EndOfMeasurementModel::SetForceKal(bool needToKal) {
    noForceKal_ = !needToKal;
    if (noForceKal_) skipTicked_ = false;
}

bool EndOfMeasurementModel::SetKalDone(TDateTime kalTime, double pegelDiff) {
    // Both tests are negated comparisons, so a deviation that is not a number is refused as well.
    // -49.9 is taken, 50.0 is not.
    if (!(kalTime > 0) || !(std::abs(pegelDiff) < kMaxCheckDeviation)) return false;
    calDone_ = true;
    cnt_ = kalTime;
    cnd_ = pegelDiff;
    // A check that was made is no longer skipped.
    skipTicked_ = false;
    return true;
}

bool EndOfMeasurementModel::clickSkip() {
    if (!skipVisible() || !skipEnabled()) return false;
    skipTicked_ = !skipTicked_;
    // A changed tick needs a new confirmation, so an earlier yes does not carry over.
    skipConfirmed_ = false;
    return true;
}

// The first problem found is the one shown. With a forced password an empty entry is too short;
// without one, two empty entries are fine, "a" is OneCharacter, and "ab" against "aB" is Mismatch.
PasswordProblem EndOfMeasurementModel::passwordProblem() const {
    if (!allowPW_) return PasswordProblem::None;
    if (forcePW_ && pw_.size() < kMinForcedPassword) return PasswordProblem::TooShortForced;
    if (pw_.size() == 1) return PasswordProblem::OneCharacter;
    // Exactly, letter case included: the key is made from the exact text.
    if (pw_ != pw2_) return PasswordProblem::Mismatch;
    return PasswordProblem::None;
}

QString EndOfMeasurementModel::passwordProblemText() const {
    switch (passwordProblem()) {
        case PasswordProblem::TooShortForced:
            return GetText(t::kPasswordForced);
        case PasswordProblem::OneCharacter:
            return GetText(t::kOneCharacter);
        case PasswordProblem::Mismatch:
            return GetText(t::kMismatch);
        case PasswordProblem::None:
            break;
    }
    return QString();
}

bool EndOfMeasurementModel::doneAvailable() const {
    return (calIgnore() || calDone_) && passwordProblem() == PasswordProblem::None;
}

bool EndOfMeasurementModel::willEncrypt() const {
    return !passwordForEnd().isEmpty();
}

QString EndOfMeasurementModel::passwordForEnd() const {
    if (!allowPW_ || passwordProblem() != PasswordProblem::None) return QString();
    // One character was refused above, so this length test only sorts out the empty entry, which
    // means a file without encryption.
    return pw_.size() >= kMinFilePassword ? pw_ : QString();
}

EndAction EndOfMeasurementModel::pressDone() {
    if (!doneAvailable()) return EndAction::None;
    // The question is for a required check the operator chose to skip, and
    // it is asked once: not when no check is required or one was made.
    if (skipTicked_ && !calDone_ && !noForceKal_ && !skipConfirmed_) return EndAction::AskSkipCheck;
    return EndAction::End;
}

EndAction EndOfMeasurementModel::answerSkipQuestion(bool endMeasurement) {
    // Done is tested again because the state may have changed while the question was open.
    if (!endMeasurement || !doneAvailable()) return EndAction::None;
    skipConfirmed_ = true;
    return EndAction::End;
}

EndAction EndOfMeasurementModel::pressVerification() const {
    return verificationAvailable() ? EndAction::RunCheck : EndAction::None;
}

int EndOfMeasurementModel::infoSymbol() const {
    if (calDone_) return 2;
    return noForceKal_ ? 0 : 1;
}

QString EndOfMeasurementModel::infoText() const {
    if (calDone_) {
        const CivilTime c = DecodeDateTime(cnt_);
        const QDateTime at(QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second));
        // The sign is dropped and QString::number writes a dot in every locale, so the separator
        // is exchanged afterwards: -0.34 becomes 0.3, or 0,3 with a comma.
        QString deviation = QString::number(std::abs(cnd_), 'f', 1);
        deviation.replace(QLatin1Char('.'), decimal_);
        QString second = GetText(t::kDeviation);
        second.replace(QStringLiteral("%s"), deviation);
        return GetText(t::kCheckAfter) + QStringLiteral(": ") +
               at.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + QStringLiteral("\r\n") + second;
    }
    return noForceKal_ ? QString() : GetText(t::kCheckRequired);
}

QString EndOfMeasurementModel::fileStateText() const {
    if (!allowPW_) return QString();
    if (const QString why = passwordProblemText(); !why.isEmpty()) return why;
    return GetText(willEncrypt() ? t::kWillEncrypt : t::kWillBePlain);
}

QString EndOfMeasurementModel::savedText() const {
    return savedFile_.isEmpty() ? QString() : GetText(t::kSaved) + QLatin1Char(' ') + savedFile_;
}

QString EndOfMeasurementModel::caption() {
    return GetText(t::kCaption);
}
QString EndOfMeasurementModel::passwordLabel() const {
    return GetText(forcePW_ ? t::kPasswordForced : t::kPassword);
}
QString EndOfMeasurementModel::repeatLabel() {
    return GetText(t::kRepeat);
}
QString EndOfMeasurementModel::passwordHint() {
    return GetText(t::kPassword);
}
QString EndOfMeasurementModel::showPasswordLabel() {
    return GetText(t::kShowPassword);
}
QString EndOfMeasurementModel::skipLabel() {
    return GetText(t::kSkip);
}
QString EndOfMeasurementModel::hintsButton() {
    return GetText(t::kHints);
}
QString EndOfMeasurementModel::verificationButton() {
    return GetText(t::kVerification);
}
QString EndOfMeasurementModel::doneButton() {
    return GetText(t::kDone);
}
QString EndOfMeasurementModel::skipQuestion() {
    return GetText(t::kSkipQuestion);
}

// Time and deviation are copied even when the time is 10 or less; the return value alone tells the
// caller whether there is a check to report.
bool TakeCheckAfter(const TDaten& settingsRecord, TDaten& measurementRecord) {
    const TDateTime at = settingsRecord.GetOffTimeNach();
    measurementRecord.SetOffTimeNach(at);
    measurementRecord.SetOffValNach(settingsRecord.GetOffValNach());
    return at > 10;
}

}  // namespace sonvera
