// Wire formats of the Socket.IO client: packets, addresses, reconnection delays.
#include "engine/net/socketio_address.hpp"
#include "engine/net/socketio_backoff.hpp"
#include "engine/net/socketio_packet.hpp"

#include <gtest/gtest.h>

using namespace engine::net;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// The leading 4 is the Engine.IO message type and the digit after it the Socket.IO packet type: 0
// connect, 1 disconnect, 2 event. A named namespace is followed by a comma, even with nothing
// after it, while "/" is left out together with its comma, so connecting to it is just "40".
TEST(SocketIoPacket, FramesWhatTheClientSends) {
    EXPECT_EQ(sioConnectFrame("/sprite/PKRoom"), "40/sprite/PKRoom,");
    EXPECT_EQ(sioConnectFrame("/"), "40");
    EXPECT_EQ(sioDisconnectFrame("/sprite/PKRoom"), "41/sprite/PKRoom,");
    EXPECT_EQ(sioEventFrame("/sprite/PKRoom", "requstStart", {{"nickName", "a\"b"}}),
              R"(42/sprite/PKRoom,["requstStart",{"nickName":"a\"b"}])");
    // A null payload adds no element: the array holds the name alone, not the name and a JSON
    // null.
    EXPECT_EQ(sioEventFrame("/", "bare", nullptr), R"(42["bare"])");
    // A lone 0xFF byte cannot occur in UTF-8, so it goes out as U+FFFD, whose bytes are EF BF BD.
    // The name gets the same treatment as the payload's strings, as the case with "\xff" for a
    // name shows.
    EXPECT_EQ(sioEventFrame("/", "x", {{"s", std::string("\xff")}}), "42[\"x\",{\"s\":\"\xEF\xBF\xBD\"}]")
        << "invalid UTF-8 is replaced, never thrown";
    // Names that need escaping are escaped as any JSON string; an ordered payload keeps its order.
    EXPECT_EQ(sioEventFrame("/", "say \"hi\"\n", {{"a", 1}}), R"(42["say \"hi\"\n",{"a":1}])");
    EXPECT_EQ(sioEventFrame("/", "\xff", nullptr), "42[\"\xEF\xBF\xBD\"]");
    // Plain json sorts its keys, so "z" is inserted before "a" here: a detour through the sorted
    // type would swap them and fail the comparison.
    nlohmann::ordered_json ordered;
    ordered["z"] = "1";
    ordered["a"] = std::string(600, 'x');   // past the room a usual frame is given at first
    EXPECT_EQ(sioEventFrameOrdered("/sprite/PKRoom", "npcSpeed", ordered),
              "42/sprite/PKRoom,[\"npcSpeed\",{\"z\":\"1\",\"a\":\"" + std::string(600, 'x') + "\"}]");
}

struct DecodeCase {
    const char* text;
    SioPacket type;
    const char* nsp;
    std::optional<std::uint64_t> ack;
    const char* data; // JSON text, nullptr when absent
};

class SioDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(SioDecodeTest, Decodes) {
    const auto& c = GetParam();
    std::string why;
    // On success the result holds the packet; on failure it is empty and `why` has the reason. The
    // ASSERT below ends the test before an empty result is dereferenced.
    auto p = decodeSioPacket(c.text, why);
    ASSERT_TRUE(p) << why;
    EXPECT_EQ(p->type, c.type);
    EXPECT_EQ(p->nsp, c.nsp);
    EXPECT_EQ(p->ackId, c.ack);
    // Payloads are compared as parsed values, so spacing does not matter. A packet without a
    // payload must hold a discarded value, which is not the same as a JSON null.
    if (c.data) EXPECT_EQ(p->data, json::parse(c.data));
    else EXPECT_TRUE(p->data.is_discarded());
}

