#pragma once
// A reader thread against a writer, for the tests of data shared between
// threads. Writing starts only after the reader's first read and goes on
// until the reader has seen two different counts above zero, so the two
// always overlap however the threads are scheduled; the cap only keeps a
// reader that never gets its turn from letting the writer run forever.

#include <atomic>
#include <functional>
#include <thread>

namespace sonvera::test {

struct OverlapRun {
    int written = 0;     // writes made
    int countsSeen = 0;  // distinct counts above zero the reader saw
    int firstSeen = 0;   // the first of them (0: none)
};

// `read` runs over and over on a second thread, checks what it sees and
// returns the count of writes it saw; `write(i)` makes write number i (from
// 0) on this thread. At least `minWrites` writes are made, at most `maxWrites`.
inline OverlapRun RunReaderAgainstWriter(const std::function<int()>& read,
                                         const std::function<void(int)>& write,
                                         int minWrites = 2000, int maxWrites = 2'000'000) {
    std::atomic<bool> started{false}, stop{false};
    std::atomic<int> countsSeen{0};
    int firstSeen = 0;  // the reader's until joined
    std::thread reader([&] {
        int last = 0;
        do {
            const int n = read();
            if (n > last) {
                if (last == 0) firstSeen = n;
                last = n;
                ++countsSeen;
            }
            started = true;
        } while (!stop);
    });
    while (!started)
        std::this_thread::yield();
    int written = 0;
    while (written < maxWrites && (written < minWrites || countsSeen < 2)) {
        write(written);
        ++written;
    }
    stop = true;
    reader.join();
    return {written, countsSeen.load(), firstSeen};
}

}  // namespace sonvera::test
