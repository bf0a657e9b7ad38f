// sonvera-cli: the instrument's engine and files without a window.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "Version.h"

namespace {

void printHelp(std::FILE* out) {
    std::fprintf(out,
                 "sonvera-cli %s - sound-level measurement without a window\n"
                 "\n"
                 "Usage: sonvera-cli COMMAND [options]\n"
                 "\n"
                 "Commands:\n"
                 "  --help       show this help\n"
                 "  --version    show the version\n",
                 SONVERA_VERSION);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printHelp(stderr);
        return 2;
    }
    const std::string_view cmd = argv[1];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        printHelp(stdout);
        return 0;
    }
    if (cmd == "--version") {
        std::printf("sonvera-cli %s\n", SONVERA_VERSION);
        return 0;
    }
    std::fprintf(stderr, "sonvera-cli: unknown command '%s' (see --help)\n", argv[1]);
    return 2;
}
