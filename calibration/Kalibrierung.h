#pragma once
// TKalibrierung: the calibration wizard's window. It paints its model
// (KalibrierungModel) and hands every click, key and timer tick to it; what
// the wizard does lives in the model. It closes by itself when the model
// reaches a modal result: accepted() for Ok, rejected() for Cancel.

#include <QDialog>
#include <QTimer>
#include <array>

#include "calibration/KalibrierungModel.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QRadioButton;
class QStackedWidget;

namespace sonvera {

class PadButton;
class CalSquares;
class StepList;

class TKalibrierung : public QDialog {
    Q_OBJECT
  public:
    TKalibrierung(KalibrierungModel& model, QWidget* parent = nullptr);

    KalibrierungModel& model() { return model_; }
    // The pace of the measuring timers (tests run them faster than 250 ms).
    void setTickInterval(int ms) { tick_.setInterval(ms); }
    void setShowNextDelay(int ms) { showNextDelayMs_ = ms; }
    // Re-reads the model into the widgets (after SetMode and every action).
    void refresh();

    PadButton* rightPadButton() const { return right_; }
    PadButton* middlePadButton() const { return middle_; }
    PadButton* cancelPadButton() const { return cancel_; }
    QLineEdit* nominalEdit() const { return nominal_; }

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    QWidget* buildArt();
    QWidget* buildDescription();
    QWidget* buildNominal();
    QWidget* buildMeter();
    QWidget* buildMeasurement();
    QWidget* buildResult();
    QWidget* buildWarning();
    void act(void (KalibrierungModel::*what)());
    void onTick();
    void showNominalMenu(const QPoint& at);
    void finishIfDone();

    KalibrierungModel& model_;
    QTimer tick_;
    QTimer blink_;
    QTimer showNext_;
    int showNextDelayMs_ = KalibrierungModel::kShowNextMs;
    bool refreshing_ = false;

    QStackedWidget* pages_ = nullptr;
    StepList* steps_ = nullptr;
    QLabel* status_ = nullptr;
    PadButton* cancel_ = nullptr;
    PadButton* middle_ = nullptr;
    PadButton* right_ = nullptr;
    // Choice page.
    QLabel* methodHeading_ = nullptr;
    QRadioButton* methodCalibrator_ = nullptr;
    QRadioButton* methodMeter_ = nullptr;
    QLabel* micHeading_ = nullptr;
    std::array<QRadioButton*, 3> mics_{};
    // Description page.
    QLabel* descriptionHeading_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    // Nominal level and meter reading.
    QLineEdit* nominal_ = nullptr;
    QLabel* nominalHint_ = nullptr;
    QLineEdit* meter_ = nullptr;
    // Measurement page.
    QLabel* instructions_ = nullptr;
    CalSquares* squares_ = nullptr;
    QLabel* bigLabel_ = nullptr;
    QLabel* lastLine_ = nullptr;
    QLabel* hints_ = nullptr;
    QLabel* crest_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* summaryCalibrator_ = nullptr;
    QLabel* summaryNominal_ = nullptr;
    QCheckBox* ipControl_ = nullptr;
    // Result and warning pages.
    QLabel* resultHeading_ = nullptr;
    QLabel* resultText_ = nullptr;
    QLabel* resultLogLine_ = nullptr;
    QLabel* warningSymbol_ = nullptr;
    QLabel* warningHeader_ = nullptr;
    QLabel* warningText_ = nullptr;
};

}  // namespace sonvera
