#pragma once
// THinweise: the notes editor, not modal, so it can stay open while a
// measurement runs. Apply posts its OK code, Cancel, Escape and the close
// button its Cancel code (once); the main window then takes the text and
// frees the window.

#include <QWidget>

#include "report/MessProtokollModel.h"

class QPlainTextEdit;

namespace sonvera {

class NotifySink;
class PadButton;

class THinweise : public QWidget {
    Q_OBJECT
  public:
    explicit THinweise(QWidget* parent = nullptr);

    void SetMessageInfo(NotifySink* sink, int commandCancel, int commandOk);
    // In the record's form (CR LF line ends).
    void SetTheHints(const QString& theHints);
    QString GetTheHints() const;
    bool IsChanged() const { return model_.IsChanged(); }
    // The program is ending: closing reports nothing and lets the window go.
    void setShuttingDown() { shuttingDown_ = true; }

    QPlainTextEdit* mHinweise() const { return memo_; }
    PadButton* pbOk() const { return ok_; }
    PadButton* pbCancel() const { return cancel_; }

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    void finish(bool ok);

    HinweiseModel model_;
    NotifySink* sink_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    PadButton* ok_ = nullptr;
    PadButton* cancel_ = nullptr;
    bool reported_ = false;
    bool shuttingDown_ = false;
};

}  // namespace sonvera
