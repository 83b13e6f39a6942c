// The Socket.IO client against bare websocket servers that attack it: a flood of malformed
// frames, a frame announced at 2^40 bytes that never ends, a server that stops reading while it
// keeps pinging. Each must leave the client bounded in what it keeps and able to close.
#include "engine/net/socketio_client.hpp"

#include "engine/net/raw_ws_server.hpp"
#include "engine/net/socketio_test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <regex>

using engine::net::SocketIoClient;
using ride_test::RawWsServer;
using ride_test::sendText;
using namespace std::chrono_literals;

namespace {

constexpr const char* kNsp = "/sprite/boatRaceRoom";

void handshake(RawWsServer::Ws& ws, int pingInterval, int pingTimeout) {
    ride_test::handshake(ws, kNsp, pingInterval, pingTimeout, false);
}

// Bytes straight onto the socket, past the websocket layer: frames it would not write.
void sendRaw(RawWsServer::Ws& ws, const std::string& bytes) { boost::asio::write(ws.next_layer(), boost::asio::buffer(bytes)); }

// One unmasked text frame of up to 125 bytes, as the server side writes it.
std::string smallTextFrame(const std::string& payload) {
    return std::string{'\x81', static_cast<char>(payload.size())} + payload;
}

// Reads nothing more and blocks until the server stops (which shuts the socket down).
void stall(RawWsServer::Ws& ws) {
    boost::beast::error_code ec;
    ws.next_layer().wait(boost::asio::socket_base::wait_error, ec);
}

class SocketIoHostilePeerTest : public ride_test::SocketIoFixture {
protected:
    void connectTo(SocketIoClient& c, const RawWsServer& s) {
        c.setAddress("ws://127.0.0.1:" + std::to_string(s.port()) + kNsp);
        c.connect();
        record(c, {"connect", "disconnect", "done"});
    }

