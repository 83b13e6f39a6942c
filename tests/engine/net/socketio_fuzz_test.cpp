// The Socket.IO client against a bare websocket server that misbehaves on purpose: goes silent,
// sends malformed, truncated, oversized and random frames.
#include "engine/net/socketio_client.hpp"

#include "engine/net/raw_ws_server.hpp"
#include "engine/net/socketio_test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <random>

using engine::net::SocketIoClient;
using ride_test::RawWsServer;
using ride_test::sendText;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr const char* kNsp = "/sprite/boatRaceRoom";

// The stream keeps its text or binary mode from one write to the next, so this and sendText each
// set it before writing.
void sendBinary(RawWsServer::Ws& ws, const std::string& s) {
    ws.binary(true);
    ws.write(boost::asio::buffer(s));
}

// The join is checked: if the client asks for another namespace this throws, the server's worker
// swallows the exception, and the client never gets its ack.
void handshake(RawWsServer::Ws& ws, int pingInterval, int pingTimeout) {
    ride_test::handshake(ws, kNsp, pingInterval, pingTimeout, true);
}

// event("x", {{"i", 1}}) gives 42/sprite/boatRaceRoom,["x",{"i":1}]. json::array matters: a plain
// braced pair headed by a string would become a JSON object instead.
std::string event(const std::string& name, const json& payload) {
    return std::string("42") + kNsp + "," + json::array({name, payload}).dump();
}

class SocketIoFuzzTest : public ride_test::SocketIoFixture {
protected:
    void connectTo(SocketIoClient& c, const RawWsServer& s, std::initializer_list<const char*> names) {
        c.setAddress("ws://127.0.0.1:" + std::to_string(s.port()) + kNsp);
        c.connect();
        record(c, {"connect", "disconnect"});
        record(c, names);
    }
};

TEST_F(SocketIoFuzzTest, DeadLinkIsDetectedWhenThePeerStopsPingingAndTheClientReconnects) {
    RawWsServer server([](RawWsServer::Ws& ws, int) {
        // A ping is due every 200 ms with 100 ms of grace, so the silence that follows should
        // count as a dead link after about 300 ms.
        handshake(ws, 200, 100);
        RawWsServer::drain(ws); // silent from here on
    });
    SocketIoClient client(queue, log, quickOptions());
    connectTo(client, server, {});
    ASSERT_TRUE(pumpUntil([&] { return count("disconnect") == 1; }));
    EXPECT_EQ(last("disconnect")->payload, "ping timeout");
    EXPECT_TRUE(logged("connection lost (ping timeout), reconnecting"));
    // The script ignores the connection index, so the second connection gets the same handshake
    // and can join again.
    ASSERT_TRUE(pumpUntil([&] { return count("connect") == 2; }));
}

struct BadFrameCase {
    // Ends up in the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* label;
    std::vector<std::pair<bool, std::string>> frames; // (binary, bytes)
    const char* logFragment;                            // nullptr: ignored without a word
};

// Takes its parameter through WithParamInterface because the fixture already brings in
// testing::Test; TestWithParam would add a second one.
class SocketIoBadFrameTest : public SocketIoFuzzTest, public ::testing::WithParamInterface<BadFrameCase> {};

