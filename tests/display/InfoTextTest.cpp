// The information text asks for a repaint only when it changes.
#include <gtest/gtest.h>

#include <vector>

#include "display/InfoText.h"
#include "engine/NotifySink.h"

using namespace sonvera;

namespace {
class Sink : public NotifySink {
  public:
    void post(int code, int64_t) noexcept override { codes.push_back(code); }
    std::vector<int> codes;
};
}  // namespace

TEST(InfoText, RepaintOnlyOnChange) {
    Sink sink;
    SetInfoText(QStringLiteral("Calibration valid"), &sink);
    SetInfoText(QStringLiteral("Calibration valid"), &sink);
    EXPECT_EQ(sink.codes, std::vector<int>{toInt(NotifyCode::InfoAreaRepaint)});
    SetInfoText(QStringLiteral("Setup"), &sink);
    EXPECT_EQ(sink.codes.size(), 2u);
    EXPECT_EQ(GetInfoText(), QStringLiteral("Setup"));
    SetInfoText(QString(), nullptr);
    EXPECT_EQ(GetInfoText(), QString());
}
