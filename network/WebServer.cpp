/*
 * Runs an HTTP server on one io_context shared by a small pool of threads. An accept loop per
 * bound address turns an accepted socket into a connection object, which reads a request, has it
 * answered synchronously and writes the answer before it reads the next. Answering begins at the
 * session table, which recognises, admits or refuses the browser; then a GET goes to the document
 * folder and a POST to the command words. The document root is set before the threads exist, while
 * the language is atomic and may change during a run. Stopping halts the io_context, joins the
 * threads, destroys the connections and then empties the session table.
 */
#include "network/WebServer.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fstream>
#include <optional>
#include <thread>

#include "network/WebFiles.h"
#include "presets/TextIds.h"
#include "presets/TextTable.h"

Q_LOGGING_CATEGORY(lcWeb, "sonvera.web")

namespace sonvera {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

namespace {

constexpr auto kReadTimeout = std::chrono::seconds(30);
// A larger request body makes the read fail, and the connection is then closed without an answer.
constexpr size_t kBodyLimit = 64 * 1024;
constexpr uintmax_t kFileLimit = 16 * 1024 * 1024;
constexpr const char* kCookieName = "SONVERA";

// The value of one cookie of a Cookie header; empty when absent.
std::string cookieValue(std::string_view header, std::string_view name) {
    size_t pos = 0;
    while (pos < header.size()) {
        size_t end = header.find(';', pos);
        if (end == std::string_view::npos) end = header.size();
        std::string_view part = header.substr(pos, end - pos);
        while (!part.empty() && part.front() == ' ')
            part.remove_prefix(1);
        // The size test keeps part[name.size()] in range, and the "=" test rejects longer names.
        // With "a=1; SONVERA=ab12" the second part loses its blank, has "=" at index 7 and yields
        // "ab12"; "SONVERAX=1" has "X" there and is passed over. The first match wins.
        if (part.size() > name.size() && part.substr(0, name.size()) == name &&
            part[name.size()] == '=')
            return std::string(part.substr(name.size() + 1));
        pos = end + 1;
    }
    return {};
}

std::optional<std::string> readFile(const std::filesystem::path& file) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(file, ec);
    // A file of exactly 16 MiB still passes. Missing, oversized and incompletely read files all
    // give nullopt, whereas an empty file gives an empty string and is served normally.
    if (ec || size > kFileLimit) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::string content(size, '\0');
    if (!in.read(content.data(), std::streamsize(size))) return std::nullopt;
    return content;
}

// The view points into the message it was taken from, so it must not outlive the request. An
// absent header field arrives as an empty view.
std::string_view sv(beast::string_view s) {
    return {s.data(), s.size()};
}

std::string utf8(const QString& s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), size_t(b.size()));
}

}  // namespace

class TWebServer::Impl {
  public:
    Impl(TWebServer& owner, WebStateStore& state, WebCommandSink& commands)
        : owner_(owner), state_(state), commands_(commands) {}

    // One running server: its io_context, sockets and threads. Declared so
    // that the io_context (and with it every connection) goes before the
    // counter the connections decrement.
    struct Running {
        std::atomic<int> connections{0};
        net::io_context ioc;
        std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
        std::unique_ptr<net::steady_timer> expiry;
        std::vector<std::thread> threads;
        WebServerOptions options;
        QStringList bound;
        int port = 0;
    };

    Response handle(const Request& req, const std::string& remoteIp);
    void accept(Running& r, tcp::acceptor& a);
    void scheduleExpiry(Running& r);

    TWebServer& owner_;
    WebStateStore& state_;
    WebCommandSink& commands_;
    std::atomic<int> langId_{2};
    std::unique_ptr<Running> running_;
    std::filesystem::path docRoot_;  // fixed while running

  private:
    Response file(const Request& req, std::string_view target);
    Response command(const Request& req, std::string_view target, const QString& sessionId,
                     bool approved);
};

namespace {

// One client socket, kept alive by the shared_ptr bound into its pending asynchronous operation.
// Once a handler returns without starting another, the object is destroyed, which closes the
// socket and lowers the connection count.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(tcp::socket&& socket, TWebServer::Impl& server, std::atomic<int>& count)
        : stream_(std::move(socket)), server_(server), count_(count) {
        ++count_;
        beast::error_code ec;
        // This fails when the client has already gone. The address then stays empty, and the error
        // is left for the first read to report.
        const tcp::endpoint remote = stream_.socket().remote_endpoint(ec);
        if (!ec) remoteIp_ = remote.address().to_string();
    }
    ~Connection() { --count_; }

