#pragma once
// TAsioIn: the notice thread of the multichannel driver. The server's
// callbacks only flag what they notice (a new rate, a new buffer size, the
// server shutting down); this thread wakes on such a flag, or every 250 ms,
// looks whether periods still come (TOpenASIO::checkPeriods), and posts each
// notice once to the driver's sink. Nothing is shown or posted from a
// callback itself.

#include <atomic>
#include <thread>

#include "audio/OpenASIO.h"

namespace sonvera {

class TAsioIn {
  public:
    explicit TAsioIn(TOpenASIO& driver);
    ~TAsioIn();  // terminates and joins
    TAsioIn(const TAsioIn&) = delete;
    TAsioIn& operator=(const TAsioIn&) = delete;

    void Terminate() { terminated_.store(true); }
    void WaitFor();

  private:
    void Execute();

    TOpenASIO& driver_;  // outlives the thread
    std::atomic<bool> terminated_{false};
    std::thread thread_;  // the owner only
};

}  // namespace sonvera