// In "2/a,12[...]" the digits between the comma and the bracket are ack id 12. In "51-/a,[...]" 5
// is the type, 1 the attachment count ended by the dash, and the namespace follows. "1/a" shows
// that the comma may be missing when nothing comes after the namespace, and "2[7,...]" that a
// number may head an event.
INSTANTIATE_TEST_SUITE_P(
    Wire, SioDecodeTest,
    ::testing::Values(DecodeCase{"0/sprite/PKRoom,{\"sid\":\"abc\"}", SioPacket::Connect, "/sprite/PKRoom", {}, "{\"sid\":\"abc\"}"},
                      DecodeCase{"0{\"sid\":\"x\"}", SioPacket::Connect, "/", {}, "{\"sid\":\"x\"}"},
                      DecodeCase{"1/a,", SioPacket::Disconnect, "/a", {}, nullptr},
                      DecodeCase{"1/a", SioPacket::Disconnect, "/a", {}, nullptr},
                      DecodeCase{"2[\"hello\",1]", SioPacket::Event, "/", {}, "[\"hello\",1]"},
                      DecodeCase{"2/a,12[\"n\",{}]", SioPacket::Event, "/a", 12, "[\"n\",{}]"},
                      DecodeCase{"2[7,\"num\"]", SioPacket::Event, "/", {}, "[7,\"num\"]"},
                      DecodeCase{"3/a,5[]", SioPacket::Ack, "/a", 5, "[]"},
                      DecodeCase{"4/a,{\"message\":\"no\"}", SioPacket::ConnectError, "/a", {}, "{\"message\":\"no\"}"},
                      DecodeCase{"51-/a,[\"b\",{\"_placeholder\":true,\"num\":0}]", SioPacket::BinaryEvent, "/a", {},
                                 "[\"b\",{\"_placeholder\":true,\"num\":0}]"}));

struct RejectCase {
    const char* text;
    const char* why;
};

class SioRejectTest : public ::testing::TestWithParam<RejectCase> {};

TEST_P(SioRejectTest, RefusesWithAReason) {
    std::string why;
    EXPECT_FALSE(decodeSioPacket(GetParam().text, why));
    // The listed text need only occur somewhere in the reason, so a message may add detail around
    // it without breaking the case.
    EXPECT_NE(why.find(GetParam().why), std::string::npos) << why;
}

// The row of nines exceeds the largest 64-bit value, 18446744073709551615, and must be refused
// rather than wrapped. An ack needs an id, though an event may go without one. The 0xFF byte that
// is replaced when sending is refused when it arrives.
INSTANTIATE_TEST_SUITE_P(
    Wire, SioRejectTest,
    ::testing::Values(RejectCase{"", "empty"}, RejectCase{"9", "unknown socket.io packet type"},
                      RejectCase{"2", "headed by a name"}, RejectCase{"2[]", "headed by a name"},
                      RejectCase{"2[{}]", "headed by a name"}, RejectCase{"2/a,[\"x\",", "not valid JSON"},
                      RejectCase{"2/a,99999999999999999999999[\"x\"]", "bad ack id"},
                      RejectCase{"0/a,[1]", "not a JSON object"}, RejectCase{"4/a,\"text\"", "not a JSON object"},
                      RejectCase{"1/a,{}", "carries a payload"}, RejectCase{"3/a,[]", "ack without an id"},
                      RejectCase{"5-/a,[\"x\"]", "bad attachment count"}, RejectCase{"5/a,[\"x\"]", "bad attachment count"},
                      RejectCase{"2[\"\xff\"]", "not valid JSON"}));

// The name is read off the front of an event without decoding it; anything but a plainly written event
// name is left for the full decoder, never guessed.
TEST(SocketIoPacket, PeeksAnEventsNameWithoutDecodingIt) {
    struct Case {
        std::string_view text;
        // An empty name and no name are different answers: 2[""] gives "", while nullopt sends the
        // caller to the full decoder.
        std::optional<std::string_view> name;
    };
    // The bracket inside the first payload must not disturb the reading. An escaped quote in the
    // name gives nullopt, since the raw characters are not the name itself; so do a name with no
    // closing quote, a numeric name and the binary event, although the full decoder accepts the
    // last two.
    for (const Case& c : {Case{"2/sprite/PKRoom,[\"pkRoomInfo\",{\"data\":\"[...\"}]", "pkRoomInfo"},
                          Case{"2[\"hello\",1]", "hello"}, Case{"2/a,12[\"n\",{}]", "n"}, Case{"2[\"\"]", ""},
                          Case{"2[\"open", std::nullopt}, Case{"2[\"a\\\"b\",1]", std::nullopt},
                          Case{"2[7,\"num\"]", std::nullopt}, Case{"2/a", std::nullopt}, Case{"2/a,", std::nullopt},
                          Case{"2", std::nullopt}, Case{"", std::nullopt}, Case{"3/a,5[\"x\"]", std::nullopt},
                          Case{"0/a,{\"sid\":\"x\"}", std::nullopt}, Case{"51-/a,[\"b\"]", std::nullopt}})
        EXPECT_EQ(peekEventName(c.text), c.name) << c.text;
}

