#include "tests/support/JackServer.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/support/Process.h"

namespace sonvera::test {

namespace fs = std::filesystem;

namespace {

constexpr int kStartTimeoutMs = 20000;
constexpr int kStopTimeoutMs = 5000;
// JACK keeps the names of at most eight servers in a shared-memory registry.
// A killed server (the crash tests, a test process that dies) leaves its entry
// behind, and only a later server of the same name reclaims it: unique names
// would fill the registry for good ("Too many servers already active"). The
// test servers therefore take their names from a small pool, skipping names
// whose server runs.
constexpr int kNamePool = 6;

// Takes the place of JACK's own message output, because a failed probe is an expected result here:
// launch() repeats it every 20 ms until one succeeds.
void quiet(const char*) {}

// JackNoStartServer keeps the library from launching a server itself, which would make a free name
// look taken. JackServerName makes it read the extra name argument.
bool clientCanOpen(const std::string& server) {
    jack_status_t status{};
    jack_client_t* c =
        jack_client_open("probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                         &status, server.c_str());
    if (!c) return false;
    jack_client_close(c);
    return true;
}

}  // namespace

JackServer::JackServer(int rate) : rate_(rate) {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    name_ = "sonvera-test-0";
}

JackServer::~JackServer() {
    stop();
}

std::string JackServer::log() const {
    std::ifstream f(folder_.file("jackd.log"));
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool JackServer::start(std::string& why) {
    if (!folder_.valid()) {
        why = "cannot create a temporary folder";
        return false;
    }
    if (pid_ > 0) return true;
    // A name whose server runs belongs to another test; a server of the
    // chosen name started by another test at the same moment makes ours exit,
    // and the next name is tried.
    for (int i = 0; i < kNamePool; ++i) {
        name_ = "sonvera-test-" + std::to_string(i);
        if (clientCanOpen(name_)) continue;
        if (launch(why)) return true;
        // The word "already" in the log means that the name was taken in the meantime, so the next
        // one is worth trying. Another failure, such as a missing program, would only repeat under
        // the next name, so it ends the search with launch()'s reason.
        if (log().find("already") == std::string::npos) return false;
    }
    why = "every test server name is in use:\n" + why;
    return false;
}

bool JackServer::launch(std::string& why) {
    std::vector<std::string> args = {
        "jackd", "--no-realtime", "-n", name_, "-d", "dummy", "-r", std::to_string(rate_),
        "-p",    "256",           "-C", "2",   "-P", "2"};
    std::vector<char*> argp;
    for (auto& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    const std::string logPath = folder_.file("jackd.log");
    const std::string home = folder_.path();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        why = "fork failed";
        return false;
    }
    if (pid == 0) {
        // Only async-signal-safe calls until exec. The server dies with us.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl() took effect, no signal will come, so the child
        // compares parent ids and leaves by itself.
        if (getppid() != parent) _exit(127);
        // O_TRUNC starts the log afresh with each launch, so start() searches the text of the
        // latest attempt only.
        const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        if (chdir(home.c_str()) != 0) _exit(126);
        setenv("HOME", home.c_str(), 1);
        execvp("jackd", argp.data());
        _exit(127);
    }
    pid_ = pid;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (!clientCanOpen(name_)) {
        int status = 0;
        // The exited child is reaped by this call, so pid_ goes back to -1 and stop() cannot
        // signal an id that is no longer ours. Status 127 is what the child returns when exec
        // fails.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why = WIFEXITED(status) && WEXITSTATUS(status) == 127
                      ? "jackd could not be run (is it installed?)"
                      : "jackd exited during start-up:\n" + log();
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            stop();
            why = "jackd did not accept clients within 20 s:\n" + log();
            return false;
        }
        usleep(20000);
    }
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    return true;
}

// Needs pid_ above zero, as waitpid() takes -1 to mean any child. Once the time is up it kills the
// child and waits without a limit, so that no zombie is left.
void JackServer::reap(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        usleep(10000);
    }
    pid_ = -1;
}

void JackServer::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    kill(pid_, SIGCONT);  // a frozen server takes the signal only when it runs
    reap(kStopTimeoutMs);
    removeLeftovers();
}

void JackServer::crash() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    reap(kStopTimeoutMs);
    removeLeftovers();
}

void JackServer::freeze() {
    if (pid_ > 0) kill(pid_, SIGSTOP);
}

void JackServer::removeLeftovers() const {
    // A killed server leaves its shared memory and semaphores, named after it.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/dev/shm", ec)) {
        const std::string n = e.path().filename().string();
        // The underscores on both sides make the name match as a whole: "_sonvera-test-1_" does
        // not occur in an entry of a server called sonvera-test-10.
        if (n.find("_" + name_ + "_") != std::string::npos) fs::remove(e.path(), ec);
    }
}

// Splits the arguments at white space, so quoting has no effect. The result is -1 if the tool
// cannot be started or takes longer than 10 s.
int JackServer::tool(const std::string& args) const {
    std::vector<std::string> argv;
    std::istringstream words(args);
    for (std::string w; words >> w;)
        argv.push_back(w);
    ProcessOptions o;
    o.timeoutMs = 10000;
    o.env = {"JACK_DEFAULT_SERVER=" + name_};
    return RunProcess(argv, o).exitCode;
}

JackToneClient::JackToneClient(const std::string& server, const std::string& name, Generator gen)
    : name_(name), gen_(std::move(gen)) {
    jack_status_t status{};
    client_ = jack_client_open(name.c_str(),
                               static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                               &status, server.c_str());
    if (!client_) return;
    out1_ = jack_port_register(client_, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    out2_ = jack_port_register(client_, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    in_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    // The ports and the callback are set up before jack_activate(), since JACK may call onProcess
    // from then on. If a step fails, the client is closed and set to null, which ok() reports.
    jack_set_process_callback(client_, &JackToneClient::onProcess, this);
    if (!out1_ || !out2_ || !in_ || jack_activate(client_) != 0) {
        jack_client_close(client_);
        client_ = nullptr;
    }
}

JackToneClient::~JackToneClient() {
    if (client_) {
        jack_deactivate(client_);
        jack_client_close(client_);
    }
}

int JackToneClient::onProcess(uint32_t frames, void* self) {
    auto* t = static_cast<JackToneClient*>(self);
    auto* o1 = static_cast<float*>(jack_port_get_buffer(t->out1_, frames));
    auto* o2 = static_cast<float*>(jack_port_get_buffer(t->out2_, frames));
    const auto* in = static_cast<const float*>(jack_port_get_buffer(t->in_, frames));
    // Only this callback writes frames_, so a separate load and store will do. The count grows in
    // echo mode too: after two echoed blocks of 256 frames the generator goes on at frame 512.
    const int64_t first = t->frames_.load(std::memory_order_relaxed);
    const bool echo = t->echo_.load();
    for (uint32_t i = 0; i < frames; ++i) {
        if (echo)
            o1[i] = o2[i] = in[i];
        else
            t->gen_(first + i, o1[i], o2[i]);
    }
    t->frames_.store(first + frames, std::memory_order_relaxed);
    return 0;
}

}  // namespace sonvera::test