    void start() {
        // The accept handler does not run on this socket's strand, so the first read is moved
        // there. From then on the handlers of one connection never overlap, even with several
        // threads.
        net::dispatch(stream_.get_executor(),
                      beast::bind_front_handler(&Connection::read, shared_from_this()));
    }

  private:
    void read() {
        // A Beast parser takes a single message, so each request needs a new one. buffer_ is kept
        // instead, because it may already hold the start of the next request.
        parser_.emplace();
        parser_->body_limit(kBodyLimit);
        // The deadline is renewed only here, so the 30 seconds cover waiting for a request,
        // receiving it and sending its answer.
        stream_.expires_after(kReadTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         beast::bind_front_handler(&Connection::onRead, shared_from_this()));
    }

    void onRead(beast::error_code ec, size_t) {
        if (ec) {
            close();
            return;
        }
        // The answer is stored in a member because async_write refers to it until onWrite runs.
        response_ = server_.handle(parser_->get(), remoteIp_);
        http::async_write(stream_, response_,
                          beast::bind_front_handler(&Connection::onWrite, shared_from_this()));
    }

    void onWrite(beast::error_code ec, size_t) {
        // handle() sets the content length, so need_eof() is true here when the connection is not
        // to be kept alive.
        if (ec || response_.need_eof()) {
            close();
            return;
        }
        read();
    }

    void close() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    Response response_;
    TWebServer::Impl& server_;
    std::atomic<int>& count_;
    std::string remoteIp_;
};

}  // namespace

void TWebServer::Impl::accept(Running& r, tcp::acceptor& a) {
    // The new socket gets its own strand. The handler may refer to r and a because stop() joins
    // the threads before it destroys either.
    a.async_accept(net::make_strand(r.ioc), [this, &r, &a](beast::error_code ec, tcp::socket s) {
        if (ec == net::error::operation_aborted) return;
        if (!ec) {
            // Beyond the connection limit the socket is closed at once.
            if (r.connections.load() < kMaxConnections)
                std::make_shared<Connection>(std::move(s), *this, r.connections)->start();
        }
        // Accepting again from the handler leaves one pending accept per address. Errors other
        // than cancellation do not end the loop.
        accept(r, a);
    });
}

void TWebServer::Impl::scheduleExpiry(Running& r) {
    r.expiry->expires_after(std::chrono::seconds(1));
    r.expiry->async_wait([this, &r](beast::error_code ec) {
        if (ec) return;
        // Requests also remove idle sessions, but with no traffic only this timer does, so the
        // change callback still runs when the last browser leaves.
        owner_.sessions_.expire();
        scheduleExpiry(r);
    });
}

Response TWebServer::Impl::handle(const Request& req, const std::string& remoteIp) {
    Response res;
    res.version(req.version());
    res.keep_alive(req.keep_alive());
    res.set(http::field::server, "Sonvera");
    res.set("X-Content-Type-Options", "nosniff");
    try {
        const std::string cookie(cookieValue(sv(req[http::field::cookie]), kCookieName));
        // Admission comes before the method and target are looked at, so any request of a known
        // session renews its idle time. e.approved is the state at this moment; an APPROVE in this
        // request counts from the next one.
        const WebSessionList::Entry e = owner_.sessions_.admit(QString::fromStdString(cookie),
                                                               QString::fromStdString(remoteIp));
        if (e.admission == WebSessionList::Admission::Refused) {
            res.result(http::status::forbidden);
            res.reason("Too many clients");
            res.set(http::field::content_type, "text/html; charset=utf-8");
            res.body() = utf8(RefusalPage(owner_.sessions_.maxClients(), langId_.load()));
            res.prepare_payload();
            return res;
        }
        // A known browser already holds its cookie. One whose session has ended is admitted under
        // a new id, which replaces the old cookie.
        if (e.admission == WebSessionList::Admission::Admitted)
            res.set(http::field::set_cookie, std::string(kCookieName) + "=" +
                                                 e.sessionId.toStdString() +
                                                 "; Path=/; HttpOnly; SameSite=Strict");
        std::string_view target = sv(req.target());
        target = target.substr(0, target.find('?'));
        // The handlers fill a separate message that is merged only when complete. The cookie and
        // connection headers in res survive, and an exception in a handler leaves nothing
        // half-built behind.
        Response body;
        if (req.method() == http::verb::get)
            body = file(req, target);
        else if (req.method() == http::verb::post)
            body = command(req, target, e.sessionId, e.approved);
        else
            body.result(http::status::method_not_allowed);
        res.result(body.result());
        res.reason(body.reason());
        for (const auto& f : body)
            res.set(f.name_string(), f.value());
        res.body() = std::move(body.body());
        res.set(http::field::server, utf8(GetText(textid::program::kCaption, langId_.load())));
    } catch (const std::exception& ex) {
        // An exception leaving a completion handler would end the thread inside run(). Caught
        // here, it costs only this request, which gets a 500.
        qCWarning(lcWeb) << "request failed:" << ex.what();
        res.result(http::status::internal_server_error);
        res.body().clear();
    }
    res.prepare_payload();
    return res;
}

