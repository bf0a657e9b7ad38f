// The web display server against a real HTTP client on loopback: admission
// and the idle end of sessions on a test clock, the file service's headers
// and refusals, every command word in the states that allow it, the
// compression thresholds, remote control only after approval, and ports that
// cannot be opened.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <fstream>
#include <mutex>

#include "network/WebServer.h"
#include "presets/TextTable.h"
#include "tests/network/HttpClient.h"
#include "tests/support/TempFolder.h"

using namespace sonvera;
using test::HttpClient;
using test::HttpReply;

namespace {

// Stands in for the receiver of remote commands and keeps what arrives, so a test can ask after
// each request what got through. The lock is there because remote() may be called on a thread
// other than the one running the test.
class RecordingCommands final : public WebCommandSink {
  public:
    void remote(const WebRemoteCommand& c) noexcept override {
        std::lock_guard lock(mu_);
        got_.push_back(c);
    }
    // std::exchange hands over the list and leaves an empty one behind under the same lock, so a
    // call returns just the commands that came since the previous call. The tests depend on this
    // to match commands to single requests.
    std::vector<WebRemoteCommand> take() {
        std::lock_guard lock(mu_);
        return std::exchange(got_, {});
    }

  private:
    // Guards got_; both methods take it before touching the list.
    std::mutex mu_;
    std::vector<WebRemoteCommand> got_;
};

// Binary mode keeps the bytes as given, including the zero bytes of the icon. The unnamed stream
// is closed at the end of the statement, so the content is on disk before the server is asked for
// it.
void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// zlib-inflates a gzip (windowBits 31) or zlib (15) stream; empty on error.
std::string inflate(const std::string& data, int windowBits) {
    // Zeroed because zlib reads the allocator fields and next_in during inflateInit2; null
    // allocators select its own.
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK) return {};
    // The output limit is 1 MiB. Z_FINISH expects the whole result to fit in one call, so a longer
    // one does not reach Z_STREAM_END and comes back empty.
    std::string out(1 << 20, '\0');
    // next_in is a pointer to non-const data in zlib's default interface, though the library does
    // not write through it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    // The global qualifier is needed: inside this function the plain name finds the helper itself
    // and hides zlib's function.
    const int rc = ::inflate(&z, Z_FINISH);
    // total_out is the number of bytes really produced; the rest of the buffer is still filler and
    // is cut off.
    out.resize(z.total_out);
    inflateEnd(&z);
    // Z_STREAM_END means the stream was complete and its checksum matched. A truncated stream
    // therefore gives an empty string, not a partial text.
    return rc == Z_STREAM_END ? out : std::string();
}

// Each test gets its own folder, document root and running server on a port chosen by the system.
// The members are the server's surroundings, and tests steer it from outside through the clock and
// the state store.
class WebServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a missing
        // folder.
        ASSERT_TRUE(root_.valid());
        std::filesystem::create_directory(docs());
        // 6 + 300 + 7 = 313 bytes, above the 200-byte compression threshold, while small.html
        // stays below it with 100.
        index_ = "<html>" + std::string(300, 'i') + "</html>";
        writeFile(docs() + "/index.html", index_);
        writeFile(docs() + "/app.js", "var x = 1;" + std::string(400, ' '));
        writeFile(docs() + "/style.css", "body{}");
        // The length is passed explicitly because the content starts with a zero byte; without it
        // the string would be empty.
        writeFile(docs() + "/favicon.ico", std::string("\0\0\1\0", 4));
        writeFile(docs() + "/small.html", std::string(100, 's'));
        // Lies one level above the document folder, just where a path with one ".." would lead.
        writeFile(root_.file("secret.txt"), "TOPSECRET");
        // The link's name is inside the document folder but its content is outside, so a check of
        // the path text alone would let it through.
        std::filesystem::create_symlink(root_.file("secret.txt"), docs() + "/link.html");
        start();
    }
    // Also used to start the same server object again. Port 0 lets the system pick a free port, so
    // the real number is known only after start() and is then kept in port_; clients made earlier
    // still point to the old one. On failure the helper returns before port_ is updated.
    void start(int maxClients = 3) {
        WebServerOptions o;
        o.addresses = {"127.0.0.1"};
        o.port = 0;
        o.docRoot = docs();
        o.maxClients = maxClients;
        o.langId = kLangEnglish;
        const WebStartResult r = server_.start(o);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        port_ = server_.boundPort();
    }
    std::string docs() const { return root_.file("htmlDocs"); }
    // The first request obtains the session cookie, and the approval then applies to that session.
    // The code is read straight from the server, as the operator would read it from the display.
    // EXPECT is used because gtest's ASSERT macros need a function that returns void.
    HttpClient approvedClient() {
        HttpClient c(port_);
        c.post("/GETSTATUS");
        const HttpReply r = c.post("/APPROVE/" + server_.sessions().approvalCode().toStdString());
        EXPECT_EQ(r.body, "APPROVED");
        return c;
    }

    // Declared first because members are destroyed in reverse order: the server goes before the
    // clock, the state and the command sink it was given, and the folder goes last.
    test::TempFolder root_{"web"};
    std::string index_;
    // Counts milliseconds. The tests move it with advance(), so ten idle seconds cost no waiting.
    ManualClock clock_{1'700'000'000'000};
    WebStateStore state_;
    RecordingCommands commands_;
    TWebServer server_{clock_, state_, commands_};
    int port_ = 0;
};

