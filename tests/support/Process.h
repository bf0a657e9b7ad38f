#pragma once
// Runs a program for a test with a hard time limit: its output is collected,
// an optional action runs once the program has printed a given text (for
// example a signal or pulling a device away once it measures), and a program
// that overstays is killed, so that no test ever hangs on a child.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace sonvera::test {

struct ProcessResult {
    int exitCode = -1;  // -1: did not run, was killed or timed out
    bool timedOut = false;
    std::string out, err;
};

struct ProcessOptions {
    int timeoutMs = 60000;
    // `action` runs once this text has appeared on stdout or stderr.
    std::string actWhenPrinted;
    std::function<void(pid_t)> action;  // e.g. kill(pid, SIGINT)
    // Like `| head -n N`: after N lines stdout is no longer read and its pipe
    // is closed (0: read everything).
    int stdoutLines = 0;
    std::vector<std::string> env;  // NAME=value added to this process's environment
};

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace sonvera::test
