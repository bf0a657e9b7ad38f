// The drawn controls' geometry and state without a window.
#include <gtest/gtest.h>

#include "display/Colors.h"
#include "display/DrawModel.h"
#include "display/Schalter.h"
#include "display/SelBox.h"

using namespace sonvera;

// Sizes, hit areas, states and colours of the controls are computed from plain numbers, so each
// test compares them with exact results. The switch, the selection box and the pad button keep a
// state that calls change step by step, and their setters report whether anything changed. The
// remaining tests check functions that derive placement, geometry, colours or text from their
// arguments.
TEST(Switch, HeightFollowsWidthAndCentreLineHitsBothHalves) {
    TSchalterH sw;
    sw.SetWidth(33);
    EXPECT_EQ(sw.GetHeight(), 17);
    sw.SetPos({100, 50});
    const Box b = sw.BoundsRect();
    // Half the width and half the height are rounded down to find the corner: 100 - 16 = 84 and 50
    // - 8 = 42. Adding 33 and 17 gives the far edges.
    EXPECT_EQ(b, (Box{84, 42, 117, 59}));
    EXPECT_TRUE(sw.IsOff(100, 50));
    EXPECT_TRUE(sw.IsOn(100, 50));
    EXPECT_TRUE(sw.IsOff(84, 42));  // edges included
    EXPECT_TRUE(sw.IsOn(117, 59));
    EXPECT_FALSE(sw.IsOn(99, 50));
    EXPECT_FALSE(sw.IsOff(101, 50));
    EXPECT_FALSE(sw.IsOff(83, 50));
    EXPECT_FALSE(sw.IsOn(110, 60));
}

TEST(Switch, DisabledReportsNoHitAndMovingRecomputes) {
    TSchalterH sw;
    sw.SetWidth(66);
    sw.SetPos({50, 50});
    EXPECT_TRUE(sw.SetEnabled(false));
    EXPECT_FALSE(sw.SetEnabled(false));
    EXPECT_FALSE(sw.IsOff(40, 50));
    EXPECT_FALSE(sw.IsOn(60, 50));
    sw.SetEnabled(true);
    // At x = 50 the switch reached from 17 to 83. After the move, 40 lies outside and 190 is in
    // the left half, so the hit areas must follow the position.
    sw.SetPos({200, 50});
    EXPECT_FALSE(sw.IsOff(40, 50));
    EXPECT_TRUE(sw.IsOff(190, 50));
}

TEST(SelBox, DisabledKeepsItsSelection) {
    TSelBox box;
    EXPECT_EQ(box.State(), TSelBox::kEnabledUnselected);
    box.SetEnable(false);
    // Selecting a disabled box has no effect, and enabling it later does not bring the selection
    // back.
    box.SetSelected(true);
    EXPECT_FALSE(box.GetIsSelected());
    EXPECT_FALSE(box.DoClick());
    box.SetEnable(true);
    EXPECT_EQ(box.State(), TSelBox::kEnabledUnselected);
    EXPECT_TRUE(box.DoClick());
    EXPECT_TRUE(box.GetIsSelected());
    box.SetEnable(false);
    EXPECT_EQ(box.State(), TSelBox::kDisabledSelected);
    box.SetEnable(true);
    EXPECT_EQ(box.State(), TSelBox::kEnabledSelected);
    EXPECT_FALSE(box.SetStatus(true, true));
    EXPECT_TRUE(box.SetStatus(false, false));
    EXPECT_TRUE(box.SetLabel(QStringLiteral("Leq")));
    // Labels are compared without regard to case, so this is no change.
    EXPECT_FALSE(box.SetLabel(QStringLiteral("LEQ")));
}

TEST(PadButton, TagFollowsTheMouseAndDecidesTheLook) {
    int tag = padtag::kIdle;
    // The tag holds hovering and pressing separately: leaving with the button down keeps the
    // press, and coming back restores both.
    tag = padtag::Enter(tag);
    EXPECT_EQ(tag, padtag::kHover);
    tag = padtag::Press(tag);
    EXPECT_EQ(tag, padtag::kHeldHover);
    tag = padtag::Leave(tag);
    EXPECT_EQ(tag, padtag::kHeld);
    tag = padtag::Enter(tag);
    EXPECT_EQ(tag, padtag::kHeldHover);
    tag = padtag::Release(tag);
    EXPECT_EQ(tag, padtag::kHover);

    struct Case {
        int tag;
        double inset;
        int alpha;
        double stroke;  // at scale 2
    };
    for (const Case& c : {Case{0, 1.5, 40, 0.0}, Case{1, 1.0, 200, 2.0}, Case{257, 3.0, 255, 6.0},
                          Case{256, 1.5, 255, 3.0}}) {
        const PadButtonLook look = PadButtonLookFor(c.tag, 2.0);
        EXPECT_DOUBLE_EQ(look.inset, c.inset) << c.tag;
        EXPECT_EQ(look.fillAlpha, c.alpha) << c.tag;
        EXPECT_DOUBLE_EQ(look.strokeWidth, c.stroke) << c.tag;
    }
}

