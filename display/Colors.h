#pragma once
// The colour roles of the two display layouts. Every window is drawn from
// these roles only, so switching the layout recolours the whole program.
// Colours are 32-bit ARGB (0xAARRGGBB); headless so tests can check the table.

#include <cstdint>

namespace sonvera {

inline constexpr int kLayoutSunny = 0;
inline constexpr int kLayoutDark = 1;

enum class ColorRole : int {
    WindowBackground,
    DialogBackground,
    Text,
    DisabledText,
    ControlBackground,
    ControlText,
    Frame,
    Hover,
    Accent,
    ButtonStroke,
    Outline,
    UnselectedMark,
    SwitchOff,
    SwitchOn,
    Selection,
    Progress,
    Neutral,
    State1,
    State2,
    State3,
    SymbolStroke,
    Count
};

using Argb = uint32_t;

constexpr Argb Rgb(int r, int g, int b, int a = 255) {
    return (static_cast<Argb>(a & 0xFF) << 24) | (static_cast<Argb>(r & 0xFF) << 16) |
           (static_cast<Argb>(g & 0xFF) << 8) | static_cast<Argb>(b & 0xFF);
}
constexpr int Red(Argb c) {
    return static_cast<int>((c >> 16) & 0xFF);
}
constexpr int Green(Argb c) {
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int Blue(Argb c) {
    return static_cast<int>(c & 0xFF);
}
constexpr int Alpha(Argb c) {
    return static_cast<int>((c >> 24) & 0xFF);
}
constexpr Argb WithAlpha(Argb c, int a) {
    return (c & 0x00FFFFFFu) | (static_cast<Argb>(a & 0xFF) << 24);
}

// A 24-bit colour of the standard controls (0x00BBGGRR) and back.
constexpr uint32_t ToTColor(Argb c) {
    return static_cast<uint32_t>(Blue(c)) << 16 | static_cast<uint32_t>(Green(c)) << 8 |
           static_cast<uint32_t>(Red(c));
}
constexpr Argb FromTColor(uint32_t bgr) {
    return Rgb(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
               static_cast<int>((bgr >> 16) & 0xFF));
}

// The colour of a role; a layout other than 0 counts as "Dark".
Argb LayoutColor(int layout, ColorRole role);

// Colour states of the level fields: 1 ok, 2 warning, 3 over the limit,
// anything else neutral.
Argb StateColor(int layout, int state);

// The layout every window draws in (written by the user-interface thread).
int CurrentLayout();
void SetCurrentLayout(int layout);

// Field corner radius in pixels, both layouts.
inline constexpr double kFieldRadius = 6.0;

}  // namespace sonvera
