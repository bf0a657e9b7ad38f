#pragma once
// A small disk of a test's own: a tmpfs mounted on a temporary folder, to be
// filled up for the tests of a full disk. Mounting needs root (the tests run
// as root here and in CI); where it is not permitted, mounted() is false with
// the reason and the test skips.

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace sonvera::test {

class ScratchDisk {
  public:
    // `size` as tmpfs takes it: "16k", "512m".
    explicit ScratchDisk(const std::string& size) {
        char tmpl[] = "/tmp/sonvera-disk-XXXXXX";
        if (!mkdtemp(tmpl)) {
            why_ = std::strerror(errno);
            return;
        }
        dir_ = tmpl;
        if (::mount("sonvera-test", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    ("size=" + size).c_str()) == 0)
            mounted_ = true;
        else
            why_ = std::string("mount: ") + std::strerror(errno);
    }
    ~ScratchDisk() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
        if (!dir_.empty()) ::rmdir(dir_.c_str());
    }
    ScratchDisk(const ScratchDisk&) = delete;
    ScratchDisk& operator=(const ScratchDisk&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    std::string file(const std::string& name) const { return dir_ + "/" + name; }

    // Shrinks the disk to what it holds (at least one page): nothing more fits.
    bool shrinkToFull() {
        return ::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV,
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
    std::string dir_;
    std::string why_;
    bool mounted_ = false;
};

}  // namespace sonvera::test
