#pragma once
// Engine.IO 4 / Socket.IO 5 text packets as they travel in websocket frames: one Engine.IO
// packet per frame, a Socket.IO packet inside every Engine.IO "message" (digit 4).
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::net {

enum class EnginePacket : char {
    Open = '0', Close = '1', Ping = '2', Pong = '3', Message = '4', Upgrade = '5', Noop = '6',
};

// What the server announces in its open packet. The intervals are the server's to choose.
struct EngineOpen {
    std::chrono::milliseconds pingInterval{25000};
    std::chrono::milliseconds pingTimeout{20000};
};

// Reads the JSON after the "0" digit. On failure returns nullopt and says why.
std::optional<EngineOpen> parseEngineOpen(std::string_view json, std::string& why);

enum class SioPacket : char {
    Connect = '0', Disconnect = '1', Event = '2', Ack = '3', ConnectError = '4',
    BinaryEvent = '5', BinaryAck = '6',
};

struct SioDecoded {
    SioPacket type{};
    std::string nsp = "/";
    std::optional<std::uint64_t> ackId;
    nlohmann::json data; // discarded() when the packet has no payload
};

// Decodes the Socket.IO packet that follows the Engine.IO "4". Checks the payload rules the
// server itself enforces (EVENT: non-empty array headed by a string or number, CONNECT and
// CONNECT_ERROR: object). On failure returns nullopt and says why.
std::optional<SioDecoded> decodeSioPacket(std::string_view text, std::string& why);

// The name of an EVENT packet (the text after the Engine.IO "4") read without decoding the rest, when it is
// written plainly (no escapes); nullopt for other packets and names. For skipping events nobody wants unread.
std::optional<std::string_view> peekEventName(std::string_view text);

// Complete frames, Engine.IO digit included.
// `auth`: the JSON text of the handshake's auth object, or empty for none.
std::string sioConnectFrame(std::string_view nsp, std::string_view auth = {});
std::string sioDisconnectFrame(std::string_view nsp);
// `name` is the event name, `payload` its one argument (null: no argument).
std::string sioEventFrame(std::string_view nsp, std::string_view name, const nlohmann::json& payload);
// Keeps the members in the order they were written.
std::string sioEventFrameOrdered(std::string_view nsp, std::string_view name, const nlohmann::ordered_json& payload);

// The names a Socket.IO peer keeps for itself; emitting one makes the server drop the connection.
bool isReservedEventName(std::string_view name);

// A short printable excerpt of a frame, for log lines.
std::string frameExcerpt(std::string_view frame, std::size_t max = 80);

} // namespace engine::net
