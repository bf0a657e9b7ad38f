#pragma once
// TGrundeinstellung: the basic settings dialog ("Configuration"), two
// columns of option marks over GrundeinstellungModel. A click on a mark goes
// to the model; Apply (Enter) ends with Accepted, Cancel (Escape) with
// Rejected. Stays on top, fixed size, centred on the screen.

#include <QDialog>

#include "shell/GrundeinstellungModel.h"

class QKeyEvent;
class QSpinBox;

namespace sonvera {

class PadButton;

// One option mark as a widget: paints its TSelBox, forwards a left click.
class SelBoxView : public QWidget {
    Q_OBJECT
  public:
    SelBoxView(const TSelBox& mark, const QString& label, double scale, QWidget* parent);

  signals:
    void clicked();

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;

  private:
    const TSelBox& mark_;
    TSelBox painted_;
};

class TGrundeinstellung : public QDialog {
    Q_OBJECT
  public:
    TGrundeinstellung(GrundeinstellungModel& model, QWidget* parent = nullptr);

    SelBoxView* view(BasicBox b) const { return views_[static_cast<size_t>(b)]; }
    QSpinBox* kalInterval() const { return kal_; }
    QSpinBox* offInterval() const { return off_; }
    PadButton* applyButton() const { return apply_; }
    PadButton* cancelButton() const { return cancel_; }

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void refresh();

    GrundeinstellungModel& model_;
    double mySf_ = 1.0;
    SelBoxView* views_[static_cast<size_t>(BasicBox::Count)] = {};
    QSpinBox* kal_ = nullptr;
    QSpinBox* off_ = nullptr;
    PadButton* apply_ = nullptr;
    PadButton* cancel_ = nullptr;
};

}  // namespace sonvera
