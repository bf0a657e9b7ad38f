#include "display/Colors.h"

#include <array>
#include <atomic>

namespace sonvera {

namespace {

struct RolePair {
    Argb sunny;
    Argb dark;
};

// One row per role, in the order of ColorRole.
constexpr std::array<RolePair, static_cast<int>(ColorRole::Count)> kRoles = {{
    {Rgb(230, 230, 230), Rgb(0, 0, 0)},        // WindowBackground
    {Rgb(211, 211, 211), Rgb(31, 31, 31)},     // DialogBackground
    {Rgb(0, 0, 0), Rgb(230, 230, 230)},        // Text
    {Rgb(128, 128, 128), Rgb(70, 70, 70)},     // DisabledText
    {Rgb(224, 224, 224), Rgb(0, 0, 0)},        // ControlBackground
    {Rgb(0, 0, 0), Rgb(230, 230, 230)},        // ControlText
    {Rgb(51, 0, 153), Rgb(255, 255, 255)},     // Frame
    {Rgb(0, 177, 235), Rgb(169, 169, 169)},    // Hover
    {Rgb(0, 177, 235), Rgb(0, 177, 235)},      // Accent
    {Rgb(255, 255, 255), Rgb(255, 255, 255)},  // ButtonStroke
    {Rgb(0, 0, 0), Rgb(127, 127, 127)},        // Outline
    {Rgb(230, 230, 230), Rgb(191, 191, 191)},  // UnselectedMark
    {Rgb(191, 191, 191), Rgb(191, 191, 191)},  // SwitchOff
    {Rgb(0, 255, 102), Rgb(0, 255, 102)},      // SwitchOn
    {Rgb(0, 0, 0), Rgb(230, 230, 230)},        // Selection
    {Rgb(111, 111, 111), Rgb(95, 95, 95)},     // Progress
    {Rgb(211, 211, 211), Rgb(192, 192, 208)},  // Neutral
    {Rgb(0, 255, 102), Rgb(0, 255, 102)},      // State1
    {Rgb(241, 229, 19), Rgb(241, 229, 19)},    // State2
    {Rgb(230, 76, 88), Rgb(230, 76, 88)},      // State3
    {Rgb(0, 0, 0), Rgb(255, 255, 255)},        // SymbolStroke
}};

std::atomic<int> gLayout{kLayoutDark};

}  // namespace

int CurrentLayout() {
    return gLayout.load(std::memory_order_relaxed);
}

void SetCurrentLayout(int layout) {
    gLayout.store(layout == kLayoutSunny ? kLayoutSunny : kLayoutDark, std::memory_order_relaxed);
}

Argb LayoutColor(int layout, ColorRole role) {
    const int i = static_cast<int>(role);
    if (i < 0 || i >= static_cast<int>(kRoles.size())) return Rgb(0, 0, 0);
    return layout == kLayoutSunny ? kRoles[i].sunny : kRoles[i].dark;
}

Argb StateColor(int layout, int state) {
    switch (state) {
        case 1:
            return LayoutColor(layout, ColorRole::State1);
        case 2:
            return LayoutColor(layout, ColorRole::State2);
        case 3:
            return LayoutColor(layout, ColorRole::State3);
        default:
            return LayoutColor(layout, ColorRole::Neutral);
    }
}

}  // namespace sonvera