TEST(SocketIoPacket, ReadsTheServersHeartbeatFromTheOpenPacket) {
    std::string why;
    auto open = parseEngineOpen(R"({"sid":"s","upgrades":[],"pingInterval":300,"pingTimeout":200,"maxPayload":1000000})", why);
    ASSERT_TRUE(open) << why;
    EXPECT_EQ(open->pingInterval, 300ms);
    EXPECT_EQ(open->pingTimeout, 200ms);
    // These three check the refusal only, not the text left in `why`.
    EXPECT_FALSE(parseEngineOpen(R"({"sid":"s"})", why));
    EXPECT_FALSE(parseEngineOpen(R"({"pingInterval":"300","pingTimeout":200})", why));
    EXPECT_FALSE(parseEngineOpen(R"([)", why));
}

// The URL's path becomes the namespace, not the path of the request: `target` stays under
// /socket.io/ and takes only the query from the URL.
struct AddressCase {
    const char* url;
    bool tls;
    const char* host;
    const char* port;
    const char* nsp;
    const char* target;
};

class SocketIoAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(SocketIoAddressTest, Parses) {
    const auto& c = GetParam();
    std::string why;
    auto a = parseSocketIoAddress(c.url, why);
    ASSERT_TRUE(a) << why;
    EXPECT_EQ(a->tls, c.tls);
    EXPECT_EQ(a->host, c.host);
    EXPECT_EQ(a->port, c.port);
    EXPECT_EQ(a->nsp, c.nsp);
    EXPECT_EQ(a->target(), c.target);
}

// Without a port, http gives 80 and https 443. The slash at the end of a namespace is dropped, the
// brackets around an IPv6 host are removed, and the URL's own query follows the two fixed
// parameters.
INSTANTIATE_TEST_SUITE_P(
    Urls, SocketIoAddressTest,
    ::testing::Values(
        AddressCase{"ws://127.0.0.1:8080/sprite/PKRoom", false, "127.0.0.1", "8080", "/sprite/PKRoom",
                    "/socket.io/?EIO=4&transport=websocket"},
        AddressCase{"wss://rooms.example:9443/sprite/roadRaceRoom/", true, "rooms.example", "9443",
                    "/sprite/roadRaceRoom", "/socket.io/?EIO=4&transport=websocket"},
        AddressCase{"http://localhost", false, "localhost", "80", "/", "/socket.io/?EIO=4&transport=websocket"},
        AddressCase{"https://[::1]/a?token=t", true, "::1", "443", "/a", "/socket.io/?EIO=4&transport=websocket&token=t"}));

// A comma in the path is refused because it ends the namespace in a frame: "40/a,b," would be read
// as namespace /a. Ports must be all digits and lie within 1 to 65535, which rules out 0, 70000
// and 8x.
TEST(SocketIoAddress, RefusesWhatItCannotReach) {
    std::string why;
    for (const char* bad : {"127.0.0.1:80/a", "ftp://h/a", "ws://:80/a", "ws://h:0/a", "ws://h:70000/a", "ws://h:8x/a",
                            "ws://[::1/a", "ws://u:p@h/a", "ws://h/a,b"})
        EXPECT_FALSE(parseSocketIoAddress(bad, why)) << bad;
}

// The delay doubles from 1000, and the spread of 0.5 allows half of it either way before the cap:
// 2000 gives 1000 to 3000, 4000 gives 2000 to 6000, cut to 5000. From 16000 on even the low end,
// 8000, is above the cap, so the fifth delay is exactly 5000.
TEST(SocketIoBackoff, GrowsFromTheBaseToTheCapWithinTheSpread) {
    SocketIoBackoff b(1000ms, 5000ms, 0.5, 42);
    const std::pair<int, int> bounds[] = {{500, 1500}, {1000, 3000}, {2000, 5000}, {4000, 5000}, {5000, 5000}};
    for (auto [lo, hi] : bounds) {
        auto d = b.next().count();
        EXPECT_GE(d, lo);
        EXPECT_LE(d, hi);
    }
    for (int i = 0; i < 200; ++i) EXPECT_EQ(b.next(), 5000ms) << "a long outage never wraps to zero";
    // A first delay is at most 1500, well under the cap just seen, so this passes only if the
    // growth starts over.
    b.reset();
    EXPECT_LE(b.next(), 1500ms);

    // With no spread the doubling shows exactly, and the fourth delay is 8000 cut to the cap.
    SocketIoBackoff exact(1000ms, 5000ms, 0.0, 1);
    EXPECT_EQ(exact.next(), 1000ms);
    EXPECT_EQ(exact.next(), 2000ms);
    EXPECT_EQ(exact.next(), 4000ms);
    EXPECT_EQ(exact.next(), 5000ms);
}

} // namespace