TEST(PadButton, Widths) {
    EXPECT_EQ(PadButtonWidth(8, 1.0), 110);
    EXPECT_EQ(PadButtonWidth(8, 2.0), 110);
    // The label gets 32 added, so 100 gives 132, while 8 would give 40 and is raised to the
    // minimum of 110.
    EXPECT_EQ(PadButtonWidth(100, 1.0), 132);
    // A label of 300 is too wide for the limit of 200 and is cut to 200 - 64 before the 32 are
    // added. A limit of 0 means none, and here the scale doubles the minimum size to 220 by 66.
    EXPECT_EQ(PadButtonSizeForLabel(300, 200, 1.0), QPoint(200 - 64 + 32, 33));
    EXPECT_EQ(PadButtonSizeForLabel(10, 0, 2.0), QPoint(220, 66));
}

TEST(Placement, FitIntoWorkArea) {
    const Box area{0, 0, 1920, 1040};
    // This box is 2000 wide and cannot fit, so its left edge wins and the right side sticks out.
    EXPECT_EQ(FitIntoWorkArea({100, 100, 2100, 300}, area), QPoint(0, 100));
    EXPECT_EQ(FitIntoWorkArea({-50, -10, 150, 90}, area), QPoint(0, 0));
    EXPECT_EQ(FitIntoWorkArea({1900, 1000, 2000, 1100}, area), QPoint(1820, 940));
    // The area of a second screen need not start at 0, so positions are kept relative to its own
    // left edge.
    EXPECT_EQ(FitIntoWorkArea({1920, 0, 2020, 100}, {1920, 0, 3840, 1080}), QPoint(1920, 0));
}

TEST(Svg, RecolorReplacesStrokeAndFillOnly) {
    const QString plain = QStringLiteral("<path d=\"M0 0\" style=\"color:#123456\"/>");
    EXPECT_EQ(RecolorSvg(plain, Rgb(1, 2, 3)), plain);
    // The short form #abc must be replaced as a whole by six digits.
    EXPECT_EQ(RecolorSvg(QStringLiteral("stroke:#000000;fill:#ffffff;fill:#abc"), Rgb(0, 177, 235)),
              QStringLiteral("stroke:#00B1EB;fill:#00B1EB;fill:#00B1EB"));
}

TEST(ProgressBar, FractionSetsTheFilledRows) {
    const Box field{0, 0, 200, 100};
    const ProgressBarGeometry empty = ProgressBarFor(field, 0.0);
    EXPECT_EQ(empty.barLeft, 190);
    EXPECT_EQ(empty.fillTop, 100);  // nothing filled
    EXPECT_DOUBLE_EQ(empty.quarterY[1], 50.0);
    EXPECT_EQ(ProgressBarFor(field, 1.0).fillTop, 0);
    // A fraction above 1 is treated as full.
    EXPECT_EQ(ProgressBarFor(field, 2.0).fillTop, 0);
    EXPECT_DOUBLE_EQ(ProgressBarRadius(0.5, 100), 25.0);
    // The radius is limited to half the shorter side, 40 / 2 = 20.
    EXPECT_DOUBLE_EQ(FieldFrameRadius(30, {0, 0, 40, 100}), 20.0);
}

TEST(Colors, LayoutsDifferWhereTheyShould) {
    EXPECT_EQ(LayoutColor(kLayoutSunny, ColorRole::WindowBackground), Rgb(230, 230, 230));
    EXPECT_EQ(LayoutColor(kLayoutDark, ColorRole::WindowBackground), Rgb(0, 0, 0));
    EXPECT_EQ(LayoutColor(kLayoutDark, ColorRole::UnselectedMark), Rgb(191, 191, 191));
    // An unknown layout number falls back to the dark layout.
    EXPECT_EQ(LayoutColor(7, ColorRole::Text), LayoutColor(kLayoutDark, ColorRole::Text));
    EXPECT_EQ(StateColor(kLayoutSunny, 9), Rgb(211, 211, 211));
    // TColor keeps red in the lowest byte and blue in the third, so the order is reversed in both
    // directions.
    EXPECT_EQ(ToTColor(Rgb(0x11, 0x22, 0x33)), 0x332211u);
    EXPECT_EQ(FromTColor(0x332211u), Rgb(0x11, 0x22, 0x33));
}

TEST(Helpers, IconSquareMemoAndInformationText) {
    // The icon is a centred square of 22 times the scale: 50 - 11 = 39 and 20 - 11 = 9.
    EXPECT_EQ(IconSquare({0, 0, 100, 40}, 1.0), (Box{39, 9, 61, 31}));
    EXPECT_EQ(IconSquare({10, 10, 54, 54}, 2.0), (Box{10, 10, 54, 54}));
    // Text counts as content only from six characters on.
    EXPECT_FALSE(MemoHasContent(QStringLiteral("12345")));
    EXPECT_TRUE(MemoHasContent(QStringLiteral("123456")));
}
