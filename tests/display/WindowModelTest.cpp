// The message and information windows' layout, placement and results.
#include <gtest/gtest.h>

#include "display/InfoWindowModel.h"
#include "display/MessageModel.h"

using namespace sonvera;

// Checks the layout, placement and close-result functions on plain numbers, without creating a
// window. The layout cases fill an input struct, call the function and compare edges, with a right
// or bottom edge being the first position outside its box. The placement and close cases instead
// run fixed inputs against expected points and codes.
TEST(MessageLayout, ButtonsSitAtThePanelEdges) {
    MessageLayoutInput in;
    in.textWidth = 200;
    in.textHeight = 48;
    in.showLeft = in.showRight = true;
    in.leftLabelWidth = 40;
    in.rightLabelWidth = 40;
    const MessageLayout L = LayoutMessage(in);
    // A text width of 200 does not fill the window, so its minimum width applies.
    EXPECT_EQ(L.clientWidth, 400);
    EXPECT_EQ(L.textArea.height(), 48 + 32);
    EXPECT_EQ(L.leftButton.left, L.panel.left + 16);
    EXPECT_EQ(L.rightButton.right, L.panel.right - 16);
    EXPECT_EQ(L.leftButton.width(), 110);
    EXPECT_EQ(L.panel.top, L.textArea.bottom);
    EXPECT_EQ(L.clientHeight, L.panel.bottom + L.frame);
    EXPECT_EQ(L.panel.height(), 32 + 33);
}

TEST(MessageLayout, WideContentWidensTheWindow) {
    MessageLayoutInput in;
    in.scale = 1.5;
    in.textWidth = 700;  // one long word
    in.textHeight = 20;
    in.showRight = true;
    in.rightLabelWidth = 60;
    const MessageLayout L = LayoutMessage(in);
    // The margin of 16 grows to 24 at scale 1.5, so the text area is 748 wide.
    EXPECT_EQ(L.textArea.width(), 700 + 2 * 24);
    EXPECT_EQ(L.clientWidth, L.textArea.width() + 2 * L.frame);
    EXPECT_EQ(L.rightButton.right, L.panel.right - 24);

    // Two wide labels never overlap.
    MessageLayoutInput b;
    b.showLeft = b.showRight = true;
    b.leftLabelWidth = b.rightLabelWidth = 250;
    const MessageLayout M = LayoutMessage(b);
    EXPECT_LE(M.leftButton.right + 16, M.rightButton.left);
}

TEST(MessageLayout, ShortLabelsHideTheirButton) {
    EXPECT_FALSE(MessageButtonShown(QStringLiteral("-")));
    EXPECT_FALSE(MessageButtonShown(QString()));
    EXPECT_TRUE(MessageButtonShown(QStringLiteral("OK")));
}

TEST(InfoLayout, WidthLimitAndScrolling) {
    // With -1 the limit is 30% of the screen width, 1920 giving 576, but at least 250: 600 would
    // give only 180. An explicit 400 is kept.
    EXPECT_EQ(InfoTextWidthLimit(-1, 1920, 1.0), 576);
    EXPECT_EQ(InfoTextWidthLimit(-1, 600, 1.0), 250);
    EXPECT_EQ(InfoTextWidthLimit(400, 1920, 1.0), 400);

    InfoLayoutInput in;
    in.textWidth = 100;
    in.textHeight = 200;
    in.workAreaHeight = 1000;
    const InfoLayout small = LayoutInfoWindow(in);
    EXPECT_FALSE(small.scroll);
    EXPECT_EQ(small.clientWidth, 250 + 30);
    // 278 stays below the height cap, which is 80% of the work area, here 800.
    EXPECT_EQ(small.clientHeight, 200 + 23 + 15 + 40);

    in.textHeight = 2000;
    in.lineStep = 16;
    const InfoLayout tall = LayoutInfoWindow(in);
    EXPECT_TRUE(tall.scroll);
    // Unscrolled, this text would need 2000 + 78 = 2078, so the height is capped and a scroll bar
    // widens the window by 21.
    EXPECT_EQ(tall.clientHeight, 800);
    EXPECT_EQ(tall.clientWidth, 250 + 30 + 20 + 1);
    EXPECT_EQ(tall.visibleTextHeight, 800 - 23 - 40);
    // 125 text lines less 46 whole visible lines, plus one: 80. The extra step is needed to reach
    // the rows left over by the division.
    EXPECT_EQ(tall.scrollMax, 2000 / 16 - 737 / 16 + 1);
    // Positions count lines and the result counts pixel rows. Position 80 would give row 1280, so
    // it is held at 1263, and negative positions are held at 0.
    EXPECT_EQ(InfoTopRow(3, 16, 2000, 737), 48);
    // The last position never shows rows past the end of the text.
    EXPECT_EQ(InfoTopRow(tall.scrollMax, 16, 2000, 737), 2000 - 737);
    EXPECT_EQ(InfoTopRow(-2, 16, 2000, 737), 0);
}

TEST(InfoPlacement, AnchorsAndWorkAreaEdges) {
    const Box area{0, 0, 1920, 1040};
    struct Case {
        int x, y;
        InfoPlacement p;
        QPoint expected;
    };
    // The window is 300 by 200. Centre subtracts half of that, BottomRight all of it, and the
    // result is then shifted into the area. A coordinate of -1 centres that axis alone: in the
    // last case x is (1920 - 300) / 2 = 810, while y is still 300 - 200 = 100.
    const Case cases[] = {
        {100, 100, InfoPlacement::TopLeft, {100, 100}},
        {500, 500, InfoPlacement::Centre, {350, 400}},
        {0, 0, InfoPlacement::BottomRight, {0, 0}},         // pulled back into the area
        {1000, 1000, InfoPlacement::TopLeft, {1000, 840}},  // moved up by the overhang
        {1900, 50, InfoPlacement::TopLeft, {1620, 50}},
        {-1, -1, InfoPlacement::TopLeft, {810, 420}},  // centred in the area
        {-1, 300, InfoPlacement::BottomRight, {810, 100}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaceInfoWindow(c.x, c.y, 300, 200, c.p, area), c.expected)
            << c.x << "," << c.y << " placement " << static_cast<int>(c.p);
    }
}

TEST(InfoClose, ResultsRespectTheGate) {
    // The codes stand for the right button, the left button and the time-out, in that order.
    const InfoCodes codes{3, 1, 5};
    EXPECT_EQ(InfoCloseResult(InfoClose::RightButton, codes, true), 3);
    EXPECT_EQ(InfoCloseResult(InfoClose::LeftButton, codes, true), 1);
    EXPECT_EQ(InfoCloseResult(InfoClose::TimeOut, codes, true), 5);
    EXPECT_EQ(InfoCloseResult(InfoClose::CloseIcon, codes, true), 0);
    EXPECT_EQ(InfoCloseResult(InfoClose::RightButton, codes, false), -1);
    EXPECT_EQ(InfoCloseResult(InfoClose::TimeOut, codes, false), -1);
    // A code of -1 gives the same result as a closed gate, even though the gate is open.
    EXPECT_EQ(InfoCloseResult(InfoClose::LeftButton, {3, -1, 5}, true), -1);
}