TEST_P(SocketIoBadFrameTest, IsLoggedOnceAndTheLinkStaysUp) {
    const auto& c = GetParam();
    RawWsServer server([&c](RawWsServer::Ws& ws, int) {
        // Long heartbeat times, so that no ping timeout can be mistaken for a link broken by a bad
        // frame.
        handshake(ws, 10000, 5000);
        for (auto& [binary, bytes] : c.frames) binary ? sendBinary(ws, bytes) : sendText(ws, bytes);
        // Frames arrive in order, so once "done" is delivered the client has dealt with every bad
        // frame before it.
        sendText(ws, event("done", {{"ok", true}}));
        RawWsServer::drain(ws);
    });
    SocketIoClient client(queue, log);
    connectTo(client, server, {"done", "x"});
    ASSERT_TRUE(pumpUntil([&] { return count("done") == 1; }));
    EXPECT_EQ(count("x"), 0u);
    EXPECT_EQ(count("disconnect"), 0u);
    EXPECT_TRUE(client.connected());
    if (c.logFragment) {
        std::size_t hits = 0;
        for (auto& l : logLines) hits += l.find(c.logFragment) != std::string::npos;
        EXPECT_EQ(hits, 1u) << "log: " << ::testing::PrintToString(logLines);
    } else {
        // A frame to be ignored must leave the log wholly empty, not merely free of some fragment.
        EXPECT_TRUE(logLines.empty()) << ::testing::PrintToString(logLines);
    }
}

// A std::string, since "42" + kNsp would try to add two pointers and not compile.
const std::string ns = kNsp;

// The binary frame gives its length explicitly because its first byte is zero. The oversized event
// carries 1,200,000 bytes against the maxPayload of 1,000,000 announced in the handshake. The
// binary event is two frames, a header and its attachment, yet may log its fragment only once.
INSTANTIATE_TEST_SUITE_P(
    Frames, SocketIoBadFrameTest,
    ::testing::Values(
        BadFrameCase{"unknown_engine_type", {{false, "9hello"}}, "unknown engine.io packet type: 9hello"},
        BadFrameCase{"empty_frame", {{false, ""}}, "empty engine.io frame"},
        BadFrameCase{"unknown_socketio_type", {{false, "49" + ns + ",[\"x\"]"}}, "unknown socket.io packet type '9'"},
        BadFrameCase{"bad_json", {{false, "42" + ns + ",[\"x\",{\"a\":"}}, "payload is not valid JSON"},
        BadFrameCase{"empty_event", {{false, "42" + ns + ",[]"}}, "not an array headed by a name"},
        BadFrameCase{"event_without_payload", {{false, "42" + ns + ","}}, "not an array headed by a name"},
        BadFrameCase{"other_namespace", {{false, "42/elsewhere,[\"x\",{}]"}}, "namespace not joined"},
        BadFrameCase{"bad_attachments", {{false, "45x-" + ns + ",[\"x\"]"}}, "bad attachment count"},
        BadFrameCase{"binary_event", {{false, "451-" + ns + ",[\"x\",{\"_placeholder\":true,\"num\":0}]"}, {true, "\x01\x02"}},
                     "binary packets are not supported"},
        BadFrameCase{"binary_frame", {{true, std::string("\x00\xff\x42", 3)}}, nullptr},
        BadFrameCase{"oversized", {{false, event("x", {{"big", std::string(1'200'000, 'a')}})}}, "skipped a message of"},
        BadFrameCase{"second_open", {{false, R"(0{"sid":"again"})"}}, "unexpected open packet"},
        BadFrameCase{"second_ack", {{false, "40" + ns + ",{\"sid\":\"again\"}"}}, "second namespace ack"}),
    [](const auto& test) { return std::string(test.param.label); });

