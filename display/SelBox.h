#pragma once
// TSelBox: an option mark (round radio-like mark with a label) without a
// window of its own. The state combines selection and availability.

#include <QString>

namespace sonvera {

class TSelBox {
  public:
    static constexpr int kEnabledSelected = 1;
    static constexpr int kEnabledUnselected = 2;
    static constexpr int kDisabledSelected = 3;
    static constexpr int kDisabledUnselected = 4;

    explicit TSelBox(double scale = 1.0) : myScale(scale) {}

    // Returns whether the state changed.
    bool SetStatus(bool isOn, bool isEnabled);
    // Ignored while disabled.
    void SetSelected(bool isSelected);
    // Keeps the selection (1 <-> 3, 2 <-> 4).
    void SetEnable(bool isEnabled);
    bool GetIsSelected() const { return myState == 1 || myState == 3; }
    bool GetIsEnabled() const { return myState == 1 || myState == 2; }
    // Toggles while enabled; returns whether it changed.
    bool DoClick();
    // Returns whether the text changed (compared without regard to case).
    bool SetLabel(const QString& text);
    // A text id of the text table in the current language.
    bool SetLabel(int textId);
    const QString& Label() const { return myLabel; }
    int State() const { return myState; }
    double Scale() const { return myScale; }
    void SetScale(double s) { myScale = s; }
    // Width for a label of the given measured text width.
    int WidthFor(int textWidth) const;

  private:
    int myState = kEnabledUnselected;
    QString myLabel;
    double myScale;
};

}  // namespace sonvera
