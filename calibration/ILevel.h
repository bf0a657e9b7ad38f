#pragma once
// TiLevel: the peak headroom warning shown after the start check when the
// measurement chain cannot show the peak limit. It paints a HeadroomContent,
// lets the operator describe how the peak is limited otherwise (the memo
// mLimit, the record's limit text) and closes with a HeadroomResult.

#include <QDialog>

#include "calibration/StartCheck.h"

class QPlainTextEdit;

namespace sonvera {

class PadButton;

class TiLevel : public QDialog {
    Q_OBJECT
  public:
    explicit TiLevel(QWidget* owner = nullptr);

    void setContent(const HeadroomContent& content);
    // The memo's text as the operator left it.
    QString limitText() const;

    PadButton* cancelButton() const { return cancel_; }
    PadButton* calibrateButton() const { return calibrate_; }
    PadButton* startButton() const { return start_; }
    QPlainTextEdit* mLimit() const { return mLimit_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    void relayout();

    HeadroomContent content_;
    QPlainTextEdit* mLimit_;
    PadButton* cancel_;
    PadButton* calibrate_;
    PadButton* start_;
    QRect heading_, body_;
};

HeadroomAnswer ShowHeadroomWarning(const HeadroomContent& content, QWidget* owner);

}  // namespace sonvera