// Timeline in ms: at 0 three clients take the places, at 9000 client 0 renews its own, at 9999 the
// fourth is still refused, and at 10000 clients 1 and 2 have been idle for the full limit and
// their places are free.
TEST_F(WebServerTest, AdmitsThreeClientsRefusesTheFourthUntilOneIsIdleForTenSeconds) {
    // All three are copies of a client that has made no request yet, so each one is given its own
    // cookie in the loop.
    std::vector<HttpClient> clients(3, HttpClient(port_));
    for (HttpClient& c : clients) {
        const HttpReply r = c.post("/GETSTATUS");
        ASSERT_EQ(r.status, 200);
        const std::string cookie = r.header("set-cookie");
        // rfind with start position 0 can match only at the very beginning, which makes this a
        // prefix test.
        EXPECT_EQ(cookie.rfind("SONVERA=", 0), 0u) << cookie;
        EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
        EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
        // 128 bits as hex.
        EXPECT_EQ(c.cookie().size(), std::string("SONVERA=").size() + 32);
    }
    // Two sessions sharing an id would count as one client and share an approval.
    EXPECT_NE(clients[0].cookie(), clients[1].cookie());

    HttpClient fourth(port_);
    HttpReply refused = fourth.get("/");
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.header("content-type"), "text/html; charset=utf-8");
    EXPECT_NE(refused.body.find("There are too many clients connected."), std::string::npos);
    EXPECT_NE(refused.body.find("supports only 3 clients at a time."), std::string::npos);
    EXPECT_FALSE(refused.has("set-cookie"));
    EXPECT_EQ(server_.sessions().sessions().size(), 3u);  // the refused one holds nothing

    // A known client keeps its place; the others fall idle.
    clock_.advance(9000);
    EXPECT_EQ(clients[0].post("/GETSTATUS").status, 200);
    // The clock is now at 9999, one millisecond short of the limit, so no place has been freed.
    clock_.advance(999);
    EXPECT_EQ(fourth.get("/").status, 403);
    clock_.advance(1);  // clients 1 and 2: 10 s without a request
    const HttpReply admitted = fourth.get("/");
    EXPECT_EQ(admitted.status, 200);
    EXPECT_TRUE(admitted.has("set-cookie"));
    // Last seen at 9000, so client 0 has been idle for only one second and its session goes on.
    EXPECT_EQ(clients[0].post("/GETSTATUS").status, 200);
    // The dropped client is a new browser now and finds one place left.
    EXPECT_EQ(clients[1].post("/GETSTATUS").status, 200);
    EXPECT_NE(clients[1].cookie(), "");
    // Client 0, the fourth client and the returning client 1 now hold the three places. Client 2
    // lost its place at the same moment as client 1 but comes back too late.
    EXPECT_EQ(clients[2].post("/GETSTATUS").status, 403);
    EXPECT_EQ(server_.sessions().sessions().size(), 3u);
}

