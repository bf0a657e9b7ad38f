#pragma once
// TsvpOptionen: the options dialog ("Optionen Sonvera PRO"), eight pages on
// drawn tabs over SvpOptionenModel. Every control edits the model only; the
// main window takes the model back on OK (Apply, Enter) and drops it on
// Cancel (Escape). Stays on top, fixed size.

#include <QDialog>
#include <functional>

#include "shell/SvpOptionenModel.h"

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;

namespace sonvera {

class LayoutTabWidget;
class PadButton;
class AddressList;
class TDMXData;

class TsvpOptionen : public QDialog {
    Q_OBJECT
  public:
    TsvpOptionen(SvpOptionenModel& model, QWidget* parent = nullptr);

    // Shows a page (an index outside 0..7 shows "Display").
    void Select_Window(int windowId);
    int GetSelectedWindowID() const;

    // The folder and file dialogs and the colour dialog; tests and the
    // renderer replace them. Empty / invalid: cancelled.
    using PathChooser = std::function<QString(const QString& start)>;
    void setFolderChooser(PathChooser f) { chooseFolder_ = std::move(f); }
    void setFileChooser(PathChooser f) { chooseFile_ = std::move(f); }
    // The Art-Net object whose scenes the three scene buttons edit; without
    // one the buttons are not offered.
    void setDmxData(TDMXData* dmx);

    LayoutTabWidget* tabs() const { return tabs_; }
    QComboBox* fieldCombo(int field) const { return fields_[field & 3]; }
    QComboBox* combo(OptionsList list) const;
    // A check box by its object name (the setting it edits, e.g. "ShowInfo").
    QCheckBox* checkBox(const QString& name) const;
    QSpinBox* portEdit() const { return port_; }
    AddressList* addressList() const { return addresses_; }
    QLabel* addressLabel() const { return addressLabel_; }
    QLabel* folderLabel() const { return folder_; }
    QLabel* fileLabel() const { return file_; }
    QSlider* recSlider(int which) const { return rec_[which % 3]; }
    QLineEdit* dmxIpEdit() const { return dmxIp_; }
    PadButton* applyButton() const { return apply_; }
    PadButton* cancelButton() const { return cancel_; }

    // Pixels per inch / 96.
    double scale() const { return localSf_; }

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    QWidget* buildLayoutPage();
    QWidget* buildSavePage();
    QWidget* buildIpPage();
    QWidget* buildInfoPage();
    QWidget* buildRecordingPage();
    QWidget* buildDmxPage();
    QWidget* buildCalLogPage();
    QWidget* buildSonstigesPage();
    QComboBox* makeCombo(OptionsList list, QWidget* parent);
    QCheckBox* makeCheck(const char* name, int textId, QWidget* parent,
                         std::function<void(bool)> onToggle);
    // Sets every control from the model, without echo.
    void showModel();

    SvpOptionenModel& model_;
    double localSf_ = 1.0;
    bool showing_ = false;
    PathChooser chooseFolder_, chooseFile_;
    LayoutTabWidget* tabs_ = nullptr;
    QComboBox* fields_[4] = {};
    QComboBox* combos_[7] = {};
    QComboBox* clCombos_[2] = {};
    QSpinBox* port_ = nullptr;
    AddressList* addresses_ = nullptr;
    QLabel* addressLabel_ = nullptr;
    QLabel* folder_ = nullptr;
    QLabel* file_ = nullptr;
    QSlider* rec_[3] = {};
    QLabel* recLabels_[3] = {};
    QWidget* colours_[4] = {};
    QLineEdit* dmxIp_ = nullptr;
    QLineEdit* dmxPort_ = nullptr;
    QSpinBox* dmxNode_ = nullptr;
    QSpinBox* dmxUni_ = nullptr;
    TDMXData* dmx_ = nullptr;
    PadButton* scenes_[3] = {};
    PadButton* apply_ = nullptr;
    PadButton* cancel_ = nullptr;
};

// The address list of the communication page: one row per local address
// with a switch, the address in bold and its adapter's description. A click
// or a drag over the "off" half of a switch that is on turns the address off,
// over the "on" half of one that is off turns it on.
class AddressList : public QWidget {
    Q_OBJECT
  public:
    AddressList(SvpOptionenModel& model, double scale, QWidget* parent = nullptr);
    // The switch of a row in widget coordinates (its "off" half is left).
    QRect switchRect(int row) const;
    int rowHeight() const;

  signals:
    void changed();

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

  private:
    void hit(QPoint at);

    SvpOptionenModel& model_;
    double scale_;
};

}  // namespace sonvera
