// The information text asks for a repaint only when it changes.
#include <gtest/gtest.h>

#include <vector>

#include "display/InfoText.h"
#include "tests/support/RecordingSink.h"

using namespace sonvera;
using sonvera::test::RecordingSink;

// Setting a text notifies the sink once per actual change, so repeating the same text adds no
// code; the text is global, and the last call empties it for later tests and works without a sink.
TEST(InfoText, RepaintOnlyOnChange) {
    RecordingSink sink;
    SetInfoText(QStringLiteral("Calibration valid"), &sink);
    SetInfoText(QStringLiteral("Calibration valid"), &sink);
    EXPECT_EQ(sink.codes(), std::vector<NotifyCode>{NotifyCode::InfoAreaRepaint});
    SetInfoText(QStringLiteral("Setup"), &sink);
    EXPECT_EQ(sink.codes().size(), 2u);
    EXPECT_EQ(GetInfoText(), QStringLiteral("Setup"));
    SetInfoText(QString(), nullptr);
    EXPECT_EQ(GetInfoText(), QString());
}
