#pragma once
// ALSA PCM devices that need no kernel module, for the tests of the wave
// driver: the `pulse` PCM of alsa-plugins pointed at the private sound
// server (tests/support/PulseServer.h), named in an ALSA configuration of the
// tests' own (ALSA_CONFIG_PATH):
//   sonvera_in    the server's two-channel capture endpoint meas_in
//   sonvera_play  the server's meas_sink, which meas_in hears (round trips)
// The library reads its configuration once per process; the devices follow
// PULSE_SERVER, which each test's server sets.

#include <cstdlib>
#include <fstream>

#include "tests/support/TempFolder.h"

namespace sonvera::test {

inline void UseTestAlsaConfig() {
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