// SetUp has already started the server with three places in English; this second start must
// replace both settings.
TEST_F(WebServerTest, TheLimitComesFromTheSettingAndTheRefusalFollowsTheLanguage) {
    WebServerOptions o;
    o.addresses = {"127.0.0.1"};
    o.port = 0;
    o.docRoot = docs();
    o.maxClients = 1;
    o.langId = kLangGerman;
    ASSERT_TRUE(server_.start(o).ok);
    // The port is asked for again because port_ still holds the number from the first start.
    HttpClient a(server_.boundPort()), b(server_.boundPort());
    EXPECT_EQ(a.get("/").status, 200);
    const HttpReply r = b.get("/");
    EXPECT_EQ(r.status, 403);
    // The expected text spans markup, a line break and an umlaut, so it also checks that the table
    // text reaches the page unchanged, in UTF-8, with the limit of 1 filled in.
    EXPECT_NE(r.body.find("Diese <b>Sonvera</b>\r\nVersion unterstützt nur 1 gleichzeitig aktive"),
              std::string::npos)
        << r.body;
}

TEST_F(WebServerTest, FilesCarryTheirTypeCachePolicyAndSafetyHeaders) {
    struct Case {
        const char* target;
        const char* type;
        const char* cache;
    };
    // The start page must be revalidated on each visit, under both of its names, so a changed page
    // is noticed. The other files may be kept for a year (365 * 24 * 3600 = 31536000 s).
    // small.html shows that the name decides this and not the type, and its "?x=1" shows that the
    // query is dropped before the file is looked up.
    const Case cases[] = {
        {"/", "text/html; charset=utf-8", "no-cache"},
        {"/index.html", "text/html; charset=utf-8", "no-cache"},
        {"/app.js", "application/javascript; charset=utf-8", "public,max-age=31536000,immutable"},
        {"/style.css", "text/css; charset=utf-8", "public,max-age=31536000,immutable"},
        {"/favicon.ico", "image/x-icon", "public,max-age=31536000,immutable"},
        {"/small.html?x=1", "text/html; charset=utf-8", "public,max-age=31536000,immutable"},
    };
    HttpClient c(port_);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.target);
        const HttpReply r = c.get(k.target);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.header("content-type"), k.type);
        EXPECT_EQ(r.header("cache-control"), k.cache);
        EXPECT_EQ(r.header("x-content-type-options"), "nosniff");
        // The expected value is taken from the text table, so rewording that entry does not break
        // the test.
        EXPECT_EQ(r.header("server"), GetText(101, kLangEnglish).toStdString());
    }
    EXPECT_EQ(c.get("/").body, index_);
}

TEST_F(WebServerTest, PathsLeavingTheFolderAreAnsweredAsMissingWithoutTheLocalPath) {
    // These are ways out of the folder in plain, percent-encoded and backslash form, a detour
    // through a subfolder, the link, an encoded zero byte, a malformed escape and a file that
    // simply does not exist. All must get the same answer, so the reply does not tell them apart.
    const char* targets[] = {
        "/../secret.txt",       "/%2e%2e/secret.txt",
        "/%2E%2E%2Fsecret.txt", "/..%5csecret.txt",
        "/%2e%2e%5csecret.txt", "/sub/../../secret.txt",
        "/link.html",           "/%00index.html",
        "/missing.html",        "/%zz",
        "/..\\secret.txt",
    };
    HttpClient c(port_);
    for (const char* t : targets) {
        SCOPED_TRACE(t);
        const HttpReply r = c.get(t);
        EXPECT_EQ(r.status, 404);
        // The reply repeats the target as it was sent, still encoded: "/%2e%2e/secret.txt" appears
        // in exactly that form, not as the path it stands for.
        EXPECT_EQ(r.reason, std::string("Could not find file: ") + t);
        EXPECT_EQ(r.body, std::string("<h2>Could not find ") + t + " on this server</h2>");
        // Neither the server's own folder nor the content of the outside file may show up in the
        // page.
        EXPECT_EQ(r.body.find(root_.path()), std::string::npos);
        EXPECT_EQ(r.body.find("TOPSECRET"), std::string::npos);
    }
    // Markup in a path is shown, never obeyed.
    const HttpReply markup = c.get("/%3Cb%3E\"<i>.html");
    EXPECT_EQ(markup.status, 404);
    // Only the raw characters are checked here: the quote and the angle brackets around i must
    // arrive as entities. The percent-encoded part in front of them contains no markup characters.
    EXPECT_NE(markup.body.find("&quot;&lt;i&gt;.html"), std::string::npos) << markup.body;
}

