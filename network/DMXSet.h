#pragma once
// The scene editor window: a grid of 80 channels with their values, a scroll
// bar over the rows of ten, a value slider for the selected channel and a
// context menu of fixed values. Everything it decides lives in DMXSetModel.

#include <QDialog>

#include "network/DMXSetModel.h"

class QScrollBar;
class QSlider;

namespace sonvera {

class DmxGrid;

class TDMXSetup : public QDialog {
    Q_OBJECT
  public:
    // Opens on one scene (dmx::kModeEditNormal .. kModeEditOver); OK keeps
    // the edits, Cancel restores the settings of the moment of opening.
    TDMXSetup(TDMXData& data, int mode, QWidget* parent = nullptr);
    ~TDMXSetup() override;

    DMXSetModel& model() { return model_; }
    QScrollBar* scrollBar() const { return scroll_; }
    QSlider* slider() const { return slider_; }
    // The context menu's actions for the selected channel (heading first).
    void showChannelMenu(const QPoint& globalPos);

    void done(int result) override;

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void refresh();

    DMXSetModel model_;
    DmxGrid* grid_ = nullptr;
    QScrollBar* scroll_ = nullptr;
    QSlider* slider_ = nullptr;
};

}  // namespace sonvera
