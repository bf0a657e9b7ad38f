#pragma once
// TIOSelect: the audio configuration ("Audio Device Setup"), a modal dialog
// over IOSelectModel. The drawn mode marks choose the driver; only the group
// of the chosen mode is shown. Every control edits the model only; OK is
// shown only while the model finds the choice valid (Enter confirms then),
// Escape cancels. The caller stores the model's result after OK.
//
// The JACK details (buffer size limit, callback mode 1, reset reports) are
// hidden: pressing and holding the JACK mark for three seconds reveals them
// (its tooltip says so).

#include <QDialog>
#include <QTimer>
#include <functional>

#include "display/SelBox.h"
#include "shell/IOSelectModel.h"

class QComboBox;
class QKeyEvent;
class QLabel;

namespace sonvera {

class PadButton;

// One drawn option mark (a mode, or an option that is on or off): paints its
// TSelBox with the label; a press emits pressed, and a press held for holdMs
// (when set) emits held.
class OptionMark : public QWidget {
    Q_OBJECT
  public:
    OptionMark(const QString& label, double scale, QWidget* parent);
    void setSelected(bool on);
    bool selected() const { return mark_.GetIsSelected(); }
    // 0: a held press means nothing.
    void setHoldMs(int ms) { holdMs_ = ms; }

  signals:
    void pressed();
    void held();

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

  private:
    TSelBox mark_;
    QTimer hold_;
    int holdMs_ = 0;
};

class TIOSelect : public QDialog {
    Q_OBJECT
  public:
    TIOSelect(IOSelectModel& model, QWidget* parent = nullptr);

    IOSelectModel& model() { return model_; }
    // The mark of a mode (null when the mode is not offered).
    OptionMark* modeMark(IoMode m) const { return marks_[static_cast<int>(m)]; }
    QWidget* group(IoMode m) const { return groups_[static_cast<int>(m)]; }
    QComboBox* waveInput() const { return waveIn_; }
    QComboBox* waveAssignment() const { return waveAssign_; }
    QComboBox* waveOutput() const { return waveOut_; }
    OptionMark* highRes() const { return highRes_; }
    QComboBox* asioDevice() const { return asioDevice_; }
    QComboBox* asioInput() const { return asioIn_; }
    QComboBox* asioInputV() const { return asioInV_; }
    QComboBox* asioOutput() const { return asioOut_; }
    QWidget* asioDetails() const { return details_; }
    QComboBox* asioSize() const { return asioSize_; }
    OptionMark* callbackModeOne() const { return modeOne_; }
    OptionMark* reportAll() const { return reportAll_; }
    QComboBox* sessionInput() const { return wasIn_; }
    QLabel* sessionSummary() const { return wasSummary_; }
    QComboBox* sessionAssignment() const { return wasAssign_; }
    QComboBox* sessionOutput() const { return wasOut_; }
    PadButton* rescanButton() const { return rescan_; }
    QLabel* notice() const { return notice_; }
    QLabel* checkHint() const { return hint_; }
    PadButton* okButton() const { return ok_; }
    PadButton* cancelButton() const { return cancel_; }

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    QWidget* buildWaveGroup();
    QWidget* buildAsioGroup();
    QWidget* buildSessionGroup();
    // A list box whose choice goes to `set` and then shows the model again.
    QComboBox* makeCombo(const char* name, std::function<void(int)> set);
    // A drawn mark that turns an option on and off (`get` reads it).
    OptionMark* makeToggle(const char* name, int textId, std::function<bool()> get,
                           std::function<void(bool)> set);
    // Sets every control from the model, without echo; OK follows CheckValues.
    void refresh();
    void confirm();

    IOSelectModel& model_;
    double mySf_ = 1.0;
    bool showing_ = false;
    OptionMark* marks_[3] = {};
    QWidget* groups_[3] = {};
    QComboBox* waveIn_ = nullptr;
    QComboBox* waveAssign_ = nullptr;
    QComboBox* waveOut_ = nullptr;
    OptionMark* highRes_ = nullptr;
    QComboBox* asioDevice_ = nullptr;
    QLabel* asioInLabel_ = nullptr;
    QComboBox* asioIn_ = nullptr;
    QLabel* asioInVLabel_ = nullptr;
    QComboBox* asioInV_ = nullptr;
    QComboBox* asioOut_ = nullptr;
    QWidget* details_ = nullptr;
    QComboBox* asioSize_ = nullptr;
    OptionMark* modeOne_ = nullptr;
    OptionMark* reportAll_ = nullptr;
    QComboBox* wasIn_ = nullptr;
    QLabel* wasSummary_ = nullptr;
    QLabel* wasAssignLabel_ = nullptr;
    QComboBox* wasAssign_ = nullptr;
    QComboBox* wasOut_ = nullptr;
    PadButton* rescan_ = nullptr;
    QLabel* notice_ = nullptr;
    QLabel* hint_ = nullptr;
    PadButton* ok_ = nullptr;
    PadButton* cancel_ = nullptr;
};

}  // namespace sonvera
