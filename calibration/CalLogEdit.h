#pragma once
// TCalLogEdit: the remark editor of a calibration log entry. It shows which
// entry it edits (kind, time, calibrator) above the remark; OK stores the
// remark in the log and closes, Cancel closes. The owner saves the log when
// remarkStored() arrives. Modal, so that no entry can be removed from the
// log while its remark is being edited.

#include <QDialog>

#include "calibration/CalLogEditModel.h"

class QLabel;
class QPlainTextEdit;

namespace sonvera {

class PadButton;
class TCalLog;

class TCalLogEdit : public QDialog {
    Q_OBJECT
  public:
    explicit TCalLogEdit(TCalLog* log, QWidget* parent = nullptr);

    // Loads the entry's remark for editing; false when there is no log or
    // the index is invalid.
    bool InitLog(int eId, int mode);
    const CalLogEditModel& model() const { return model_; }

    QPlainTextEdit* mEdit() const { return edit_; }
    PadButton* okButton() const { return ok_; }
    PadButton* cancelButton() const { return cancel_; }
    QLabel* headerLabel() const { return header_; }

  signals:
    // The remark of the entry (its index now) was stored in the log.
    void remarkStored(int entry);

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void storeAndClose();

    CalLogEditModel model_;
    QLabel* header_ = nullptr;
    QPlainTextEdit* edit_ = nullptr;
    PadButton* ok_ = nullptr;
    PadButton* cancel_ = nullptr;
};

}  // namespace sonvera
