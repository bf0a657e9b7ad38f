/*
 * Holds an option mark's selection and availability in one state number, so enabling or disabling
 * moves between paired states and keeps the selection. Clicks and SetSelected() do nothing while
 * disabled, whereas SetStatus() sets both parts regardless.
 */
#include "display/SelBox.h"

#include "display/DrawModel.h"
#include "presets/TextTable.h"

namespace sonvera {

bool TSelBox::SetStatus(bool isOn, bool isEnabled) {
    const int next = isEnabled ? (isOn ? kEnabledSelected : kEnabledUnselected)
                               : (isOn ? kDisabledSelected : kDisabledUnselected);
    const bool changed = next != myState;
    myState = next;
    return changed;
}

void TSelBox::SetSelected(bool isSelected) {
    if (!GetIsEnabled()) return;
    myState = isSelected ? kEnabledSelected : kEnabledUnselected;
}

void TSelBox::SetEnable(bool isEnabled) {
    SetStatus(GetIsSelected(), isEnabled);
}

bool TSelBox::DoClick() {
    if (!GetIsEnabled()) return false;
    myState = myState == kEnabledSelected ? kEnabledUnselected : kEnabledSelected;
    return true;
}

bool TSelBox::SetLabel(const QString& text) {
    // The new text is stored even when only its case differs, so false does not mean the label is
    // identical.
    const bool changed = text.compare(myLabel, Qt::CaseInsensitive) != 0;
    myLabel = text;
    return changed;
}

bool TSelBox::SetLabel(int textId) {
    return SetLabel(GetText(textId));
}

int TSelBox::WidthFor(int textWidth) const {
    return textWidth + RoundPx(23 * myScale);
}

}  // namespace sonvera
