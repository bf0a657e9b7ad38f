// sonvera-cli measure --record: an exceedance leaves a WAV file beside the
// measurement file that holds the demo signal exactly as it was generated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/DemoInput.h"
#include "audio/RecordIt.h"
#include "engine/SampleRing.h"
#include "tests/support/Process.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WavFile.h"

namespace sonvera::test {
namespace {

// The first `seconds` of the demo signal, as 16-bit samples, written in the
// 10 ms steps of the demo's own thread.
std::vector<int16_t> demoSignal(int seconds) {
    constexpr int kStep = DemoInput::kSampleRate / 100;
    SampleRing ring;
    DemoInput demo(ring);
    SampleRingReader reader(ring);
    std::vector<double> chunk(kStep);
    std::vector<int16_t> out;
    for (int s = 0; s < seconds * 100; ++s) {
        demo.write(kStep);
        reader.read(kStep, chunk.data(), false, nullptr);
        for (double x : chunk)
            out.push_back(ToPcm16(x));
    }
    return out;
}

// The demo thread sets its slowly changing gain once per write, and its
// writes follow the clock: a sample may differ from the stepwise reference
// by the gain's change within one step, far below a percent.
bool sameSample(int16_t recorded, int16_t reference) {
    return std::abs(recorded - reference) <= 2 + std::abs(reference) / 100;
}

TEST(RecordCli, AnExceedanceLeavesAWavOfTheInputBesideTheMeasurement) {
    TempFolder tmp("record-cli");
    // A peak limit far below the demo signal's peaks: exceeded at once.
    const ProcessResult m =
        RunProcess({SONVERA_CLI, "measure", "--driver", "demo", "--seconds", "3", "--warn-peak",
                    "70", "--limit-peak", "75", "--record", "--backup-dir", tmp.file("backup"),
                    "--out", tmp.file("gig.svm")});
    ASSERT_EQ(m.exitCode, 0) << m.err;
    const std::string wav = tmp.file("gig_REC_1.WAV");
    EXPECT_NE(m.out.find(wav), std::string::npos) << m.out;  // the event of the recording
    const WavFile w = ReadWav(wav);
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.rate, 48000u);
    EXPECT_EQ(w.info.at("ITRK"), std::string("1") + std::string(4, '\0'));
    // The pre-run of one second and whatever came until the stop; its last
    // half second is one unbroken stretch of the demo signal.
    ASSERT_GT(w.samples.size(), 48000u + 24000u);
    const std::vector<int16_t> signal = demoSignal(60);
    const auto at = std::search(signal.begin(), signal.end(), w.samples.end() - 24000,
                                w.samples.end(), sameSample);
    EXPECT_NE(at, signal.end()) << "the recording's end is not the demo signal";
}

}  // namespace
}  // namespace sonvera::test
