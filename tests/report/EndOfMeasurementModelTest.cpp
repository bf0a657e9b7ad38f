// The end-of-measurement window's rules without the window: when "Done" is
// offered, what the file's password will be, the report of the check after
// the measurement and the question before ending without it.
#include <gtest/gtest.h>

#include "engine/TDateTime.h"
#include "presets/TextTable.h"
#include "report/EndOfMeasurementModel.h"

using namespace sonvera;

namespace {
const TDateTime kCheckTime = EncodeDateTime({2026, 6, 1, 23, 45, 10, 0});
}

TEST(EndOfMeasurementModel, DoneOnlyWithAConfirmedPasswordThatEncrypts) {
    SetCurrentLanguage(kLangEnglish);
    struct Case {
        const char* name;
        bool allowPW, forcePW;
        QString pw, pw2;
        PasswordProblem problem;
        QString filePassword;
    };
    const Case cases[] = {
        {"empty: plain file", true, false, "", "", PasswordProblem::None, ""},
        {"two characters encrypt", true, false, "ab", "ab", PasswordProblem::None, "ab"},
        // The key is made from the exact text: "Secret" and "secret" differ.
        {"letter case differs", true, false, "Secret", "secret", PasswordProblem::Mismatch, ""},
        {"repeat missing", true, false, "Secret", "", PasswordProblem::Mismatch, ""},
        // One character would be saved in the clear: refused, not passed on.
        {"one character", true, false, "x", "x", PasswordProblem::OneCharacter, ""},
        {"forced, four characters", true, true, "abcd", "abcd", PasswordProblem::TooShortForced,
         ""},
        {"forced, empty", true, true, "", "", PasswordProblem::TooShortForced, ""},
        {"forced, five characters", true, true, "abcde", "abcde", PasswordProblem::None, "abcde"},
        {"no password fields", false, true, "abc", "x", PasswordProblem::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EndOfMeasurementModel m(c.allowPW, c.forcePW);
        m.SetForceKal(false);
        m.setPassword(c.pw);
        m.setPasswordRepeat(c.pw2);
        EXPECT_EQ(m.passwordProblem(), c.problem);
        EXPECT_EQ(m.doneAvailable(), c.problem == PasswordProblem::None);
        EXPECT_EQ(m.pressDone(),
                  c.problem == PasswordProblem::None ? EndAction::End : EndAction::None);
        EXPECT_EQ(m.passwordForEnd(), c.filePassword);
        EXPECT_EQ(m.willEncrypt(), !c.filePassword.isEmpty());
        EXPECT_EQ(m.passwordProblemText().isEmpty(), c.problem == PasswordProblem::None);
        EXPECT_EQ(m.GetPW(), c.pw);
    }
}

TEST(EndOfMeasurementModel, OnlyAPlausibleCheckIsReported) {
    SetCurrentLanguage(kLangEnglish);
    EndOfMeasurementModel m(true, false);
    m.SetForceKal(true);
    m.setDecimalSeparator(QLatin1Char(','));
    EXPECT_FALSE(m.doneAvailable());
    EXPECT_EQ(m.infoSymbol(), 1);
    EXPECT_EQ(m.infoText(), GetText(65));
    EXPECT_EQ(m.pressVerification(), EndAction::RunCheck);
    EXPECT_TRUE(m.skipVisible());

    EXPECT_FALSE(m.SetKalDone(kCheckTime, -55.0));  // no check: the calibrator was not heard
    EXPECT_FALSE(m.SetKalDone(0, -0.4));            // no time: no check made
    EXPECT_FALSE(m.checkDone());
    EXPECT_FALSE(m.doneAvailable());

    ASSERT_TRUE(m.SetKalDone(kCheckTime, -0.44));
    EXPECT_TRUE(m.doneAvailable());
    EXPECT_EQ(m.infoSymbol(), 2);
    EXPECT_EQ(m.infoText(), QStringLiteral("Calibration after Measurement: 01.06.2026 23:45:10\r\n"
                                           "The verification yield a deviation of 0,4 dB"));
    EXPECT_FALSE(m.skipEnabled());
    EXPECT_FALSE(m.clickSkip());
    EXPECT_EQ(m.pressVerification(), EndAction::None);  // once reported, no second check
    EXPECT_EQ(m.pressDone(), EndAction::End);           // a check made: nothing to ask

    EndOfMeasurementModel free(true, false);
    free.SetForceKal(false);
    EXPECT_FALSE(free.skipVisible());
    EXPECT_EQ(free.infoSymbol(), 0);
    EXPECT_TRUE(free.infoText().isEmpty());
}

// Ending without the required check is asked about once, and only then:
// not when no check is required and not after the check was made.
TEST(EndOfMeasurementModel, SkippingTheRequiredCheckIsAskedOnce) {
    EndOfMeasurementModel m(true, false);
    m.SetForceKal(true);
    EXPECT_EQ(m.pressDone(), EndAction::None);  // neither check nor skip yet
    ASSERT_TRUE(m.clickSkip());
    EXPECT_TRUE(m.doneAvailable());
    EXPECT_EQ(m.pressDone(), EndAction::AskSkipCheck);
    EXPECT_EQ(m.answerSkipQuestion(false), EndAction::None);  // Cancel: the window stays
    EXPECT_EQ(m.pressDone(), EndAction::AskSkipCheck);
    EXPECT_EQ(m.answerSkipQuestion(true), EndAction::End);
    EXPECT_EQ(m.pressDone(), EndAction::End);  // answered: not asked a second time

    // Unticking and ticking again is a new choice, asked about anew.
    ASSERT_TRUE(m.clickSkip());
    EXPECT_EQ(m.pressDone(), EndAction::None);
    ASSERT_TRUE(m.clickSkip());
    EXPECT_EQ(m.pressDone(), EndAction::AskSkipCheck);

    // Ticked, then the check made after all: nothing is skipped.
    EndOfMeasurementModel checked(true, false);
    checked.SetForceKal(true);
    ASSERT_TRUE(checked.clickSkip());
    ASSERT_TRUE(checked.SetKalDone(kCheckTime, 0.1));
    EXPECT_FALSE(checked.skipTicked());
    EXPECT_EQ(checked.pressDone(), EndAction::End);

    EndOfMeasurementModel free(true, false);
    free.SetForceKal(false);
    EXPECT_EQ(free.pressDone(), EndAction::End);
}
