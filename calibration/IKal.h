#pragma once
// TiKal: the start check window shown before a measurement that is not
// started automatically. It paints a StartCheckContent (where, what, which
// file, the calibration's state) and closes with a StartCheckResult; it
// decides nothing itself.

#include <QDialog>

#include "calibration/StartCheck.h"

namespace sonvera {

class PadButton;

class TiKal : public QDialog {
    Q_OBJECT
  public:
    explicit TiKal(QWidget* owner = nullptr);

    // Lays the window out for the content: its height follows the text.
    void setContent(const StartCheckContent& content);

    PadButton* cancelButton() const { return cancel_; }
    PadButton* calibrateButton() const { return calibrate_; }
    PadButton* startButton() const { return start_; }
    // The text areas a click answers from (window coordinates).
    QRect locationArea() const { return location_; }
    QRect modeArea() const { return mode_; }
    QRect errorArea() const { return error_; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void finish(StartCheckResult r) { done(static_cast<int>(r)); }
    void relayout();

    StartCheckContent content_;
    PadButton* cancel_;
    PadButton* calibrate_;
    PadButton* start_;
    QRect location_, mode_, file_, error_, symbol_;
};

// Shows the window modally and returns how it was closed (Cancel for the
// close box and for a window closed from outside).
StartCheckResult ShowStartCheck(const StartCheckContent& content, QWidget* owner);

}  // namespace sonvera
