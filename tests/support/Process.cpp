/*
 * Spawns a program with its stdout and stderr on two pipes and collects both until they end, then
 * waits for the exit status. One clock, started after the spawn, limits the reading and the
 * waiting together, and a child that exceeds it is killed and reaped. The caller's action runs on
 * the calling thread between two reads, so a slow action delays the reading and uses up the same
 * time.
 */
#include "tests/support/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

extern char** environ;

namespace sonvera::test {

namespace {

// The result points into the strings of `v`, so `v` must outlive it unchanged. The closing null is
// the end mark that argv and envp need.
std::vector<char*> pointers(std::vector<std::string>& v) {
    std::vector<char*> p;
    for (auto& s : v)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// Inherited entries whose name is given again are dropped, because a duplicate would leave it open
// which one the child reads. With PATH=/a inherited and PATH=/b in `extra`, only PATH=/b remains.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& x : extra)
            replaced = replaced || x.substr(0, x.find('=')) == name;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argvIn, const ProcessOptions& options) {
    ProcessResult r;
    int outPipe[2], errPipe[2];
    // O_CLOEXEC keeps the original pipe ends out of the child, which gets just the dup2() copies 1
    // and 2. A stray write end held by any process would keep the end of output from being seen.
    if (pipe2(outPipe, O_CLOEXEC) != 0) return r;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return r;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
    std::vector<std::string> argv = argvIn;
    std::vector<std::string> env = environmentWith(options.env);
    auto argp = pointers(argv);
    auto envp = pointers(env);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0].c_str(), &fa, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        r.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
        return r;
    }

    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    const auto elapsedMs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    };
    bool actionDone = !options.action;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open = 2;
    while (open > 0) {
        // The whole text collected so far is searched, so a match split over two reads is still
        // found. The child has not been reaped yet, so its pid is still valid for a signal.
        if (!actionDone && (r.out.find(options.actWhenPrinted) != std::string::npos ||
                            r.err.find(options.actWhenPrinted) != std::string::npos)) {
            options.action(pid);
            actionDone = true;
        }
        if (elapsedMs() > options.timeoutMs) {
            r.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        // The 50 ms limit lets the loop check the deadline even when the child prints nothing.
        // poll() skips entries whose fd is -1, which marks a closed pipe.
        if (poll(fds, 2, 50) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            }
            // Lines are counted after a whole chunk was stored, so `out` can hold more than asked
            // for: with stdoutLines 1 and a chunk "a\nb\n" both lines stay.
            const bool headDone =
                i == 0 && options.stdoutLines > 0 &&
                std::count(r.out.begin(), r.out.end(), '\n') >= options.stdoutLines;
            if (n <= 0 || headDone) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    // The pipes are closed; give the child the rest of its time to exit.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (elapsedMs() > options.timeoutMs) {
            r.timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(10000);
    }
    r.exitCode = (!r.timedOut && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace sonvera::test
