#pragma once
// Runs a program for a test with a hard time limit: its output is collected,
// an optional action runs while it is running (for example a signal or
// pulling a device away), and a program that overstays is killed, so that no
// test ever hangs on a child.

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
    int actionAfterMs = -1;             // run `action` this long after the start
    std::function<void(pid_t)> action;  // e.g. kill(pid, SIGINT)
    std::vector<std::string> env;       // NAME=value added to this process's environment
};

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace sonvera::test