    // The lines about `kind` and the number of times they stand for: one for a line said in
    // full, n for "...: n more in ...".
    std::pair<std::size_t, std::uint64_t> linesAbout(const std::string& kind) const {
        static const std::regex more(R"(: (\d+) more in [0-9.]+ s$)");
        std::size_t lines = 0;
        std::uint64_t times = 0;
        for (auto& l : logLines) {
            if (l.find(kind) == std::string::npos) continue;
            ++lines;
            std::smatch m;
            times += std::regex_search(l, m, more) ? std::stoull(m[1]) : 1;
        }
        return {lines, times};
    }
};

// Thousands of malformed frames of two kinds: each kind is said once in full and then counted,
// so neither the log nor the main thread's queue grows with the flood.
TEST_F(SocketIoHostilePeerTest, AFloodOfMalformedFramesIsSaidOnceAndCountedPerKind) {
    constexpr int kFrames = 20000;
    const std::string badJson = std::string("42") + kNsp + ",[\"x\",{";
    RawWsServer server([&](RawWsServer::Ws& ws, int index) {
        if (index > 0) return;
        handshake(ws, 10000, 5000);
        std::string burst;
        for (int i = 0; i < kFrames; ++i) {
            burst += smallTextFrame("9bad" + std::to_string(i));
            burst += smallTextFrame(badJson);
            if (burst.size() > 64 * 1024) sendRaw(ws, burst), burst.clear();
        }
        burst += smallTextFrame(std::string("42") + kNsp + ",[\"done\"]");
        sendRaw(ws, burst);
        RawWsServer::drain(ws);
    });
    SocketIoClient client(queue, log);
    connectTo(client, server);
    ASSERT_TRUE(pumpUntil([&] { return count("done") == 1; }, 30s));
    client.close();
    ASSERT_TRUE(pumpUntil([&] { return count("disconnect") == 1; }));

    for (const char* kind : {"unknown engine.io packet type", "bad socket.io packet"}) {
        auto [lines, times] = linesAbout(kind);
        EXPECT_EQ(times, static_cast<std::uint64_t>(kFrames)) << kind << ": every bad frame is counted";
        EXPECT_GE(lines, 2u) << kind << ": said in full, then counted";
        EXPECT_LT(lines, 50u) << kind << ": " << ::testing::PrintToString(logLines);
    }
    EXPECT_LT(logLines.size(), 100u);
    EXPECT_TRUE(logged("unknown engine.io packet type: 9bad0")) << "the first of a kind is said with its frame";
}

// A server opens a text frame of 2^40 bytes and never finishes it; with no pings from it either
// the link times out and reconnects, again and again. Destroying the client at any point of that
// cycle finishes: a destruction that hangs shows as a failure, not as a stuck run.
TEST_F(SocketIoHostilePeerTest, DestroyingTheClientFinishesWhateverStateAStallingPeerLeftItIn) {
    std::atomic<int> sessions = 0;
    RawWsServer server([&](RawWsServer::Ws& ws, int) {
        handshake(ws, 20, 10);
        ++sessions;
        // FIN text frame, 64-bit length 2^40, then a little of its payload.
        sendRaw(ws, std::string("\x81\x7f\x00\x00\x01\x00\x00\x00\x00\x00", 10) + std::string(70'000, 'a'));
        stall(ws);
    });
    constexpr int kRounds = 24;
    for (int round = 0; round < kRounds; ++round) {
        auto options = quickOptions();
        options.reconnectionDelay = 1ms;
        options.reconnectionDelayMax = 2ms;
        auto client = std::make_unique<SocketIoClient>(queue, log, options);
        connectTo(*client, server);
        // Destroyed at different points: in an attempt, joined and reading the endless frame, in
        // the backoff after a ping timeout.
        const int until = sessions.load() + 1 + round % 3;
        pumpUntil([&] { return sessions.load() >= until; }, 5s);
        for (int spin = 0; spin < round % 5; ++spin) queue.drain(), std::this_thread::yield();
        // Now and then with emits in flight and a close() ahead of the destruction.
        for (int e = 0; e < round % 4; ++e) client->emit("x", {{"i", e}});
        if (round % 2) client->close();
        auto gone = std::async(std::launch::async, [&client] { client.reset(); });
        if (gone.wait_for(20s) != std::future_status::ready) {
            ADD_FAILURE() << "the client's destructor hangs in round " << round;
            std::quick_exit(1);   // its thread cannot be joined: end here rather than hang the run
        }
        queue.drain();
    }
}

// A server whose port takes connections (the kernel's backlog does) but never answers the
// upgrade, destroyed right after connect(): the address still being resolved then, the
// destruction must not let the attempt go on and wait for the upgrade's own timeout.
TEST_F(SocketIoHostilePeerTest, DestroyingTheClientWhileItResolvesFinishesEvenIfTheUpgradeWouldNeverBeAnswered) {
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::acceptor silent(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
    silent.listen(512);   // never accepted: every upgrade request waits unanswered
    const std::string url = "ws://localhost:" + std::to_string(silent.local_endpoint().port()) + kNsp;
    for (int round = 0; round < 40; ++round) {
        auto client = std::make_unique<SocketIoClient>(queue, log, quickOptions());
        client->setAddress(url);
        client->connect();
        for (int spin = 0; spin < round % 4; ++spin) std::this_thread::yield();
        auto gone = std::async(std::launch::async, [&client] { client.reset(); });
        if (gone.wait_for(20s) != std::future_status::ready) {
            ADD_FAILURE() << "the client's destructor hangs in round " << round;
            std::quick_exit(1);
        }
        queue.drain();
    }
}

// A server that stops reading but keeps pinging: the heartbeat stays happy, so only the bound
// on what waits to be sent notices. Past it the link is dropped and made anew.
TEST_F(SocketIoHostilePeerTest, APeerThatStopsReadingWhileItPingsIsDroppedAndReconnected) {
    // Loopback buffers in both directions hold a million or two of these tiny frames first.
    constexpr std::uint64_t kMaxPings = 8'000'000;
    std::atomic<bool> second = false;
    std::atomic<std::uint64_t> pings = 0;
    RawWsServer server([&](RawWsServer::Ws& ws, int index) {
        if (index > 0) {
            second = true;
            handshake(ws, 10000, 5000);
            return RawWsServer::drain(ws);
        }
        handshake(ws, 10000, 5000);
        // Never read again; pings in bursts of a thousand until the client has given up on us.
        std::string burst;
        for (int i = 0; i < 1000; ++i) burst += smallTextFrame("2");
        boost::beast::error_code ec;
        while (!second && !ec && pings < kMaxPings) {
            boost::asio::write(ws.next_layer(), boost::asio::buffer(burst), ec);
            pings += 1000;
        }
        stall(ws);
    }, 4096);
    auto options = quickOptions();
    options.maxUnsentBytes = 64 * 1024;
    SocketIoClient client(queue, log, options);
    connectTo(client, server);
    ASSERT_TRUE(pumpUntil([&] { return count("connect") == 2 || pings >= kMaxPings; }, 120s));
    EXPECT_EQ(count("connect"), 2u) << "after " << pings.load() << " pings";
    ASSERT_NE(last("disconnect"), nullptr);
    EXPECT_EQ(last("disconnect")->payload, "transport error (send queue full)");
    EXPECT_TRUE(logged("the server stopped taking what is sent"));
    RecordProperty("pings", std::to_string(pings.load()));
}

} // namespace
