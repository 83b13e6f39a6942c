// The Socket.IO client against a real Node socket.io 4.8 server (tests/peers/sio_server.js).
#include "engine/net/socketio_client.hpp"

#include "engine/net/node_peer.hpp"
#include "engine/net/socketio_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

using engine::net::SocketIoClient;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Holds the Node server of one test. The server pointer is empty until startServer() runs, and
// url() reads the port through it, so startServer() has to come first. The NodePeer destructor
// kills the child process when the fixture goes away, also after a failed assertion.
class SocketIoClientTest : public ride_test::SocketIoFixture {
protected:
    // The NodePeer constructor returns only after the script has printed its port line, so url()
    // can be used right after this.
    void startServer(std::vector<std::string> args = {}) {
        server = std::make_unique<ride_test::NodePeer>("sio_server.js", std::move(args));
    }
    std::string url(const std::string& nsp = "/sprite/PKRoom") const {
        return "ws://127.0.0.1:" + std::to_string(server->port()) + nsp;
    }
    // Connects and waits for "connect", with `names` recorded.
    void connectClient(SocketIoClient& c, const std::string& address,
                       std::initializer_list<const char*> names = {}) {
        c.setAddress(address);
        c.connect();
        // Handlers go on after connect() because connect() empties the handler table. No event is
        // missed in between, since delivery waits for the queue to be drained, which pumpUntil
        // does below.
        record(c, {"connect", "disconnect", "connect_error"});
        record(c, names);
        // A connect event left in seen from an earlier connection satisfies this at once, so a
        // test that connects again clears seen first. A failed ASSERT leaves only this helper; the
        // calling test runs on.
        ASSERT_TRUE(pumpUntil([&] { return count("connect") > 0; })) << "never connected to " << address;
    }

    std::unique_ptr<ride_test::NodePeer> server;
};

TEST_F(SocketIoClientTest, JoinsTheNamespaceAndCarriesJsonBothWays) {
    startServer();
    SocketIoClient client(queue, log);
    connectClient(client, url(), {"echo"});
    ASSERT_TRUE(server->waitForLine("connection /sprite/PKRoom"));
    EXPECT_TRUE(client.connected());

    json payload = {{"nickName", "骑手"}, {"n", "12"}, {"nested", {{"list", {1, 2, 3}}, {"ok", true}}}};
    client.emit("echo", payload);
    // waitForLine matches on the prefix and returns the whole line, so what follows the prefix is
    // the JSON as the server received it. It is parsed before comparing, which makes key order and
    // spacing irrelevant.
    auto received = server->waitForLine("event /sprite/PKRoom echo ");
    ASSERT_TRUE(received);
    EXPECT_EQ(json::parse(received->substr(std::string("event /sprite/PKRoom echo ").size())), payload);
    ASSERT_TRUE(pumpUntil([&] { return count("echo") == 1; }));
    EXPECT_EQ(last("echo")->payload, payload);
}

TEST_F(SocketIoClientTest, EventsArriveInOrderOnTheMainThread) {
    startServer();
    SocketIoClient client(queue, log);
    connectClient(client, url(), {"even", "odd"});
    client.emit("sequence", {{"count", 500}});
    ASSERT_TRUE(pumpUntil([&] { return count("even") + count("odd") == 500; }));
    // One counter runs across both names, so the test proves the order between different events
    // and not just within one name: i = 0 must be "even", 1 "odd", and so on to 499. The connect
    // event is in seen as well; its thread is checked, then it is skipped.
    int expected = 0;
    for (auto& d : seen) {
        EXPECT_EQ(d.thread, std::this_thread::get_id()) << d.name;
        if (d.name != "even" && d.name != "odd") continue;
        EXPECT_EQ(d.payload.at("i").get<int>(), expected) << d.name;
        EXPECT_EQ(d.name, expected % 2 ? "odd" : "even");
        ++expected;
    }
}