Response TWebServer::Impl::file(const Request& req, std::string_view target) {
    Response res;
    // Set before the lookup so that a 404 carries it too.
    res.set(http::field::cache_control, CacheControlFor(target));
    const std::optional<std::filesystem::path> path = ResolveDocument(docRoot_, target);
    std::optional<std::string> content;
    if (path) content = readFile(*path);
    if (!content) {
        res.result(http::status::not_found);
        res.reason(NotFoundReason(target));
        res.set(http::field::content_type, "text/html; charset=utf-8");
        res.body() = NotFoundBody(target);
        return res;
    }
    res.result(http::status::ok);
    res.set(http::field::content_type, ContentTypeFor(*path));
    res.set(http::field::vary, "Accept-Encoding");
    // Taken beforehand because the order in which arguments are evaluated is unspecified, and a
    // size read within the call could be that of a moved-from string.
    const size_t length = content->size();
    Encoded enc = Encode(std::move(*content), length, sv(req[http::field::accept_encoding]));
    if (!enc.encoding.empty()) res.set(http::field::content_encoding, enc.encoding);
    res.body() = std::move(enc.body);
    return res;
}

Response TWebServer::Impl::command(const Request& req, std::string_view target,
                                   const QString& sessionId, bool approved) {
    Response res;
    res.set(http::field::content_type, "text/plain; charset=utf-8");
    res.set(http::field::cache_control, "no-cache");
    // A target that cannot be decoded continues as an empty path.
    const std::optional<std::string> decoded = PercentDecode(target);
    const QString word = CommandFromPath(QString::fromStdString(decoded.value_or("")));
    QString reply;
    bool failed = false;
    // APPROVE and GETREMOTE are handled here because they depend on the session, not on the
    // display state. An unapproved session must be able to reach both. For "APPROVE/123456",
    // mid(8) skips the seven letters and the slash; a bare "APPROVE" gives an empty code, which
    // counts as a wrong try.
    if (word.startsWith(QLatin1String("APPROVE"), Qt::CaseInsensitive)) {
        // "APPROVE/123456": the code the main window shows.
        reply = owner_.sessions_.approve(sessionId, word.mid(8)) ? QStringLiteral("APPROVED")
                                                                 : QStringLiteral("REFUSED");
    } else if (word.compare(QLatin1String("GETREMOTE"), Qt::CaseInsensitive) == 0) {
        reply = approved ? QStringLiteral("1") : QStringLiteral("0");
    } else {
        const CommandAnswer a = AnswerCommand(word, state_.get());
        // AnswerCommand only computes, so refusing at this point leaves nothing to undo. The check
        // must stay ahead of commands_.remote(), where the action takes effect.
        if (a.remote && !approved) {
            res.result(http::status::forbidden);
            res.reason("Remote control not approved");
            res.body() = "NOT APPROVED";
            return res;
        }
        if (a.command.action != WebAction::None) commands_.remote(a.command);
        reply = a.reply;
        failed = a.failed;
    }
    res.result(http::status::ok);
    // Must precede the "---" substitution, otherwise an unreadable command would get that text
    // instead of an empty body.
    if (failed) return res;
    if (reply.isEmpty()) reply = QStringLiteral("---");
    Encoded enc = Encode(utf8(reply), size_t(reply.size()), sv(req[http::field::accept_encoding]));
    if (!enc.encoding.empty()) res.set(http::field::content_encoding, enc.encoding);
    res.set(http::field::vary, "Accept-Encoding");
    res.body() = std::move(enc.body);
    return res;
}

