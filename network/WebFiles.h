#pragma once
// The file service of the web display: which file of the document folder a
// request path names, its content type and cache policy, the 404 page, and
// the compression of answers.
//
// A request path is percent-decoded; "\" counts as a separator like "/".
// A path with a ".." segment, a NUL, or one whose canonical form (symbolic
// links resolved) lies outside the document folder names no file: it is
// answered like a missing file, so the answer never tells what exists
// outside the folder.

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <optional>
#include <string>

namespace sonvera {

// Percent-decoding; nullopt for a malformed escape.
std::optional<std::string> PercentDecode(std::string_view s);

// The regular file inside `docRoot` (canonical) that `target` (the request
// target, query removed) names; "/" names "/index.html". nullopt when none.
std::optional<std::filesystem::path> ResolveDocument(const std::filesystem::path& docRoot,
                                                     std::string_view target);

// Content type by extension: .css, .js, .ico, else HTML.
std::string ContentTypeFor(const std::filesystem::path& file);
// "no-cache" for the index page, else cached for a year as immutable.
std::string CacheControlFor(std::string_view target);

// The reason phrase and body of a 404 for a request target: the target with
// everything but visible ASCII replaced (reason) and HTML-escaped (body).
std::string NotFoundReason(std::string_view target);
std::string NotFoundBody(std::string_view target);
std::string HtmlEscape(std::string_view s);

// Compression of an answer by the request's Accept-Encoding: contents
// longer than kCompressAbove (bytes for files, characters for command
// replies; the caller decides which length counts) go gzip when accepted,
// else deflate (zlib format) when accepted, else unchanged.
inline constexpr size_t kCompressAbove = 200;
struct Encoded {
    std::string body;
    std::string encoding;  // "gzip", "deflate" or empty
};
Encoded Encode(std::string content, size_t lengthForThreshold, std::string_view acceptEncoding);
// gzip (windowBits 31) or zlib (15) at the default level; empty on failure.
std::string Deflate(std::string_view data, bool gzip);

}  // namespace sonvera
