#pragma once
// A folder of a test's own below /tmp, removed with everything in it when the
// object goes. Plain C++; tests on Qt may use QTemporaryDir, which does the
// same.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace sonvera::test {

class TempFolder {
  public:
    // The folder is named /tmp/sonvera-<tag>-XXXXXX.
    explicit TempFolder(const std::string& tag = "test") {
        std::string tmpl = "/tmp/sonvera-" + tag + "-XXXXXX";
        if (mkdtemp(tmpl.data())) dir_ = tmpl;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // False when the folder could not be made (path() is then empty).
    bool valid() const { return !dir_.empty(); }
    const std::string& path() const { return dir_; }
    // `name` inside the folder; file("") is the folder with a trailing slash.
    std::string file(const std::string& name) const { return dir_ + "/" + name; }

  private:
    std::string dir_;
};

}  // namespace sonvera::test