TEST_F(WebServerTest, CommandsAnswerFromTheDisplayStateInEachState) {
    WebDisplayState s;
    for (int i = 0; i < 8; ++i) {
        // Value i is 90 + i, so the number in a reply shows which field was read: GETWERT3 must
        // give 93.
        s.aFeldWert[size_t(i)] = QStringLiteral("%1;dB(A)").arg(90 + i);
        s.aFeldLabel[size_t(i)] = QStringLiteral("Label %1").arg(i);
    }
    s.header = QStringLiteral("Open Air");
    state_.set(s);
    // Approval is needed for the remote words in the second half; the reads would work without it.
    HttpClient c = approvedClient();
    struct Case {
        const char* command;
        const char* reply;
    };
    // The rows fix the parsing rules: case does not matter, a folder in front of the word is
    // ignored, valid indexes are 0 to 7 and a larger one is named in the reply, and an index that
    // is no digit counts as 0 (GETWERTx gives 90). GETSTATUS must match as a whole word, so
    // GETSTATUSX is unknown and gets "---".
    const Case reads[] = {
        {"/GETWERT3", "93;dB(A)"},
        {"/js/GETWERT7", "97;dB(A)"},
        {"/getwert9", "Invalid Wert Request: 9"},
        {"/GETWERTx", "90;dB(A)"},
        {"/GETLABEL2", "Label 2"},
        {"/GETLABEL8", "Invalid Label Request: 8"},
        {"/GETHEADER", "Open Air"},
        {"/GETSTATUSX", "---"},
        {"/NOSUCHWORD", "---"},
    };
    for (const Case& k : reads) {
        SCOPED_TRACE(k.command);
        const HttpReply r = c.post(k.command);
        // Even an invalid index or an unknown word is answered with 200; the problem is reported
        // in the body alone.
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, k.reply);
        EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
        EXPECT_EQ(r.header("cache-control"), "no-cache");
    }

    // The remote words: each in a state that allows it and one that does not.
    struct Remote {
        const char* command;
        int statusMessung;
        // For each of the two windows, whether it is open and whether remote control is enabled
        // for it. Its words need both: KALNEXT with true, false is ignored.
        bool kal, kalIp, korr, korrIp;
        WebAction expected;  // None: ignored in this state
        int arg;
    };
    // Starting needs state 1, stopping state 4, and the peak reset works in both. The KAL words
    // are tried in state 3 and the KOR words, noise and volume in state 5. The argument carries
    // direction or switch (plus and on give 1, minus and off give 0) or the volume itself, read as
    // decimal, so "01" becomes 1.
    const Remote remotes[] = {
        {"/STARTPINK", 1, false, false, false, false, WebAction::StartPink, 0},
        {"/STARTPINK", 2, false, false, false, false, WebAction::None, 0},
        {"/STOPPINK", 4, false, false, false, false, WebAction::StopPink, 0},
        {"/STOPPINK", 1, false, false, false, false, WebAction::None, 0},
        {"/PEAKRESET", 1, false, false, false, false, WebAction::PeakReset, 0},
        {"/PEAKRESET", 4, false, false, false, false, WebAction::PeakReset, 0},
        {"/PEAKRESET", 2, false, false, false, false, WebAction::None, 0},
        {"/KALNEXT", 3, true, true, false, false, WebAction::KalNext, 0},
        {"/KALNEXT", 3, true, false, false, false, WebAction::None, 0},  // control off
        {"/kalcancel", 3, true, true, false, false, WebAction::KalCancel, 0},
        {"/KALREPEAT", 3, true, true, false, false, WebAction::KalRepeat, 0},
        {"/KORNEXT", 5, false, false, true, true, WebAction::KorNext, 0},
        {"/KORNEXT", 5, false, false, true, false, WebAction::None, 0},
        {"/KORCANCEL", 5, false, false, true, true, WebAction::KorCancel, 0},
        {"/KORVPLUS", 5, false, false, true, true, WebAction::KorVolumePlus, 1},
        {"/KORVMINUS", 5, false, false, true, true, WebAction::KorVolumeMinus, 0},
        {"/INOISEON", 5, false, false, true, true, WebAction::NoiseOn, 1},
        {"/INOISEOFF", 5, false, false, true, true, WebAction::NoiseOff, 0},
        {"/KORREPEAT", 5, false, false, true, true, WebAction::KorRepeat, 0},
        {"/ABSVOL/25", 5, false, false, true, true, WebAction::AbsVolume, 25},
        {"/ABSVOL/01", 5, false, false, true, true, WebAction::AbsVolume, 1},
        {"/ABSVOL/25", 3, true, true, false, false, WebAction::None, 0},
    };
    for (const Remote& k : remotes) {
        SCOPED_TRACE(std::string(k.command) + " in state " + std::to_string(k.statusMessung));
        // Copied anew from s for each row; otherwise a window opened by one row would still be
        // open in the next.
        WebDisplayState t = s;
        t.statusMessung = k.statusMessung;
        t.kal.open = k.kal;
        t.kal.ipEnabled = k.kalIp;
        t.korr.open = k.korr;
        t.korr.ipEnabled = k.korrIp;
        state_.set(t);
        const HttpReply r = c.post(k.command);
        EXPECT_EQ(r.status, 200);
        // The browser gets the same reply whether the command was carried out or ignored, so the
        // sink has to show the difference.
        EXPECT_EQ(r.body, "---");
        // No waiting is needed as long as the server hands the command over before it sends the
        // reply; a change to that order would make this check unreliable.
        const std::vector<WebRemoteCommand> got = commands_.take();
        if (k.expected == WebAction::None) {
            EXPECT_TRUE(got.empty());
        } else {
            // Fatal, because the next lines read got[0].
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].action, k.expected);
            EXPECT_EQ(got[0].arg, k.arg);
        }
    }
    // A volume that is no number: no reply content, and the server goes on.
    const HttpReply bad = c.post("/ABSVOL/xy");
    // The state of the last row still holds, in which /ABSVOL/25 was ignored with "---". The empty
    // body shows that an unreadable number decides the reply even there.
    EXPECT_EQ(bad.status, 200);
    EXPECT_EQ(bad.body, "");
    EXPECT_TRUE(commands_.take().empty());
    EXPECT_EQ(c.post("/GETHEADER").body, "Open Air");
}