TWebServer::TWebServer(const Clock& clock, WebStateStore& state, WebCommandSink& commands)
    : sessions_(clock), impl_(std::make_unique<Impl>(*this, state, commands)) {}

TWebServer::~TWebServer() {
    stop();
}

WebStartResult TWebServer::start(const WebServerOptions& options) {
    // The old server goes first, which frees its ports for rebinding. A start that fails therefore
    // leaves the server off even if one was running.
    stop();
    if (options.addresses.empty()) return {true, {}};
    auto r = std::make_unique<Impl::Running>();
    r->options = options;
    int port = options.port;
    for (const std::string& address : options.addresses) {
        beast::error_code ec;
        const net::ip::address ip = net::ip::make_address(address, ec);
        auto a = std::make_unique<tcp::acceptor>(r->ioc);
        const tcp::endpoint ep(ip, static_cast<unsigned short>(port));
        // Each step runs only while ec is clear, so the message below reports the first failure.
        // Returning then destroys r and closes the addresses bound so far; no thread exists yet.
        if (!ec) a->open(ep.protocol(), ec);
        if (!ec) a->set_option(net::socket_base::reuse_address(true), ec);
        if (!ec) a->bind(ep, ec);
        if (!ec) a->listen(net::socket_base::max_listen_connections, ec);
        if (ec)
            return {false, QString::fromStdString(address) + QLatin1Char(':') +
                               QString::number(options.port) + QStringLiteral(": ") +
                               QString::fromStdString(ec.message())};
        // Port 0 binds the first address to a free port and the rest to it.
        port = a->local_endpoint().port();
        r->bound << QString::fromStdString(address);
        r->acceptors.push_back(std::move(a));
    }
    r->port = port;
    sessions_.setMaxClients(options.maxClients);
    impl_->langId_.store(options.langId);
    impl_->docRoot_ = options.docRoot;
    // The accepts and the timer must be pending before the threads start, since run() returns at
    // once when it has no work.
    for (auto& a : r->acceptors)
        impl_->accept(*r, *a);
    r->expiry = std::make_unique<net::steady_timer>(r->ioc);
    impl_->scheduleExpiry(*r);
    // The threads keep a plain pointer to the io_context. It stays valid when r moves into
    // running_, because only the ownership of the heap object changes hands.
    for (int i = 0; i < std::max(1, options.threads); ++i)
        r->threads.emplace_back([io = &r->ioc] {
            try {
                io->run();
            } catch (const std::exception& ex) {
                qCWarning(lcWeb) << "web server thread ended:" << ex.what();
            }
        });
    impl_->running_ = std::move(r);
    return {true, {}};
}

void TWebServer::stop() {
    if (!impl_->running_) return;
    Impl::Running& r = *impl_->running_;
    // Handlers already running are finished and waited for in join(); queued ones are dropped.
    // Calling stop() from a server thread would make it join itself, and a change callback that
    // waits for the calling thread would deadlock.
    r.ioc.stop();
    for (std::thread& t : r.threads)
        t.join();
    // Destroying the io_context releases the connections held by unfinished operations. Clearing
    // the sessions afterwards means that no request can add one again and that the change callback
    // finds active() false.
    impl_->running_.reset();
    sessions_.clear();
}

// running_ has no lock, so this and the two getters below belong to the thread that calls start()
// and stop().
bool TWebServer::active() const {
    return impl_->running_ != nullptr;
}

int TWebServer::boundPort() const {
    return impl_->running_ ? impl_->running_->port : 0;
}

QStringList TWebServer::boundAddresses() const {
    return impl_->running_ ? impl_->running_->bound : QStringList{};
}

// Takes effect with the next request, without a restart. A later start() overwrites it with
// options.langId.
void TWebServer::setLanguage(int langId) {
    impl_->langId_.store(langId);
}

}  // namespace sonvera
