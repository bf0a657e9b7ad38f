#pragma once
// TOptionenMessung: the measurement options, a modal dialog on two tabs,
// the preset list with the selected preset's limits, and the editor of the
// user-defined preset. It paints OptionenMessungModel and forwards every
// edit to it; the model keeps the user preset current. Apply (Enter) ends
// with Accepted, Cancel (Escape) with Rejected after the model has put the
// user preset back.

#include <QDialog>
#include <functional>

#include "presets/OptionenMessungModel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QKeyEvent;
class QSpinBox;
class QTabWidget;

namespace sonvera {

class PadButton;

class TOptionenMessung : public QDialog {
    Q_OBJECT
  public:
    TOptionenMessung(OptionenMessungModel& model, QWidget* parent = nullptr);

    // The file dialogs of Load and Save: given the folder, the name chosen
    // (empty: cancelled). Tests and the renderer replace them.
    using FileChooser = std::function<QString(const QString& folder)>;
    void setLoadChooser(FileChooser f) { chooseLoad_ = std::move(f); }
    void setSaveChooser(FileChooser f) { chooseSave_ = std::move(f); }

    QTabWidget* tabs() const { return tabs_; }
    QListWidget* presetList() const { return list_; }
    QLabel* infoLabel() const { return info_; }
    QComboBox* combo(OptionList list) const;
    QSpinBox* spin(OptionLevel level) const;
    QCheckBox* checkBox(OptionCheck c) const;
    QCheckBox* monitorBox(int entry) const { return monitor_[entry]; }
    QLineEdit* descriptionEdit() const { return description_; }
    PadButton* loadButton() const { return load_; }
    PadButton* saveButton() const { return save_; }
    PadButton* applyButton() const { return apply_; }
    PadButton* cancelButton() const { return cancel_; }

    void reject() override;

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    QWidget* buildPresetPage();
    QWidget* buildEditorPage();
    void fillPresetList();
    void showPresetInfo();
    // Sets every control of the editor from the model, without echo.
    void showEditor();
    void loadFile();
    void saveFile();

    OptionenMessungModel& model_;
    FileChooser chooseLoad_, chooseSave_;
    bool showing_ = false;  // the controls are being set from the model
    QTabWidget* tabs_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* info_ = nullptr;
    QComboBox* combos_[std::size(kOptionLists)] = {};
    QSpinBox* spins_[4] = {};
    QCheckBox* checks_[4] = {};
    QCheckBox* monitor_[3] = {};
    QLineEdit* description_ = nullptr;
    PadButton* load_ = nullptr;
    PadButton* save_ = nullptr;
    PadButton* apply_ = nullptr;
    PadButton* cancel_ = nullptr;
};

}  // namespace sonvera
