#pragma once
// TSelectDisplay: the non-modal list of display modes from which the operator
// picks what one level field shows. It paints what SelectDisplayModel decides
// and hands the choice to its receiver as NotifyCode::DisplaySelected (the
// mode with the field, or kSelectCancelled); the receiver then frees it.

#include <QWidget>

#include "display/SelectDisplayModel.h"

namespace sonvera {

class NotifySink;
class PadButton;

class TSelectDisplay : public QWidget {
    Q_OBJECT
  public:
    explicit TSelectDisplay(QWidget* owner = nullptr);

    // The receiver of the result (the main window's sink); null: the
    // buttons post nothing.
    void SetMeHa(NotifySink* receiver) { myMeHa = receiver; }
    // The mode shown now in a field 1..4 (any other field: no selection and
    // the general caption).
    void SetCurrentId(int newId, int targetId);
    int GetCurrentId() const { return model_.GetCurrentId(); }
    // Filter codes of the Leq and the peak, for the units of the RMS rows.
    void setFilters(int leqFilter, int peakFilter);
    // The program's language changed: caption, rows and buttons follow.
    void retranslate();

    const SelectDisplayModel& model() const { return model_; }
    int yStep() const { return sizes_.yStep; }
    // A row of the list, in window coordinates.
    QRect rowRect(int row) const;
    QRect bottomRect() const;
    PadButton* okButton() const { return ok_; }
    PadButton* cancelButton() const { return cancel_; }
    // The result has been posted; later clicks post nothing.
    bool answered() const { return answered_; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void relayout();
    void selectionChanged();
    void answer(int64_t result);
    void paintList(QPainter& p, int layout, int langId);
    void paintBottom(QPainter& p, int layout, int langId);

    SelectDisplayModel model_;
    SelectDisplaySizes sizes_;
    NotifySink* myMeHa = nullptr;
    PadButton* ok_;
    PadButton* cancel_;
    bool answered_ = false;
};

}  // namespace sonvera