TEST_F(WebServerTest, StatusLineInEachState) {
    WebDisplayState s;
    // The three arrays differ from each other, so exchanged groups would change the line.
    s.aStatusWert = {1, 2, 3, 4, 5, 6, 7, 8};
    s.aStatusColor = {1, 2, 3, 0, 1, 1, 1, 0};
    s.aStatusLabel = {9, 9, 9, 9, 1, 1, 1, 0};
    s.blockCount = 4;
    s.statusInfo = 12;
    // The order is eight values, the state, eight colours, eight labels, the block count and the
    // status info. The percent sign holds the place of the state, which with() fills in on a copy.
    const std::string common = "1;2;3;4;5;6;7;8;%;1;2;3;0;1;1;1;0;9;9;9;9;1;1;1;0;4;12";
    auto with = [&](int mode) {
        std::string c = common;
        c.replace(c.find('%'), 1, std::to_string(mode));
        return c;
    };
    auto prefixed = [](const std::string& line) {
        // The prefix counts the line alone, without itself and its separator. The measuring line
        // has 54 characters, so the reply starts with "54;1;2;".
        return std::to_string(line.size()) + ";" + line;
    };
    struct Case {
        const char* name;
        // Changes a copy of the common state, so no case sees what another one set.
        std::function<void(WebDisplayState&)> set;
        std::string line;
    };
    const Case cases[] = {
        {"measuring", [](WebDisplayState& t) { t.statusMessung = 2; }, with(2)},
        {"calibration window, warning page",
         [](WebDisplayState& t) {
             t.statusMessung = 3;
             t.kalStatus = 4;
             // The two leading flags are not sent. The four numbers follow the calibration status,
             // and with status 4 the message text closes the line.
             t.kal = {true, true, 123, 93, 40, 257, QStringLiteral("Level too low")};
         },
         with(3) + ";4;123;93;40;257;Level too low"},
        {"calibration window, measuring",
         [](WebDisplayState& t) {
             t.statusMessung = 3;
             t.kalStatus = 2;
             // With status 2 the text must be left out; if it were sent, "unused" would appear in
             // the reply.
             t.kal = {true, false, 120, 94, 75, 1, QStringLiteral("unused")};
         },
         with(3) + ";2;120;94;75;1"},
        {"calibration state without the window: the log",
         [](WebDisplayState& t) {
             t.statusMessung = 3;
             t.kalStatus = 3;
             // The window is not filled in here, so the numbers come from the log instead. The
             // negative last value must keep its sign.
             t.calLog = {true, 114, 130, 7, -12};
         },
         with(3) + ";3;114;130;7;-12"},
        {"correction procedure",
         [](WebDisplayState& t) {
             t.statusMessung = 5;
             // The text is passed on as it is, including its final semicolon.
             t.korr = {true, true, QStringLiteral("24;1;2;3;Duration 1 min;")};
         },
         with(5) + ";24;1;2;3;Duration 1 min;"},
    };
    HttpClient c(port_);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        WebDisplayState t = s;
        k.set(t);
        state_.set(t);
        // Polled without approval, and in both spellings, which must give identical lines.
        EXPECT_EQ(c.post("/GETSTATUS").body, prefixed(k.line));
        EXPECT_EQ(c.post("/getstatus").body, prefixed(k.line));
    }
}

