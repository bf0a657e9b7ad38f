#pragma once
// A small disk of a test's own: a tmpfs mounted on a temporary folder, to be
// filled up for the tests of a full disk. Mounting needs root (the tests run
// as root here and in CI); where it is not permitted, mounted() is false with
// the reason and the test skips.

#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace sonvera::test {

class ScratchDisk {
  public:
    // `size` as tmpfs takes it: "16k", "512m".
    explicit ScratchDisk(const std::string& size) {
        if (!folder_.valid()) {
            why_ = std::strerror(errno);
            return;
        }
        if (::mount("sonvera-test", folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    ("size=" + size).c_str()) == 0)
            mounted_ = true;
        else
            why_ = std::string("mount: ") + std::strerror(errno);
    }
    // Unmounts; the member that holds the folder removes it afterwards.
    ~ScratchDisk() {
        if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
    }
    ScratchDisk(const ScratchDisk&) = delete;
    ScratchDisk& operator=(const ScratchDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    std::string file(const std::string& name) const { return folder_.file(name); }

    // Shrinks the disk to what it holds (at least one page): nothing more fits.
    bool shrinkToFull() {
        return ::mount(nullptr, folder_.path().c_str(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV,
                       "size=4k") == 0 &&
               fill();
    }
    // Writes a filler file until the disk has no space left.
    bool fill() {
        std::FILE* f = std::fopen(file("filler").c_str(), "wb");
        if (!f) return false;
        const std::vector<char> block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() &&
               std::fflush(f) == 0) {
        }
        const bool full = errno == ENOSPC;
        std::fclose(f);
        return full;
    }

  private:
    TempFolder folder_{"disk"};
    std::string why_;
    bool mounted_ = false;
};

}  // namespace sonvera::test
