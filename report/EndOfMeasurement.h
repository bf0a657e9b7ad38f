#pragma once
// TEndOfMeasurement: the window a stopped measurement waits in until the
// operator has made the check after the measurement (or chosen to skip it),
// given the file password (or none) and pressed "Done". Not modal: the
// calibration wizard and the notes editor open beside it. It paints an
// EndOfMeasurementModel and reports through the notification sink:
// EditHints (1), CheckAfterMeasurement and EndMeasurementDone. It never
// closes itself: the main window releases it after EndMeasurementDone, or
// through release() at an emergency end.

#include <QTimer>
#include <QWidget>

#include "report/EndOfMeasurementModel.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;

namespace sonvera {

class NotifySink;
class PadButton;

class TEndOfMeasurement : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kShowPasswordMs = 3000;

    TEndOfMeasurement(bool allowPW, bool forcePW, NotifySink* sink, QWidget* parent = nullptr);

    void SetForceKal(bool needToKal);
    void SetKalDone(TDateTime kalTime, double pegelDiff);
    void setSavedFile(const QString& name);
    // The password field's text as typed.
    QString GetPW() const { return model_.GetPW(); }
    // The password the file is saved with (empty unless valid and confirmed).
    QString passwordForEnd() const { return model_.passwordForEnd(); }
    // Lets the window close: the main window is done with it.
    void release();

    const EndOfMeasurementModel& model() const { return model_; }
    QLineEdit* edPW() const { return pw_; }
    QLineEdit* edPW2() const { return pw2_; }
    QCheckBox* showPasswordBox() const { return show_; }
    QCheckBox* skipBox() const { return skip_; }
    PadButton* pbHints() const { return hints_; }
    PadButton* pbKal() const { return kal_; }
    PadButton* pbDone() const { return done_; }
    QLabel* passwordState() const { return state_; }
    QLabel* infoLabel() const { return info_; }

  protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void refresh();
    void done();
    void setPasswordsVisible(bool visible);

    EndOfMeasurementModel model_;
    NotifySink* sink_;
    QLabel* saved_ = nullptr;
    QLabel* pwLabel_ = nullptr;
    QLineEdit* pw_ = nullptr;
    QLabel* pw2Label_ = nullptr;
    QLineEdit* pw2_ = nullptr;
    QCheckBox* show_ = nullptr;
    QLabel* state_ = nullptr;
    QFrame* line_ = nullptr;
    QLabel* symbol_ = nullptr;
    QLabel* info_ = nullptr;
    QCheckBox* skip_ = nullptr;
    PadButton* hints_ = nullptr;
    PadButton* kal_ = nullptr;
    PadButton* done_ = nullptr;
    QTimer showTimer_;  // tPWShow: masks the passwords again
    bool released_ = false;
    bool asking_ = false;  // the skip question is open
    bool endPosted_ = false;
};

}  // namespace sonvera
