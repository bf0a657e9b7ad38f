// Runs the fuzz target over every seed of the corpus, so the corpus is checked
// under the sanitizers of an ordinary build, and compares each seed's load
// results with the table of expected results: every seed must be listed, and
// every listed seed must exist.
//   data_fuzz_replay CORPUS_DIR RESULTS_FILE
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LoadFuzz.h"

namespace {

using Results = LoadResults;
using sonvera::TDaten;

const char* resultName(TDaten::LoadResult r) {
    switch (r) {
        case TDaten::LoadResult::Ok:
            return "ok";
        case TDaten::LoadResult::Failed:
            return "failed";
        case TDaten::LoadResult::Cancelled:
            return "cancelled";
    }
    return "?";
}

// Lines "seed complete header header-ask" with the words of resultName;
// '#' starts a comment.
bool readExpected(const char* path, std::map<std::string, Results>& out) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string seed, w[3];
        if (!(words >> seed)) continue;
        Results r{};
        for (int i = 0; i < 3; ++i) {
            if (!(words >> w[i])) return false;
            if (w[i] == "ok")
                r[i] = TDaten::LoadResult::Ok;
            else if (w[i] == "failed")
                r[i] = TDaten::LoadResult::Failed;
            else if (w[i] == "cancelled")
                r[i] = TDaten::LoadResult::Cancelled;
            else
                return false;
        }
        out[seed] = r;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, Results> expected;
    if (argc != 3 || !readExpected(argv[2], expected)) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR RESULTS_FILE (a readable table)\n", argv[0]);
        return 2;
    }
    int files = 0, wrong = 0;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        const Results got = LoadInEveryMode(bytes.data(), bytes.size());
        ++files;
        const std::string seed = entry.path().filename().string();
        const auto want = expected.find(seed);
        if (want == expected.end()) {
            std::printf("%s: no expected results listed\n", seed.c_str());
            ++wrong;
            continue;
        }
        if (want->second != got) {
            std::printf("%s: loads gave %s %s %s, expected %s %s %s\n", seed.c_str(),
                        resultName(got[0]), resultName(got[1]), resultName(got[2]),
                        resultName(want->second[0]), resultName(want->second[1]),
                        resultName(want->second[2]));
            ++wrong;
        }
        expected.erase(want);
    }
    for (const auto& [seed, r] : expected) {
        std::printf("%s: listed but not in the corpus\n", seed.c_str());
        ++wrong;
    }
    std::printf("replayed %d files, %d not as expected\n", files, wrong);
    return files > 0 && wrong == 0 ? 0 : 1;
}
