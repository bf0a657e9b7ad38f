#pragma once
// The operator of a measurement session: answers the session's questions
// from a script and records what it was asked and shown.

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "shell/MeasurementSession.h"

namespace sonvera::test {

struct ScriptedSessionUi final : SessionUi {
    void showMessage(const QString& text, int titleId) override {
        messages.push_back({text, titleId});
    }
    bool confirmStop() override {
        ++stopQuestions;
        if (duringStopQuestion) duringStopQuestion();
        return stopAnswer;
    }
    bool confirmReplace(const QString&) override { return replace; }
    QString askSaveName(const QString&, const QString&) override {
        ++saveDialogs;
        if (saveNames.empty()) return QString();
        QString n = saveNames.front();
        saveNames.pop_front();
        return n;
    }
    void specialEvent(const QString& text, bool) override { events << text; }
    void measuringChanged(bool on) override { menuStates.push_back(on); }
    // Answers as the window would: "go" only while its start button shows.
    StartCheckResult confirmStart(const StartCheckContent& content) override {
        startChecks.push_back(content);
        return content.admit(startAnswer);
    }
    HeadroomAnswer confirmHeadroom(const HeadroomContent& content) override {
        headroomWarnings.push_back(content);
        return {headroomAnswer, limitTextEdit ? *limitTextEdit : content.limitText};
    }
    // The end-of-measurement window: opened when `endWindow` is set; the
    // test then plays the operator and ends through FinishMessung.
    bool openEndWindow(bool checkRequired) override {
        if (!endWindow) return false;
        ++endWindowsOpened;
        endWindowOpen = true;
        endCheckRequired = checkRequired;
        return true;
    }
    QString closeEndWindow() override {
        endWindowOpen = false;
        ++endWindowsClosed;
        return endWindowPassword;
    }

    std::vector<std::pair<QString, int>> messages;  // text and title id
    int stopQuestions = 0;
    bool stopAnswer = true;
    std::function<void()> duringStopQuestion;  // runs while the stop question is open
    bool replace = false;
    int saveDialogs = 0;
    std::deque<QString> saveNames;  // one per save dialog; an empty script cancels
    QStringList events;
    std::vector<bool> menuStates;
    std::vector<StartCheckContent> startChecks;  // every start check shown
    StartCheckResult startAnswer = StartCheckResult::Go;
    std::vector<HeadroomContent> headroomWarnings;  // every headroom warning shown
    HeadroomResult headroomAnswer = HeadroomResult::Go;
    std::optional<QString> limitTextEdit;  // what the operator types into the warning
    bool endWindow = false;                // the program has an end-of-measurement window
    int endWindowsOpened = 0;
    int endWindowsClosed = 0;  // by an emergency end
    bool endWindowOpen = false;
    bool endCheckRequired = false;
    QString endWindowPassword;  // what the window hands over at an emergency end
};

}  // namespace sonvera::test
