/*
 * Runs a real HttpClient against local servers and checks both what the server receives and what
 * comes back through the MainQueue. A test sets up routes, sends a request and drains the queue on
 * its own thread, because a callback runs only inside drain. The fixture's fetch wraps that path
 * for one request; tests of timing, order and cancelling call send themselves and choose between
 * pumpUntil, which drains, and waitUntil, which does not. HangUpServer is a small socket server
 * for the one case that needs a peer dropping a reused connection.
 */
#include "engine/net/http_client.hpp"

#include "support/http_test_server.hpp"

#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

using engine::MainQueue;
using engine::net::HttpClient;
using engine::net::HttpRequest;
using engine::net::HttpResponse;
using test_support::HttpTestServer;
using test_support::Reply;

namespace {

// Drains the queue the way the frame loop does until `done` holds. The limit only keeps a
// broken build from hanging.
template <class Pred>
bool pumpUntil(MainQueue& queue, Pred done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        // Sleeps only when nothing was queued, so a run of jobs is worked off without pauses.
        if (queue.drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits without draining, so nothing posted runs yet.
template <class Pred>
bool waitUntil(Pred done) {
    // The condition may only watch things that change without a drain, such as queue.size(). One
    // that waits for a callback would run into the limit and return false.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Port 0 lets the system pick a free port. Once the acceptor is gone nothing listens there, so a
// connection to it is refused.
unsigned short closedPort() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return a.local_endpoint().port(); // closed again when `a` goes
}

HttpRequest get(std::string url) {
    HttpRequest r;
    r.url = std::move(url);
    return r;
}

class HttpClientTest : public testing::Test {
protected:
    // Sends and pumps until the one callback has run.
    HttpResponse fetch(HttpRequest request) {
        std::optional<HttpResponse> got;
        // The response is copied out, because the callback is only lent a reference to it.
        client.send(std::move(request), [&](HttpResponse& r) { got = r; });
        EXPECT_TRUE(pumpUntil(queue, [&] { return got.has_value(); }));
        // If the pump gave up, the expectation above has already failed the test, and the caller
        // gets a default response to go on with.
        return got.value_or(HttpResponse{});
    }

    // Gives a path only and does not create the file. The folder is made on first use, and its
    // name holds the process id and the test's name, so tests running in parallel processes do not
    // share one.
    std::filesystem::path tempFile(const std::string& name) {
        if (dir.empty()) {
            // A parameterised test's name holds a '/': one folder, not a folder in a folder that
            // the clean-up would leave behind.
            std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
            std::replace(test.begin(), test.end(), '/', '_');
            dir = std::filesystem::temp_directory_path() / ("http_client_test_" + std::to_string(::getpid()) + "_" + test);
            std::filesystem::create_directories(dir);
        }
        return dir / name;
    }

    void TearDown() override {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    // Members go in reverse order: the client stops first, while the queue and the server it may
    // still be using exist.
    HttpTestServer server;
    MainQueue queue; // declared before the client, so it outlives it
    HttpClient client{queue};
    std::filesystem::path dir;
};

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace

TEST_F(HttpClientTest, CallbackRunsOnlyWhenTheMainThreadDrainsTheQueue) {
    server.route("/hello", 200, "hi", "text/plain");
    int calls = 0;
    std::thread::id ranOn;
    client.send(get(server.url("/hello")), [&](HttpResponse& r) {
        ++calls;
        ranOn = std::this_thread::get_id();
        EXPECT_TRUE(r.success());
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "hi");
        EXPECT_EQ(r.error, "");
    });
    // A request counts as activity from send until its callback has run, also while the completion
    // sits in the queue. Code that waits for idle() therefore cannot stop in between.
    EXPECT_EQ(queue.busy(), 1);
    ASSERT_TRUE(waitUntil([&] { return !queue.empty(); }));
    EXPECT_EQ(calls, 0); // finished, but only posted
    EXPECT_EQ(queue.busy(), 1);
    queue.drain();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(queue.idle());
    EXPECT_EQ(client.pending(), 0u);
}

struct StatusCase {
    const char* name;
    unsigned status;
    bool httpError;
};

class HttpStatus : public HttpClientTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(HttpStatus, AnyResponseIsNoNetworkErrorAndFourHundredUpIsAnHttpError) {
    server.route("/x", GetParam().status, "answer");
    // The route is registered as /x, so the server has to match it without the query.
    HttpResponse r = fetch(get(server.url("/x?q=1")));
    EXPECT_FALSE(r.networkError);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_EQ(r.httpError(), GetParam().httpError);
    EXPECT_EQ(r.success(), !GetParam().httpError);
    EXPECT_EQ(r.body, "answer");
    // The body is kept even for an HTTP error. The error text is filled from 400 up, so 404 gives
    // "HTTP 404", while the 302, sent without a request body, counts as a success and leaves it
    // empty.
    EXPECT_EQ(r.error, GetParam().httpError ? "HTTP " + std::to_string(GetParam().status) : "");
}

// The lambda turns each case's name into part of the test's name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Codes, HttpStatus, testing::Values(
    StatusCase{"ok", 200, false}, StatusCase{"accepted", 202, false}, StatusCase{"created", 201, false}, StatusCase{"redirect_nowhere", 302, false},
    StatusCase{"client_error", 400, true}, StatusCase{"not_found", 404, true}, StatusCase{"server_error", 500, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(HttpClientTest, UnreachablePortIsANetworkError) {
    HttpResponse r = fetch(get("http://127.0.0.1:" + std::to_string(closedPort()) + "/save"));
    EXPECT_TRUE(r.networkError);
    EXPECT_FALSE(r.httpError());
    EXPECT_FALSE(r.success());
    // Without a response there is no status, so it stays 0 and httpError() is false: a failure is
    // either a network error or an HTTP error, not both.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.body, "");
    EXPECT_NE(r.error.find("127.0.0.1"), std::string::npos) << r.error;
}

// One request the client must turn down before sending. PORT in the url is replaced in the test,
// because the server's port is not known when the cases are listed.
struct RefusedCase {
    const char* name;
    std::string url;
    std::string method = "GET";
    std::string headerValue = "x";
    const char* errorPart = "";
};

class RefusedRequest : public HttpClientTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRequest, CompletesAsNetworkErrorWithoutAnyTraffic) {
    const RefusedCase& c = GetParam();
    std::string url = c.url;
    // Aimed at the live server, so that a request wrongly let through would show up in
    // requestCount().
    if (auto at = url.find("PORT"); at != std::string::npos) url.replace(at, 4, std::to_string(server.port()));
    HttpRequest req = get(url);
    req.method = c.method;
    req.headers.push_back({"X-Test", c.headerValue});
    // Set for every case, to show that a refusal comes before the download file is created.
    req.downloadPath = tempFile("never").string();
    HttpResponse r = fetch(req);
    EXPECT_TRUE(r.networkError);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
    EXPECT_FALSE(std::filesystem::exists(req.downloadPath));
    EXPECT_EQ(server.requestCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedRequest, testing::Values(
    RefusedCase{"file", "file:///etc/passwd", "GET", "x", "only http and https"},
    RefusedCase{"file_upper_case", "FILE:///etc/passwd", "GET", "x", "only http and https"},
    RefusedCase{"ftp", "ftp://127.0.0.1:PORT/x", "GET", "x", "only http and https"},
    RefusedCase{"gopher", "gopher://127.0.0.1:PORT/x", "GET", "x", "only http and https"},
    RefusedCase{"no_scheme", "127.0.0.1:PORT/x", "GET", "x", "URL"},
    RefusedCase{"empty", "", "GET", "x", "empty URL"},
    RefusedCase{"no_host", "http://", "GET", "x", "URL"},
    RefusedCase{"line_break_in_url", "http://127.0.0.1:PORT/x\r\nX-Evil: 1", "GET", "x", "URL"},
    RefusedCase{"line_break_in_header", "http://127.0.0.1:PORT/x", "GET", "a\r\nX-Evil: 1", "line break"},
    RefusedCase{"bad_method", "http://127.0.0.1:PORT/x", "GE T", "x", "method"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(HttpClientTest, ErrorTextNeverQuotesAHeaderValue) {
    HttpRequest req = get(server.url("/x"));
    // The line break gets the request refused because of this very header, which is where an error
    // text would be most tempted to quote the value.
    req.headers.push_back({"Basic", "s3cret\n", true});
    HttpResponse r = fetch(req);
    EXPECT_TRUE(r.networkError);
    EXPECT_EQ(r.error.find("s3cret"), std::string::npos) << r.error;
}

TEST_F(HttpClientTest, PostSendsBodyContentTypeAndHeadersExactly) {
    server.route("/save", 200, R"({"ok":true})");
    HttpRequest req;
    req.method = "POST";
    req.url = server.url("/save");
    req.contentType = "application/x-www-form-urlencoded";
    req.headers.push_back({"Basic", "c2VjcmV0", true});
    // Large enough that a client waiting for "100 Continue" would hold it back.
    req.body = "accountId=7&paceList=" + std::string(200000, '1');
    HttpResponse r = fetch(req);
    ASSERT_TRUE(r.success()) << r.error;
    EXPECT_EQ(r.body, R"({"ok":true})");

    auto got = server.requests("/save");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].body, req.body);
    EXPECT_EQ(got[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // 21 bytes of form text and 200000 digits, so 200021.
    EXPECT_EQ(got[0].header("Content-Length"), std::to_string(req.body.size()));
    EXPECT_EQ(got[0].header("Basic"), "c2VjcmV0");
    // No Expect header means the body goes out at once instead of waiting for the server's
    // go-ahead.
    EXPECT_FALSE(got[0].header("Expect"));
}

TEST_F(HttpClientTest, RawPutWithoutContentTypeSendsNone) {
    server.route("/put", 200, "");
    HttpRequest req;
    req.method = "PUT";
    req.url = server.url("/put");
    // The length is given because the text starts with a zero byte: without it the string would
    // end there and be empty.
    req.body = std::string("\0\x01\xff", 3);
    EXPECT_TRUE(fetch(req).success());
    auto got = server.requests("/put");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "PUT");
    EXPECT_EQ(got[0].body, req.body);
    EXPECT_FALSE(got[0].header("Content-Type"));

    // A header the caller writes is sent although contentType is unset. It is given in lower case
    // and looked up in mixed case, as header names ignore case.
    req.headers.push_back({"content-type", "text/x-own"});
    EXPECT_TRUE(fetch(req).success());
    got = server.requests("/put");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].header("Content-Type"), "text/x-own");
}

TEST_F(HttpClientTest, RequestsInFlightEachCompleteOnceInTheOrderTheyFinish) {
    server.route("/slow", 200, "slow");
    server.route("/fast", 200, "fast");
    server.hold("/slow");
    std::vector<std::string> order;
    client.send(get(server.url("/slow")), [&](HttpResponse& r) { order.push_back(r.body); });
    // Makes sure the slow request has reached the server before the fast ones are sent, so the
    // final order cannot come from a late start.
    ASSERT_TRUE(server.waitForRequests(1));
    for (int i = 0; i < 4; ++i) client.send(get(server.url("/fast")), [&](HttpResponse& r) { order.push_back(r.body); });
    ASSERT_TRUE(pumpUntil(queue, [&] { return order.size() == 4; }));
    // Only the held request is left. The four fast answers have the same body, so their order
    // among themselves is not checked.
    EXPECT_EQ(queue.busy(), 1);
    server.release("/slow");
    ASSERT_TRUE(pumpUntil(queue, [&] { return queue.idle(); }));
    EXPECT_EQ(order, (std::vector<std::string>{"fast", "fast", "fast", "fast", "slow"}));
}

TEST_F(HttpClientTest, AServerThatNeverAnswersEndsAsANetworkErrorAfterTheRequestTimeout) {
    server.route("/hung", 200, "too late");
    server.hold("/hung");
    HttpRequest r = get(server.url("/hung"));
    // The connection itself succeeds and only the answer is held back, so it is the 300 ms limit
    // for the whole request that must end it, not the shorter connect limit.
    r.connectTimeoutMs = 200;
    r.timeoutMs = 300;
    const auto begin = std::chrono::steady_clock::now();
    HttpResponse got = fetch(r);
    EXPECT_TRUE(got.networkError);
    // Checked against 250 ms to leave some slack for timers, yet still above the 200 ms connect
    // limit, which therefore did not end the request.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(250));
    server.release("/hung");
}

TEST_F(HttpClientTest, CancelledRequestNeverCallsBack) {
    server.route("/slow", 200, "slow");
    server.hold("/slow");
    int calls = 0;
    auto id = client.send(get(server.url("/slow")), [&](HttpResponse&) { ++calls; });
    ASSERT_TRUE(server.waitForRequests(1));
    client.cancel(id);
    // The request leaves pending() as soon as cancel returns, but its activity may last until the
    // transfer is really dropped, hence the pump on the next line.
    EXPECT_EQ(client.pending(), 0u);
    ASSERT_TRUE(pumpUntil(queue, [&] { return queue.idle(); })); // the transfer was dropped
    server.release("/slow");
    client.cancel(id); // twice is harmless
    queue.drain();
    EXPECT_EQ(calls, 0);
}

TEST_F(HttpClientTest, CancelAfterTheCompletionWasPostedStillDropsTheCallback) {
    server.route("/x", 200, "x");
    int calls = 0;
    auto id = client.send(get(server.url("/x")), [&](HttpResponse&) { ++calls; });
    int other = 0;
    client.send(get(server.url("/x")), [&](HttpResponse&) { ++other; });
    // Both completions are queued but not run, so the cancel below comes after the transfer has
    // finished and must still hold the callback back.
    ASSERT_TRUE(waitUntil([&] { return queue.size() == 2; }));
    client.cancel(id);
    queue.drain();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(other, 1);
    // The cancelled completion gives up its activity all the same; otherwise the queue would stay
    // busy for good.
    EXPECT_TRUE(queue.idle());
}

TEST_F(HttpClientTest, CancelOfARefusedRequestDropsItToo) {
    int calls = 0;
    // A refusal is also delivered through the queue and not from inside send. If it were, the
    // callback would have run before the id was there to cancel.
    auto id = client.send(get("ftp://127.0.0.1/x"), [&](HttpResponse&) { ++calls; });
    client.cancel(id);
    queue.drain();
    EXPECT_EQ(calls, 0);
}

TEST(HttpClientLifetime, DestroyedClientDropsEveryCallbackAndStopsItsWork) {
    HttpTestServer server;
    server.route("/x", 200, "x");
    server.route("/slow", 200, "slow");
    server.hold("/slow");
    MainQueue queue;
    int calls = 0;
    {
        HttpClient client(queue);
        client.send(get(server.url("/x")), [&](HttpResponse&) { ++calls; });
        // Leaves the first completion queued and undrained, while the next request stays in
        // flight: the destructor has to deal with one request in each state.
        ASSERT_TRUE(waitUntil([&] { return !queue.empty(); }));
        client.send(get(server.url("/slow")), [&](HttpResponse&) { ++calls; });
        // Two, because the server counts the finished /x as well.
        ASSERT_TRUE(server.waitForRequests(2));
    } // returns with /slow still held by the server
    // The posted completion runs here, after its client is gone, and must neither call back nor
    // keep the queue busy.
    queue.drain();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(queue.idle());
    server.release("/slow");
}

struct CapCase {
    const char* name;
    std::size_t bodyBytes;
    bool chunked;
    bool refused;
};

class BodyCap : public HttpClientTest, public testing::WithParamInterface<CapCase> {};

// The cap of 1000 is inclusive: 1000 bytes pass and 1001 fail. A chunked response does not
// announce its size, so there the cap can only be applied to the bytes as they arrive.
TEST_P(BodyCap, LargerResponseIsANetworkError) {
    Reply big;
    big.body = std::string(GetParam().bodyBytes, 'b');
    big.chunked = GetParam().chunked;
    server.route("/big", big);
    HttpRequest req = get(server.url("/big"));
    req.maxBodyBytes = 1000;
    HttpResponse r = fetch(req);
    EXPECT_EQ(r.networkError, GetParam().refused);
    if (GetParam().refused) {
        EXPECT_EQ(r.error, "response over 1000 bytes");
        // What had arrived before the cap was hit is not handed out.
        EXPECT_EQ(r.body, "");
    } else {
        EXPECT_EQ(r.body.size(), GetParam().bodyBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BodyCap, testing::Values(
    CapCase{"at_cap", 1000, false, false},
    CapCase{"at_cap_chunked", 1000, true, false},
    CapCase{"over_cap_by_length", 1001, false, true},
    CapCase{"over_cap_chunked", 300000, true, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(HttpClientTest, DownloadWritesTheBodyToTheFile) {
    const std::string content(100000, 'd');
    server.route("/file.bin", 200, content, "application/octet-stream");
    HttpRequest req = get(server.url("/file.bin"));
    req.downloadPath = tempFile("file.bin").string();
    HttpResponse r = fetch(req);
    ASSERT_TRUE(r.success()) << r.error;
    // The bytes go to the file instead of the response, so body stays empty even on success.
    EXPECT_EQ(r.body, "");
    EXPECT_EQ(readFile(req.downloadPath), content);
}

struct FailedDownloadCase {
    const char* name;
    Reply reply;
    bool networkError;
    // GoogleTest prints a parameter through this function; without it, it would dump the raw bytes
    // of the struct.
    friend void PrintTo(const FailedDownloadCase& c, std::ostream* os) { *os << c.name; }
};

class FailedDownload : public HttpClientTest, public testing::WithParamInterface<FailedDownloadCase> {};

// A file at downloadPath stands for a complete, successful download. The body of a 404 must not
// end up there, nor the first part of a transfer that broke off.
TEST_P(FailedDownload, LeavesNoFile) {
    server.route("/file.bin", GetParam().reply);
    HttpRequest req = get(server.url("/file.bin"));
    req.downloadPath = tempFile("file.bin").string();
    HttpResponse r = fetch(req);
    EXPECT_FALSE(r.success());
    EXPECT_EQ(r.networkError, GetParam().networkError);
    EXPECT_FALSE(std::filesystem::exists(req.downloadPath));
}

// The 404 arrives whole and is an HTTP error; the reply cut short never completes and is a network
// error.
INSTANTIATE_TEST_SUITE_P(Cases, FailedDownload, testing::Values(
    FailedDownloadCase{"not_found", Reply{.status = 404, .body = "missing"}, false},
    FailedDownloadCase{"broken_transfer", Reply{.body = std::string(50000, 'p'), .cutShort = true}, true}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(HttpClientTest, DownloadIntoAMissingFolderIsANetworkError) {
    server.route("/file.bin", 200, "x");
    HttpRequest req = get(server.url("/file.bin"));
    // tempFile creates only the test's own folder, so the folders below it are missing, and the
    // client does not make them.
    req.downloadPath = (tempFile("x").parent_path() / "no" / "such" / "file").string();
    HttpResponse r = fetch(req);
    EXPECT_TRUE(r.networkError);
    EXPECT_NE(r.error.find("cannot open download file"), std::string::npos) << r.error;
    // The file is opened before anything is sent, so a path that cannot be written costs no
    // request.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(HttpClientTest, FollowsRedirectsUnlessTheRequestCarriesACredential) {
    Reply moved;
    moved.status = 302;
    moved.headers = {{"Location", "/new"}};
    server.route("/old", moved);
    server.route("/new", 200, "here");
    HttpResponse r = fetch(get(server.url("/old")));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "here");

    HttpRequest withCredential = get(server.url("/old"));
    // The third value marks the header as a credential, which must not be carried on to wherever a
    // redirect points.
    withCredential.headers.push_back({"Basic", "c2VjcmV0", true});
    r = fetch(withCredential);
    EXPECT_EQ(r.status, 302);
    // The redirect is handed back as it came. With no request body, a 302 is below the error range
    // and counts as a success.
    EXPECT_TRUE(r.success());
    // The one request is from the first fetch; the second never went to /new.
    EXPECT_EQ(server.requests("/new").size(), 1u);
}

namespace {

// A server that answers the first request of every connection and then, on a connection kept
// alive, reads the next request and hangs up without answering: what a peer that dies
// mid-request looks like to a client that reuses connections.
class HangUpServer {
public:
    // The acceptor is bound and listening before the thread starts, so port_ is final and a client
    // may connect as soon as the constructor returns.
    HangUpServer() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this] { acceptLoop(); });
    }
    // The order matters. The flag comes first, so that the connection made to wake the accept is
    // seen as the end and not served. Joining the accept thread next means nobody adds to
    // sessions_ any more, so it can be walked without a lock. Shutting the sockets down then ends
    // reads that would otherwise block, and with them the session threads.
    ~HangUpServer() {
        stop_ = true;
        boost::system::error_code ec;
        boost::asio::ip::tcp::socket poke(io_);
        poke.connect(acceptor_.local_endpoint(), ec);   // wakes the accept
        thread_.join();
        {
            std::lock_guard lock(mu_);
            for (int fd : open_) ::shutdown(fd, SHUT_RDWR);   // wakes the reads
        }
        // The lock is released before this, because serve takes it to strike its socket from the
        // list and could not finish while it is held.
        for (auto& t : sessions_) t.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int posts() const { return posts_.load(); }

private:
    void acceptLoop() {
        while (!stop_) {
            boost::system::error_code ec;
            boost::asio::ip::tcp::socket s(io_);
            acceptor_.accept(s, ec);
            // stop_ is tested again because it may have been set while accept was blocked.
            if (ec || stop_) return;
            // Each connection gets a thread of its own, so one kept open by the client does not
            // hold up the next. The lambda is mutable because it moves the socket out of its
            // capture.
            sessions_.emplace_back([this, s = std::move(s)]() mutable { serve(std::move(s)); });
        }
    }
    void serve(boost::asio::ip::tcp::socket s) {
        {
            std::lock_guard lock(mu_);
            open_.push_back(s.native_handle());
        }
        talk(s);
        std::lock_guard lock(mu_);
        // Done while s is still open: once it closes, the system may give the same number to
        // another socket, and the destructor would shut down the wrong one.
        std::erase(open_, s.native_handle());
    }
    // Serves one connection, with n counting its requests from 0. Bytes read beyond the current
    // request stay in the buffer for the next round. A read error, which includes the client
    // closing, ends the connection.
    void talk(boost::asio::ip::tcp::socket& s) {
        std::string in;
        for (int n = 0;; ++n) {
            std::size_t end;
            while ((end = in.find("\r\n\r\n")) == std::string::npos) {
                char buf[4096];
                boost::system::error_code ec;
                std::size_t got = s.read_some(boost::asio::buffer(buf), ec);
                if (ec) return;
                in.append(buf, got);
            }
            std::string head = in.substr(0, end);
            std::size_t length = 0;
            // 16 is the length of the text searched for, so the number starts right behind it. A
            // request without the header has no body to wait for.
            if (auto cl = head.find("Content-Length: "); cl != std::string::npos) length = std::stoul(head.substr(cl + 16));
            // end is where the blank line starts and 4 its length: a head of 80 bytes with the
            // body "a=1" needs 87 bytes in all.
            while (in.size() < end + 4 + length) {
                char buf[4096];
                boost::system::error_code ec;
                std::size_t got = s.read_some(boost::asio::buffer(buf), ec);
                if (ec) return;
                in.append(buf, got);
            }
            in.erase(0, end + 4 + length);
            // Counted before the hang-up below, so a POST that gets no answer is seen too, and so
            // would be a second try.
            if (head.rfind("POST", 0) == 0) ++posts_;
            if (n > 0) return;   // the connection dies before the answer
            // HTTP/1.1 without "Connection: close" leaves the connection open for reuse, which is
            // what the test needs. The length 5 is that of "saved".
            std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nsaved";
            boost::system::error_code ec;
            boost::asio::write(s, boost::asio::buffer(answer), ec);
        }
    }
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> posts_{0};
    std::thread thread_;
    std::vector<std::thread> sessions_;
    std::mutex mu_;
    std::vector<int> open_;
};

} // namespace

TEST_F(HttpClientTest, APostIsNeverSentTwiceOnItsOwnWhenAKeptAliveConnectionDies) {
    HangUpServer peer;
    EXPECT_TRUE(fetch(get(peer.url("/warm"))).success());   // leaves a kept-alive connection
    HttpRequest post;
    post.method = "POST";
    post.url = peer.url("/save");
    post.body = "a=1";
    // On the kept-alive connection this would be the second request: read, counted and dropped.
    // The client would then fail, or send again and bring posts() to 2. One POST with an answer is
    // only possible on a fresh connection.
    HttpResponse r = fetch(post);
    EXPECT_EQ(peer.posts(), 1);
    EXPECT_TRUE(r.success()) << r.error;   // on a connection of its own, answered at once
    EXPECT_EQ(r.body, "saved");
}

TEST_F(HttpClientTest, ARequestWithABodyFollowsNoRedirectAndA3xxIsAFailure) {
    Reply moved;
    moved.status = 302;
    moved.headers = {{"Location", "/new"}};
    server.route("/old", moved);
    server.route("/new", 200, "here");
    HttpRequest post;
    post.method = "POST";
    post.url = server.url("/old");
    post.body = "a=1";
    HttpResponse r = fetch(post);
    EXPECT_EQ(r.status, 302);
    // The same status is a success for a request without a body. Here the data did not reach the
    // place the server pointed to, so the caller must not take it as delivered.
    EXPECT_FALSE(r.success());
    EXPECT_EQ(r.error, "HTTP 302");
    EXPECT_TRUE(server.requests("/new").empty());
}
