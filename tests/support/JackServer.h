#pragma once
// A private JACK server for the audio tests: `jackd` on its dummy backend
// (48 kHz unless told otherwise, 256-frame periods, two capture and two playback ports, no
// real-time scheduling), under a server name that no running server has (from a small pool, see
// JackServer.cpp) and with its own folder as home and working folder, so that tests running side by
// side never meet. start() points JACK_DEFAULT_SERVER of this
// process (and the programs it runs) at it. The server is ended by its process id; it also ends if
// the test process dies.
//
// JackToneClient is a small client of such a server: output ports out_1 and
// out_2 that play a generated signal, and an input port `in` whose samples it
// plays again on its outputs when echo is on (the round trip of a test signal).

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>

#include "tests/support/TempFolder.h"

struct _jack_client;
struct _jack_port;

namespace sonvera::test {

class JackServer {
  public:
    explicit JackServer(int rate = 48000);
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // Starts the server and waits (bounded) until a client can open. On
    // failure returns false with the reason and the server's log in `why`.
    bool start(std::string& why);
    // Ends the server (SIGTERM, then SIGKILL after 5 s) and waits for it.
    void stop();
    // Kills the server as a crash would (SIGKILL) and removes what it left.
    void crash();
    // Stops the server's process (SIGSTOP) as a hung server would stand:
    // it neither calls its clients nor answers them. stop() and crash() end
    // a frozen server too; clients of it are closed only after that.
    void freeze();
    bool running() const { return pid_ > 0; }
    const std::string& name() const { return name_; }
    std::string log() const;
    // Runs a JACK tool (jack_bufsize ...) against this server; its exit code.
    int tool(const std::string& args) const;

  private:
    bool launch(std::string& why);  // one start under name_
    void reap(int timeoutMs);
    void removeLeftovers() const;

    TempFolder folder_{"jack"};
    std::string name_;
    int rate_;
    pid_t pid_ = -1;
};

class JackToneClient {
  public:
    using Generator = std::function<void(int64_t frame, float& out1, float& out2)>;

    JackToneClient(const std::string& server, const std::string& name, Generator gen);
    ~JackToneClient();
    JackToneClient(const JackToneClient&) = delete;
    JackToneClient& operator=(const JackToneClient&) = delete;

    bool ok() const { return client_ != nullptr; }
    // After its server was killed: forgets the client without closing it.
    // Closing a client of a dead server is not safe in every state libjack
    // can be left in (an open of another client that was still waiting for
    // the frozen server fails when it dies and takes the server's shared
    // state with it); the dead server no longer calls it anyway.
    void abandon() { client_ = nullptr; }
    // Full port names: "<name>:out_1", "<name>:out_2", "<name>:in".
    std::string port(const char* shortName) const { return name_ + ":" + shortName; }
    // Plays what arrives at `in` on both outputs instead of the generator.
    void setEcho(bool on) { echo_.store(on); }
    int64_t framesPlayed() const { return frames_.load(); }

  private:
    static int onProcess(uint32_t frames, void* self);

    std::string name_;
    Generator gen_;
    _jack_client* client_ = nullptr;
    _jack_port* out1_ = nullptr;
    _jack_port* out2_ = nullptr;
    _jack_port* in_ = nullptr;
    std::atomic<bool> echo_{false};
    std::atomic<int64_t> frames_{0};  // written by the server's thread
};

}  // namespace sonvera::test