TEST_F(WebServerTest, CompressesAboveTwoHundredBytesOrCharactersByAcceptEncoding) {
    WebDisplayState s;
    s.aFeldWert[1] = QString(150, QLatin1Char('a'));
    s.aFeldWert[2] = QString(500, QLatin1Char('b'));
    // 201 characters but more bytes in UTF-8: characters decide for replies.
    s.aFeldWert[3] = QString(100, QChar(0x00E4));
    state_.set(s);
    HttpClient c(port_);
    struct Case {
        const char* name;
        bool post;
        const char* target;
        const char* accept;
        const char* encoding;
        std::string plain;
    };
    // When both encodings are accepted gzip wins, whatever their order in the header; deflate is
    // used when it stands alone. An empty encoding means the reply must carry no Content-Encoding
    // header.
    const Case cases[] = {
        {"150-character reply, gzip accepted", true, "/GETWERT1", "gzip, deflate", "",
         std::string(150, 'a')},
        {"500-character reply, deflate only", true, "/GETWERT2", "deflate", "deflate",
         std::string(500, 'b')},
        {"500-character reply, both", true, "/GETWERT2", "deflate, gzip", "gzip",
         std::string(500, 'b')},
        {"500-character reply, nothing accepted", true, "/GETWERT2", "", "", std::string(500, 'b')},
        {"100 characters in 200 bytes", true, "/GETWERT3", "gzip", "",
         QString(100, QChar(0x00E4)).toStdString()},
        {"100-byte file", false, "/small.html", "gzip", "", std::string(100, 's')},
        {"index, gzip", false, "/", "gzip", "gzip", index_},
        {"index, deflate", false, "/", "deflate", "deflate", index_},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const HttpReply r = k.post ? c.post(k.target, k.accept) : c.get(k.target, k.accept);
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(r.header("content-encoding"), k.encoding);
        const std::string enc = k.encoding;
        // Deflate in HTTP is the zlib format with its own header, hence 15; gzip adds 16 to the
        // window size, hence 31.
        const std::string plain = enc == "gzip"      ? inflate(r.body, 31)
                                  : enc == "deflate" ? inflate(r.body, 15)
                                                     : r.body;
        // A damaged stream inflates to an empty string, and since no expected text is empty it
        // fails here.
        EXPECT_EQ(plain, k.plain);
    }
}

TEST_F(WebServerTest, RemoteControlNeedsTheOperatorsCodeAndEndsWithTheSession) {
    WebDisplayState s;
    s.statusMessung = 3;
    // State 3 with the window open and its remote control enabled is all KALNEXT asks for, so the
    // refusal below can only come from the missing approval.
    s.kal.open = s.kal.ipEnabled = true;
    state_.set(s);
    HttpClient c(port_);
    const HttpReply refused = c.post("/KALNEXT");
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body, "NOT APPROVED");
    // A refusal must stop the command itself and not just change the reply.
    EXPECT_TRUE(commands_.take().empty());
    EXPECT_EQ(c.post("/GETREMOTE").body, "0");
    // Reading needs no approval.
    EXPECT_EQ(c.post("/GETSTATUS").status, 200);

    // Kept before it is used, since a successful approval replaces the server's code.
    const QString code = server_.sessions().approvalCode();
    ASSERT_EQ(code.size(), 6);
    // Seven characters cannot equal a six-character code, so the refusal does not depend on which
    // code was drawn.
    EXPECT_EQ(c.post("/APPROVE/000000x").body, "REFUSED");
    EXPECT_EQ(c.post("/APPROVE/" + code.toStdString()).body, "APPROVED");
    EXPECT_EQ(c.post("/GETREMOTE").body, "1");
    EXPECT_EQ(c.post("/KALNEXT").status, 200);
    ASSERT_EQ(commands_.take().size(), 1u);
    // The code served once; another browser needs the next one.
    EXPECT_NE(server_.sessions().approvalCode(), code);
    HttpClient other(port_);
    EXPECT_EQ(other.post("/APPROVE/" + code.toStdString()).body, "REFUSED");
    EXPECT_EQ(other.post("/KALNEXT").status, 403);

    // Three wrong tries draw a new code: guessing chases a moving target.
    const QString current = server_.sessions().approvalCode();
    // The guess switches to the other number when the current code happens to be the first one, so
    // it is not accidentally right.
    for (int i = 0; i < 3; ++i)
        other.post("/APPROVE/" + std::string(current == "111111" ? "222222" : "111111"));
    EXPECT_NE(server_.sessions().approvalCode(), current);

    // The session ends after 10 s idle, and its approval with it.
    clock_.advance(10000);
    // The display state would still allow the command. The request opens a new session, which
    // starts without approval.
    EXPECT_EQ(c.post("/KALNEXT").status, 403);
    EXPECT_TRUE(commands_.take().empty());
}

