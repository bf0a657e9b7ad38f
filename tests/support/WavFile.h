#pragma once
// Reads a 16-bit PCM WAV file as the tests of the recorder need it: the
// format, the samples and the entries of an INFO list, with every chunk size
// checked against the file (RIFF pads odd chunks with one byte). Plain C++.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace sonvera::test {

struct WavFile {
    bool ok = false;
    std::string error;      // what did not fit, when !ok
    uint32_t riffSize = 0;  // as stored: file size - 8
    size_t fileSize = 0;
    uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0, bytesPerSecond = 0;
    std::vector<int16_t> samples;
    bool hasInfo = false;
    std::map<std::string, std::string> info;  // tag -> bytes as stored (zeros included)
    std::vector<std::string> infoOrder;       // the tags in file order
};

inline WavFile ReadWav(const std::string& path) {
    WavFile w;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    w.fileSize = b.size();
    const auto u32 = [&](size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    };
    const auto u16 = [&](size_t at) { return uint16_t(b[at] | b[at + 1] << 8); };
    const auto tag = [&](size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); };
    if (b.size() < 12 || tag(0) != "RIFF" || tag(8) != "WAVE") {
        w.error = "no RIFF WAVE header";
        return w;
    }
    w.riffSize = u32(4);
    bool fmt = false, data = false;
    for (size_t at = 12; at < b.size();) {
        if (at + 8 > b.size()) {
            w.error = "a chunk header is cut off at " + std::to_string(at);
            return w;
        }
        const std::string id = tag(at);
        const uint32_t size = u32(at + 4);
        const size_t body = at + 8;
        if (body + size > b.size()) {
            w.error = "chunk " + id + " runs past the end";
            return w;
        }
        if (id == "fmt " && size >= 16) {
            fmt = true;
            w.format = u16(body);
            w.channels = u16(body + 2);
            w.rate = u32(body + 4);
            w.bytesPerSecond = u32(body + 8);
            w.blockAlign = u16(body + 12);
            w.bits = u16(body + 14);
        } else if (id == "data") {
            data = true;
            for (size_t i = 0; i + 1 < size; i += 2)
                w.samples.push_back(static_cast<int16_t>(u16(body + i)));
        } else if (id == "LIST" && size >= 4 && tag(body) == "INFO") {
            w.hasInfo = true;
            for (size_t e = body + 4; e < body + size;) {
                if (e + 8 > body + size) {
                    w.error = "an INFO entry header is cut off";
                    return w;
                }
                const std::string entry = tag(e);
                const uint32_t n = u32(e + 4);
                if (e + 8 + n > body + size) {
                    w.error = "INFO entry " + entry + " runs past its list";
                    return w;
                }
                w.info[entry] = std::string(b.begin() + e + 8, b.begin() + e + 8 + n);
                w.infoOrder.push_back(entry);
                e += 8 + n + (n % 2);
            }
        }
        at = body + size + (size % 2);
    }
    if (!fmt || !data) {
        w.error = "no fmt or data chunk";
        return w;
    }
    w.ok = true;
    return w;
}

}  // namespace sonvera::test
