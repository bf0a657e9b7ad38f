#pragma once
// ALSA PCM devices that need no kernel module: the `pulse` PCM of
// alsa-plugins pointed at the private sound server (PulseServer), named in an
// ALSA configuration of the tests' own (ALSA_CONFIG_PATH):
//   sonvera_in    capture from the server's meas_in ("Sonvera test input"),
//   sonvera_play  playback into its meas_sink ("Sonvera test output").
// Plain C++ (the wave driver's tests and the shell's use it).

#include <stdlib.h>

#include <fstream>

#include "tests/support/TempFolder.h"

namespace sonvera::test {

// One configuration for the whole process: the library reads it once. The
// devices follow PULSE_SERVER, which each test's server sets.
inline void useTestAlsaConfig() {
    static const TempFolder folder("alsa");
    static const bool written = [] {
        std::ofstream f(folder.file("asound.conf"));
        f << "</usr/share/alsa/alsa.conf>\n"
             "pcm.sonvera_in { type pulse device meas_in\n"
             "  hint { show on description \"Sonvera test input\" } }\n"
             "pcm.sonvera_play { type pulse device meas_sink\n"
             "  hint { show on description \"Sonvera test output\" } }\n";
        return true;
    }();
    (void)written;
    setenv("ALSA_CONFIG_PATH", folder.file("asound.conf").c_str(), 1);
}

}  // namespace sonvera::test