// Thousands of random and truncated frames. Random text stays valid UTF-8 (the websocket layer
// rightly fails a connection on anything else) and never starts with the engine close digit.
TEST_F(SocketIoFuzzTest, ThousandsOfRandomAndTruncatedFramesNeverBreakTheClient) {
    constexpr int kFrames = 10000;
    std::atomic<int> intact = 0; // well-formed "x" events among the noise
    RawWsServer server([&intact](RawWsServer::Ws& ws, int index) {
        if (index > 0) return; // one session only: a reconnect would show up as a second "connect"
        handshake(ws, 10000, 5000);
        // A fixed seed with plain modulo gives the same frames on each run; the standard's
        // distributions may differ between libraries.
        std::mt19937 rng(20240607);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        auto pickSize = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
        const std::vector<std::string> valid = {
            event("x", {{"i", 1}, {"s", "ok"}}), std::string("43") + kNsp + ",7[{\"a\":1}]",
            std::string("44") + kNsp + ",{\"message\":\"m\"}", "2", std::string("451-") + kNsp + ",[\"x\"]",
            R"(0{"sid":"s","pingInterval":1,"pingTimeout":1})", std::string("42") + kNsp + ",12[\"x\",{}]"};
        for (int i = 0; i < kFrames; ++i) {
            std::string f;
            switch (pick(7)) {
            case 0: // random printable text
                for (int k = pick(64); k > 0; --k) f += static_cast<char>(0x20 + pick(95));
                break;
            case 1: { // a truncated real packet
                const auto& v = valid[pickSize(valid.size())];
                // Keeps 0 to size - 1 characters, never the whole packet: a cut event lacks its
                // closing bracket, and "2" always becomes an empty frame.
                f = v.substr(0, pickSize(v.size()));
                break;
            }
            case 2: // random bytes as a binary frame
                for (int k = pick(64); k > 0; --k) f += static_cast<char>(pick(256));
                sendBinary(ws, f);
                // Goes to the next frame, past the first-character check and the count below,
                // which concern text frames only.
                continue;
            case 3: // bad JSON after a valid header
                // With 0 to 19 open braces the array is never closed, so this passes the prefix
                // test below but fails json::accept.
                f = std::string("42") + kNsp + ",[\"x\"," + std::string(pickSize(20), '{');
                break;
            case 4: // unknown types at both layers, and multi-byte text
                // The multi-byte text follows only the "47" to "49" choice, since + binds tighter
                // than the conditional.
                f = pick(2) ? "7" + std::to_string(rng()) : "4" + std::to_string(7 + pick(3)) + "é漢字";
                break;
            case 5: // a huge payload now and then, just under or over the limit
                // One time in 50 the pad is 900,000 to 1,199,999 bytes. The rest of the frame
                // takes 39, so a pad of 999,961 just fits the limit of 1,000,000 and one more byte
                // is too many.
                f = pick(50) ? event("y", {{"i", i}}) : event("x", {{"pad", std::string(900'000 + pickSize(300'000), 'p')}});
                break;
            case 6:
                f = event("x", {{"i", i}});
                break;
            }
            // Only the random text of case 0 can start with a 1; turned into a 7 it is an unknown
            // type instead of a close.
            if (!f.empty() && f[0] == '1') f[0] = '7';
            const std::string head = std::string("42") + kNsp + ",";
            // Judged from the finished bytes rather than the case that made them, as both case 5
            // and case 6 can yield a deliverable "x".
            bool isIntactX = f.rfind(head + "[\"x\",", 0) == 0 && json::accept(f.substr(head.size())) &&
                             f.size() <= 1'000'000;
            // Counted before "done" is sent, so the total is complete by the time the test thread
            // reads it.
            intact += isIntactX;
            sendText(ws, f);
        }
        sendText(ws, event("done", {}));
        RawWsServer::drain(ws);
    });
    SocketIoClient client(queue, log);
    connectTo(client, server, {"done", "x"});
    ASSERT_TRUE(pumpUntil([&] { return count("done") == 1; }, 15s));
    EXPECT_EQ(count("connect"), 1u);
    EXPECT_EQ(count("disconnect"), 0u);
    EXPECT_TRUE(client.connected());
    EXPECT_EQ(count("x"), static_cast<std::size_t>(intact.load())) << "every intact event among the noise is delivered";
    // Logged by kind: each said once, then counted.
    EXPECT_GT(logLines.size(), 3u) << "bad frames are logged";
    // Cases 3 and 4 alone make roughly 2,850 bad frames, so a log line for each would go far past
    // this bound.
    EXPECT_LT(logLines.size(), 100u) << ::testing::PrintToString(logLines);
}

} // namespace
