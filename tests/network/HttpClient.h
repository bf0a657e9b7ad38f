/*
 * Sends one blocking request per call and hands back the parsed reply. get() and post() both go
 * through request(), which opens a new connection, adds the stored cookie if there is one, reads
 * the whole reply and keeps a cookie it sets for the next call. That cookie is the one state
 * carried between calls, so calls on one object build on each other, while a second object starts
 * as a new client. Network errors come out as exceptions.
 */
#pragma once
// A plain HTTP/1.1 client for the web server's tests (Boost.Beast, one
// connection per request), with a cookie jar of one cookie so that each
// object behaves like one browser.

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <map>
#include <string>

namespace sonvera::test {

struct HttpReply {
    int status = 0;
    std::string reason;
    std::map<std::string, std::string> headers;  // names lower-case
    std::string body;
    // Pass the name in lower case, as request() stores it. An absent header and an empty one both
    // give an empty string; has() tells them apart.
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
    bool has(const std::string& name) const { return headers.count(name) != 0; }
};

class HttpClient {
  public:
    explicit HttpClient(int port, std::string host = "127.0.0.1")
        : host_(std::move(host)), port_(port) {}

    HttpReply get(const std::string& target, const std::string& acceptEncoding = {}) {
        return request(boost::beast::http::verb::get, target, acceptEncoding);
    }
    HttpReply post(const std::string& target, const std::string& acceptEncoding = {}) {
        return request(boost::beast::http::verb::post, target, acceptEncoding);
    }
    const std::string& cookie() const { return cookie_; }
    void forgetCookie() { cookie_.clear(); }

    HttpReply request(boost::beast::http::verb verb, const std::string& target,
                      const std::string& acceptEncoding) {
        namespace beast = boost::beast;
        namespace http = beast::http;
        using tcp = boost::asio::ip::tcp;
        boost::asio::io_context ioc;
        beast::tcp_stream stream(ioc);
        // make_address parses numeric addresses and resolves nothing, so a host name such as
        // "localhost" throws here.
        stream.connect(tcp::endpoint(boost::asio::ip::make_address(host_),
                                     static_cast<unsigned short>(port_)));
        http::request<http::string_body> req(verb, target, 11);
        req.set(http::field::host, host_);
        if (!acceptEncoding.empty()) req.set(http::field::accept_encoding, acceptEncoding);
        if (!cookie_.empty()) req.set(http::field::cookie, cookie_);
        req.prepare_payload();
        http::write(stream, req);
        beast::flat_buffer buffer;
        http::response<http::string_body> res;
        http::read(stream, buffer, res);
        // The reply is already read, so a failing shutdown, perhaps because the server closed
        // first, must not throw.
        beast::error_code ec;
        stream.socket().shutdown(tcp::socket::shutdown_both, ec);

        HttpReply r;
        r.status = static_cast<int>(res.result_int());
        r.reason = std::string(res.reason().data(), res.reason().size());
        for (const auto& f : res) {
            std::string name(f.name_string().data(), f.name_string().size());
            for (char& c : name)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            // A header that comes twice keeps its last value.
            r.headers[name] = std::string(f.value().data(), f.value().size());
        }
        r.body = res.body();
        const std::string setCookie = r.header("set-cookie");
        // "id=7; Path=/" is kept as "id=7"; without a semicolon find() gives npos and the whole
        // value is kept. A reply that sets no cookie leaves the old one in place.
        if (!setCookie.empty()) cookie_ = setCookie.substr(0, setCookie.find(';'));
        return r;
    }

  private:
    std::string host_;
    int port_;
    std::string cookie_;
};

}  // namespace sonvera::test