TEST_F(SocketIoClientTest, AFloodWhileNoFramesRunIsBoundedAndTheDroppedEventsAreCounted) {
    startServer();
    auto options = quickOptions();
    // The server answers with 5000 ticks and one "flooded", 5001 events in all. With 1000 kept,
    // 4001 must be dropped.
    options.maxQueuedEvents = 1000;
    SocketIoClient client(queue, log, options);
    connectClient(client, url(), {"tick", "flooded"});
    client.emit("floodRaw", {{"count", 5000}});
    // Nobody drains: the events wait, up to the bound.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // This loop sleeps instead of pumping, because a drain would make room in the queue and change
    // the number of dropped events.
    while (client.droppedEvents() < 4001 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(client.droppedEvents(), 4001u);   // the ticks past the bound and the closing "flooded"
    EXPECT_LE(queue.size(), 1000u + 2);          // the events and the one line that says so
    queue.drain();
    EXPECT_EQ(count("tick"), 1000u);
    EXPECT_TRUE(logged("1000 events wait for the main thread"));
    // Caught up, the link carries on.
    record(client, {"echo"});
    // The drain has to give the room back: if the dropped events still counted against the bound,
    // this echo would be dropped too.
    client.emit("echo", {{"n", 1}});
    ASSERT_TRUE(pumpUntil([&] { return count("echo") == 1; }));
}

TEST_F(SocketIoClientTest, AFloodOfLargeEventsIsBoundedByTheirSizeToo) {
    // Within the count bound, 200 events of 500 KB would hold 100 MB for a main thread that
    // does not drain.
    startServer();
    auto options = quickOptions();
    // Seven events of 500 KB come to 3.5 MB and fit, and an eighth does not, so 200 - 7 = 193 are
    // dropped. The count bound plays no part with so few events.
    options.maxQueuedBytes = 4'000'000;
    SocketIoClient client(queue, log, options);
    connectClient(client, url(), {"big", "flooded"});
    client.emit("floodBig", {{"count", 200}, {"size", 500'000}});
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (client.droppedEvents() < 193 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(client.droppedEvents(), 193u);   // every big one past the first seven; the small "flooded" fits
    queue.drain();
    EXPECT_EQ(count("big"), 7u);
    EXPECT_TRUE(logged("bytes wait for the main thread"));
    record(client, {"echo"});
    client.emit("echo", {{"n", 1}});
    ASSERT_TRUE(pumpUntil([&] { return count("echo") == 1; }));
}

TEST_F(SocketIoClientTest, ConnectAndDisconnectWaitForTheQueueToBeDrained) {
    startServer();
    SocketIoClient client(queue, log, quickOptions());
    client.setAddress(url());
    client.connect();
    record(client, {"connect", "disconnect"});
    EXPECT_FALSE(queue.idle()) << "an opening connection counts as network work in flight";

    ASSERT_TRUE(server->waitForLine("connection /sprite/PKRoom"));
    // connected() turns true without a drain, so it can be polled for up to about two seconds
    // while the connect event stays queued. Using pumpUntil here would deliver the event and spoil
    // the next check.
    for (int i = 0; i < 2000 && !client.connected(); ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(client.connected());
    EXPECT_TRUE(seen.empty()) << "nothing is delivered outside a drain";
    queue.drain();
    ASSERT_EQ(count("connect"), 1u);
    EXPECT_TRUE(last("connect")->payload.is_null());

    client.close();
    ASSERT_TRUE(server->waitForLine("disconnect /sprite/PKRoom client namespace disconnect"));
    // The server has already seen the client leave, yet the handler has not run, because the
    // disconnect event waits for a drain like the others.
    EXPECT_EQ(count("disconnect"), 0u);
    ASSERT_TRUE(pumpUntil([&] { return count("disconnect") == 1; }));
    EXPECT_EQ(last("disconnect")->payload, "io client disconnect");
    EXPECT_FALSE(client.connected());

    pumpFor(400ms); // several reconnection delays: none may happen after close()
    EXPECT_EQ(count("connect"), 1u);
    EXPECT_TRUE(queue.idle());
}

TEST_F(SocketIoClientTest, EveryConnectStartsWithAnEmptyHandlerTable) {
    startServer();
    SocketIoClient client(queue, log);
    connectClient(client, url(), {"echo"});
    // This replaces the recording handler that connectClient put on "echo". The empty third field
    // is a thread id that stands for no thread, as this test does not look at it.
    client.on("echo", [this](const json& p) { seen.push_back({"echo-replaced", p, {}}); });
    // The four are connect, disconnect, connect_error and echo.
    EXPECT_EQ(client.handlerCount(), 4u) << "a second on() for a name replaces the first";

    client.emit("echo", {{"from", "first"}});
    // A plain sleep does not drain the queue, so the first echo is still waiting when connect() is
    // called again.
    std::this_thread::sleep_for(200ms); // the echo is queued but not yet delivered
    client.connect();
    EXPECT_EQ(client.handlerCount(), 0u);
    // Clearing seen makes the counts below speak of the second connection alone.
    seen.clear();
    record(client, {"connect", "echo"});
    ASSERT_TRUE(pumpUntil([&] { return count("connect") == 1; }));
    client.emit("echo", {{"from", "second"}});
    ASSERT_TRUE(pumpUntil([&] { return count("echo") == 1; }));
    // With the count at exactly one, a stale echo from the first connection would show up here as
    // "first".
    EXPECT_EQ(last("echo")->payload.at("from"), "second") << "events of the earlier connection are dropped";
    EXPECT_EQ(count("echo-replaced"), 0u);
}

TEST_F(SocketIoClientTest, EmitsWhileDisconnectedAreDroppedAndCounted) {
    startServer();
    SocketIoClient client(queue, log, quickOptions());
    // No address has been set and no connection opened, and the drop is already counted when
    // emit() returns.
    client.emit("echo", {{"n", "before address"}});
    EXPECT_EQ(client.droppedEmits(), 1u);

    connectClient(client, url(), {"echo"});
    client.close();
    ASSERT_TRUE(pumpUntil([&] { return count("disconnect") == 1; }));
    client.emit("echo", {{"n", "after close"}});
    // After a close the count is waited for instead of being read straight after emit().
    ASSERT_TRUE(pumpUntil([&] { return client.droppedEmits() == 2; }));

    // Without this the old connect event would satisfy connectClient at once, and the emit below
    // could run before the link is up.
    seen.clear();
    connectClient(client, url(), {"echo"});
    client.emit("echo", {{"n", "live"}});
    // This is the first search for an echo line, so it returns the earliest echo the server
    // printed. Had either dropped emit gone out, its text would be found here in place of "live".
    auto line = server->waitForLine("event /sprite/PKRoom echo");
    ASSERT_TRUE(line);
    EXPECT_NE(line->find("live"), std::string::npos) << "the dropped emits never reached the server: " << *line;
}

TEST_F(SocketIoClientTest, ReconnectsWhenTheServerComesBackOnTheSamePort) {
    startServer();
    int port = server->port();
    SocketIoClient client(queue, log, quickOptions());
    connectClient(client, url(), {"echo"});

    // The child gets SIGKILL and cannot say goodbye, so the client sees a broken transport and not
    // a disconnect sent by the server. That difference is what makes it retry.
    server->kill();
    ASSERT_TRUE(pumpUntil([&] { return count("disconnect") == 1; }));
    EXPECT_EQ(last("disconnect")->payload, "transport close");
    EXPECT_FALSE(client.connected());
    pumpFor(300ms); // a few refused attempts while the server is away
    std::size_t failures = 0;
    for (auto& l : logLines) failures += l.find("connection failed") != std::string::npos;
    EXPECT_EQ(failures, 1u) << "a server that stays away is reported once, not once per retry";

    // The client keeps retrying the address it was given, so the new server must take the old
    // port.
    server = std::make_unique<ride_test::NodePeer>("sio_server.js",
                                                   std::vector<std::string>{"--port", std::to_string(port)});
    // The count is 2 because seen still holds the first connect. The test does not call connect()
    // again, so the handlers recorded at the start stay in place and also serve the new link.
    ASSERT_TRUE(pumpUntil([&] { return count("connect") == 2; }));
    client.emit("echo", {{"back", true}});
    ASSERT_TRUE(pumpUntil([&] { return count("echo") == 1; }));
}

TEST_F(SocketIoClientTest, AReconnectAfterALossResumesTheSessionAFreshConnectDoesNot) {
    startServer({"--recovery"});
    SocketIoClient client(queue, log, quickOptions());
    connectClient(client, url(), {"hello"});
    ASSERT_TRUE(pumpUntil([&] { return count("hello") == 1; }));
    std::string id = last("hello")->payload.at("id");
    EXPECT_EQ(last("hello")->payload.at("recovered"), false);

    // The link breaks: the client comes back with its session, so the server gives it the same id.
    client.emit("dropTransport");
    ASSERT_TRUE(pumpUntil([&] { return count("hello") == 2; }));
    EXPECT_EQ(count("disconnect"), 1u);
    EXPECT_EQ(last("hello")->payload.at("id"), id);
    EXPECT_EQ(last("hello")->payload.at("recovered"), true);

    // A connect of the module's own is a new session.
    client.connect();
    // connect() has emptied the handler table, so "hello" must be recorded again. The two earlier
    // ones are still in seen, which makes this the third.
    record(client, {"hello"});
    ASSERT_TRUE(pumpUntil([&] { return count("hello") == 3; }));
    EXPECT_NE(last("hello")->payload.at("id"), id);
    EXPECT_EQ(last("hello")->payload.at("recovered"), false);
}

TEST_F(SocketIoClientTest, HeartbeatKeepsAQuietLinkAliveBeyondThePingInterval) {
    // A client that left pings unanswered would be cut off after about 300 + 200 = 500 ms, well
    // within the 1500 ms waited below.
    startServer({"--ping-interval", "300", "--ping-timeout", "200"});
    SocketIoClient client(queue, log);
    connectClient(client, url(), {"echo"});
    pumpFor(1500ms); // five ping intervals without any traffic of our own
    EXPECT_EQ(count("disconnect"), 0u);
    EXPECT_TRUE(client.connected());
    client.emit("echo", {{"still", "here"}});
    ASSERT_TRUE(pumpUntil([&] { return count("echo") == 1; }));
}

TEST_F(SocketIoClientTest, ServerSideNamespaceDisconnectIsNotRetried) {
    startServer();
    SocketIoClient client(queue, log, quickOptions());
    connectClient(client, url());
    client.emit("kick", {});
    ASSERT_TRUE(pumpUntil([&] { return count("disconnect") == 1; }));
    EXPECT_EQ(last("disconnect")->payload, "io server disconnect");
    // Being put out by the server is a decision and not a lost link. The wait leaves time for a
    // retry, which would show as a second connect.
    pumpFor(400ms);
    EXPECT_EQ(count("connect"), 1u);
    EXPECT_FALSE(client.connected());
}

TEST_F(SocketIoClientTest, RefusedNamespaceRaisesConnectErrorAndStops) {
    startServer();
    SocketIoClient client(queue, log, quickOptions());
    // connectClient is no use here, as it asserts that the connection succeeds.
    client.setAddress(url("/refused"));
    client.connect();
    record(client, {"connect", "connect_error", "disconnect"});
    ASSERT_TRUE(pumpUntil([&] { return count("connect_error") == 1; }));
    EXPECT_EQ(last("connect_error")->payload.at("message"), "not allowed here");
    pumpFor(300ms);
    EXPECT_EQ(count("connect"), 0u);
    // A namespace that was never joined cannot be left, so the refusal must not raise disconnect
    // as well.
    EXPECT_EQ(count("disconnect"), 0u);
    EXPECT_TRUE(logged("namespace join refused: not allowed here"));
}

TEST_F(SocketIoClientTest, EventWithoutArgumentsGivesNullAndReservedNamesAreRefused) {
    startServer();
    SocketIoClient client(queue, log);
    connectClient(client, url("/"), {"bare", "echo"});
    client.emit("disconnect", {{"x", 1}});
    // The refusal is logged before emit() returns, so nothing needs pumping first.
    EXPECT_TRUE(logged("reserved event name \"disconnect\""));
    client.emit("noArgs");
    ASSERT_TRUE(pumpUntil([&] { return count("bare") == 1; }));
    EXPECT_TRUE(last("bare")->payload.is_null());
    // The first event line in the root namespace is returned. A "disconnect" event that had gone
    // out would be printed before noArgs and be caught by the comparison below.
    auto line = server->waitForLine("event / ");
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "event / noArgs null") << "the reserved name never went out";
}

TEST_F(SocketIoClientTest, AThrowingHandlerIsLoggedAndLaterEventsStillArrive) {
    startServer();
    SocketIoClient client(queue, log);
    connectClient(client, url(), {"odd"});
    // Of the four events, i = 0 and 2 are "even" and throw, while 1 and 3 are "odd". The second
    // "odd" follows both throws, so seeing two of them shows that delivery goes on after each
    // failure.
    client.on("even", [](const json& p) { throw std::runtime_error("bad member " + p.dump()); });
    client.emit("sequence", {{"count", 4}});
    ASSERT_TRUE(pumpUntil([&] { return count("odd") == 2; }));
    EXPECT_TRUE(logged("handler for \"even\" failed: bad member {\"i\":0}"));
}

TEST_F(SocketIoClientTest, AnAddressThatDoesNotParseIsLogged) {
    SocketIoClient client(queue, log);
    client.setAddress("ftp://127.0.0.1:1/x");
    client.connect();
    EXPECT_TRUE(logged("cannot connect to \"ftp://127.0.0.1:1/x\": unsupported scheme"));
    // A connect that fails at once must not leave network work counted as in flight, or the queue
    // would never become idle.
    EXPECT_TRUE(pumpUntil([&] { return queue.idle(); }));
}

// wss with a throw-away self-signed certificate for 127.0.0.1, trusted through caFile.
class SocketIoTlsTest : public SocketIoClientTest {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's directory.
        dir = std::filesystem::temp_directory_path() / ("ride-sio-tls-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // An IP address is checked against the subjectAltName entry and not against the CN, so the
        // certificate needs both parts.
        std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
                          " -addext subjectAltName=IP:127.0.0.1 -keyout " + (dir / "key.pem").string() +
                          " -out " + (dir / "cert.pem").string() + " >/dev/null 2>&1";
        // GTEST_SKIP returns from SetUp before the server starts. GoogleTest then leaves out the
        // test body but still calls TearDown, which removes the directory.
        if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "openssl could not make a certificate";
        startServer({"--tls-cert", (dir / "cert.pem").string(), "--tls-key", (dir / "key.pem").string()});
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string wssUrl() const { return "wss://127.0.0.1:" + std::to_string(server->port()) + "/sprite/roadRaceRoom"; }
    std::filesystem::path dir;
};

TEST_F(SocketIoTlsTest, TalksOverWssWithATrustedCertificate) {
    auto options = quickOptions();
    // A self-signed certificate is its own issuer, so naming it as the CA file is enough for the
    // client to accept the server.
    options.caFile = (dir / "cert.pem").string();
    SocketIoClient client(queue, log, options);
    connectClient(client, wssUrl(), {"echo"});
    client.emit("echo", {{"secure", "yes"}});
    ASSERT_TRUE(pumpUntil([&] { return count("echo") == 1; }));
    EXPECT_EQ(last("echo")->payload.at("secure"), "yes");
}

TEST_F(SocketIoTlsTest, RefusesAnUntrustedCertificate) {
    SocketIoClient client(queue, log, quickOptions());
    client.setAddress(wssUrl());
    client.connect();
    record(client, {"connect"});
    // The options name no CA file, so nothing vouches for the certificate and the TLS handshake
    // fails before any namespace is joined. The prefix "tls:" tells this apart from a refused
    // port.
    ASSERT_TRUE(pumpUntil([&] { return logged("connection failed (tls:"); }));
    client.close();
    EXPECT_EQ(count("connect"), 0u);
}

} // namespace