TEST_F(WebServerTest, APortThatCannotBeOpenedIsReportedAndNothingStaysBound) {
    boost::asio::io_context ioc;
    // Stays open for the whole test and thereby keeps its port occupied.
    boost::asio::ip::tcp::acceptor taken(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const int busy = taken.local_endpoint().port();
    int freePort = 0;
    {
        // Bound only to learn a port number that is free; the end of the block closes it so that
        // the server can try the same port.
        boost::asio::ip::tcp::acceptor probe(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
        freePort = probe.local_endpoint().port();
    }
    struct Case {
        const char* name;
        std::vector<std::string> addresses;
        int port;
    };
    // In the second case the first address opens and the second, from a range reserved for
    // documentation, does not. One failure must undo the whole start. The third case fails before
    // a port matters.
    std::vector<Case> cases = {
        {"port in use", {"127.0.0.1"}, busy},
        {"address not of this machine", {"127.0.0.1", "192.0.2.1"}, freePort},
        {"no address at all", {"not-an-address"}, 0},
    };
    // Below 1024 without the privilege (as root every port opens).
    if (geteuid() != 0) cases.push_back({"privileged port", {"127.0.0.1"}, 81});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        WebServerOptions o;
        o.addresses = k.addresses;
        o.port = k.port;
        o.docRoot = docs();
        const WebStartResult r = server_.start(o);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
        // SetUp left a running server, so the first round also shows that a failed start ends the
        // one before it.
        EXPECT_FALSE(server_.active());
    }
    // The loopback socket of the two-address case was released again.
    EXPECT_THROW(HttpClient(freePort).get("/"), std::exception);
    // After all the failures the same object must still be able to start.
    start();
    EXPECT_EQ(HttpClient(port_).get("/").status, 200);
}

TEST(WebServerInfo, LinesNameTheAddressesAndTheClients) {
    TWebSession a;
    a.ipAddress = QStringLiteral("192.168.1.20");
    // Year, month, day, hour, minute, second, millisecond; the line shows the day first and leaves
    // out the milliseconds.
    a.connected = EncodeDateTime({2026, 5, 1, 20, 15, 3, 0});
    // Port 80 is the browser's default and is not appended. With no clients the list ends after an
    // empty line.
    EXPECT_EQ(ServerInfoLines(true, {QStringLiteral("192.168.1.10")}, 80, {}, kLangEnglish),
              QStringList(
                  {QStringLiteral("My IP - Address:"), QStringLiteral("192.168.1.10"), QString()}));
    // Two addresses switch the heading to the plural, and a port other than 80 is appended to each
    // of them. Connected clients follow under their own heading.
    EXPECT_EQ(ServerInfoLines(true, {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.1.1")}, 8080,
                              {a}, kLangEnglish),
              QStringList({QStringLiteral("My IP - Addresses:"), QStringLiteral("10.0.0.1:8080"),
                           QStringLiteral("10.0.1.1:8080"), QString(),
                           QStringLiteral("Clients currently connected: "),
                           QStringLiteral("192.168.1.20 (01.05.2026 20:15:03 )")}));
    // A server that is off gives one line whatever else is passed; just its beginning is compared.
    const QStringList off = ServerInfoLines(false, {}, 80, {}, kLangEnglish);
    ASSERT_EQ(off.size(), 1);
    EXPECT_TRUE(off[0].startsWith(QStringLiteral("WEB - SERVER DISABLED"))) << off[0].toStdString();
}

}  // namespace
