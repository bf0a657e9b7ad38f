#pragma once
// TEditKorr: the editor of the description of an immission location or of
// the measurement position, opened from the main menu. Not modal: closing it
// reports to the main window through the notification sink, "Apply" with
// KorrEditorClosed 1, "Cancel", Escape and the window's close button with 0
// (once per window); the main window then takes text and mode and frees it.
// Apply is offered only while the first line is long enough; in its place
// the window says why.

#include <QWidget>

#include "calibration/EditKorrModel.h"

class QLabel;
class QPlainTextEdit;

namespace sonvera {

class NotifySink;
class PadButton;

class TEditKorr : public QWidget {
    Q_OBJECT
  public:
    explicit TEditKorr(NotifySink* sink, QWidget* parent = nullptr);

    // True when the mode changed; sets the caption and the lines.
    bool SetMode(int newMode);
    int Getmode() const { return model_.Getmode(); }
    // Fills the text; returns whether Apply is available.
    bool SetIt(const QString& theText);
    QString GetIt() const;

    const EditKorrModel& model() const { return model_; }
    QPlainTextEdit* mDaten() const { return edit_; }
    PadButton* applyButton() const { return apply_; }
    PadButton* cancelButton() const { return cancel_; }
    QLabel* hintLabel() const { return hint_; }

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void textChanged();
    void finish(bool apply);

    NotifySink* sink_;
    EditKorrModel model_;
    QLabel* explanation_ = nullptr;  // the model's lines that are not empty
    QPlainTextEdit* edit_ = nullptr;
    QLabel* hint_ = nullptr;
    PadButton* apply_ = nullptr;
    PadButton* cancel_ = nullptr;
    bool reported_ = false;  // KorrEditorClosed was posted
};

}  // namespace sonvera
