/*
 * Turns a request target into a file of the document folder and prepares the parts of the answer
 * around it. ResolveDocument decodes the target once, splits it into segments and checks the
 * canonical path against the folder; each refusal is the same nullopt, so a caller cannot tell the
 * reasons apart. The functions keep no state between calls, and Encode works on content already
 * read, using Deflate for the packing.
 */
#include "network/WebFiles.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>

namespace sonvera {

namespace fs = std::filesystem;

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool containsNoCase(std::string_view hay, std::string_view needle) {
    auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
    return it != hay.end();
}

// Compares whole path components, so /srv/web2 does not count as inside /srv/web. The folder
// itself is not inside either, since a component must be left over after the root.
bool isInside(const fs::path& file, const fs::path& root) {
    auto r = root.begin();
    auto f = file.begin();
    for (; r != root.end(); ++r, ++f)
        if (f == file.end() || *f != *r) return false;
    return f != file.end();
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // An escape needs two characters after the %: %41 gives 4 * 16 + 1 = 65, an 'A', while a
        // text ending in %4 is malformed.
        if (i + 2 >= s.size()) return std::nullopt;
        const int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::optional<fs::path> ResolveDocument(const fs::path& docRoot, std::string_view target) {
    const std::optional<std::string> decoded = PercentDecode(target);
    if (!decoded || decoded->find('\0') != std::string::npos) return std::nullopt;
    std::string path = *decoded;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty() || path == "/") path = "/index.html";
    // Relative segments only; ".." is refused outright, before any lookup.
    fs::path relative;
    // Runs on the decoded text, so an encoded ".." or slash counts like a plain one. For /js/a.js
    // the segments are an empty one, js and a.js; after the last one start is size + 1, which ends
    // the loop.
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string segment = path.substr(start, end - start);
        if (segment == "..") return std::nullopt;
        if (!segment.empty() && segment != ".") relative /= segment;
        start = end + 1;
    }
    if (relative.empty()) return std::nullopt;
    std::error_code ec;
    const fs::path root = fs::canonical(docRoot, ec);
    if (ec) return std::nullopt;
    // canonical fails for a path that does not exist and resolves symbolic links, so isInside
    // compares real locations; that needs both sides in canonical form.
    const fs::path file = fs::canonical(root / relative, ec);
    if (ec || !isInside(file, root) || !fs::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

std::string ContentTypeFor(const fs::path& file) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".js") return "application/javascript; charset=utf-8";
    if (ext == ".ico") return "image/x-icon";
    return "text/html; charset=utf-8";
}

std::string CacheControlFor(std::string_view target) {
    const std::optional<std::string> d = PercentDecode(target);
    const std::string p = d ? *d : std::string(target);
    if (p.empty() || p == "/" || p == "/index.html" || p == "\\index.html") return "no-cache";
    return "public,max-age=31536000,immutable";
}

std::string HtmlEscape(std::string_view s) {
    std::string out;
    // One pass over the input, so the & of an entity just written is not escaped again.
    for (char c : s) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string NotFoundReason(std::string_view target) {
    std::string t(target.substr(0, 200));
    for (char& c : t)
        if (c < 0x20 || c > 0x7e) c = '?';
    return "Could not find file: " + t;
}

std::string NotFoundBody(std::string_view target) {
    // Cut before escaping, so no entity is split; the escaped text may be longer than 200
    // characters.
    return "<h2>Could not find " + HtmlEscape(target.substr(0, 200)) + " on this server</h2>";
}

std::string Deflate(std::string_view data, bool gzip) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 8,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the most the packed data can take, so one deflate call with Z_FINISH can
    // complete the stream; any result but Z_STREAM_END counts as a failure.
    std::string out(deflateBound(&z, uLong(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const size_t produced = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return {};
    out.resize(produced);
    return out;
}

Encoded Encode(std::string content, size_t lengthForThreshold, std::string_view acceptEncoding) {
    if (lengthForThreshold > kCompressAbove) {
        // gzip is tried first whatever the order in the header. If packing fails, the content goes
        // out unchanged and the other method is not tried.
        for (const char* enc : {"gzip", "deflate"}) {
            if (!containsNoCase(acceptEncoding, enc)) continue;
            std::string packed = Deflate(content, enc[0] == 'g');
            if (!packed.empty()) return {std::move(packed), enc};
            break;
        }
    }
    return {std::move(content), {}};
}

}  // namespace sonvera
