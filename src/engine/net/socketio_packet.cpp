/*
 * Decodes the text packets a Socket.IO server sends and builds the frames the client sends back.
 * Decoding takes the text after the Engine.IO digit and goes through it from left to right; a
 * failure comes back as nullopt with the reason in `why`, never as a half-filled result. Building
 * works the other way and writes complete frames, digit included. No state is kept between calls,
 * so the functions can be called in any order.
 */
#include "engine/net/socketio_packet.hpp"

#include "engine/net/json_read.hpp"

#include <array>
#include <charconv>

namespace engine::net {

using nlohmann::json;

namespace {

// No exceptions: a bad payload is a protocol error, reported by the caller.
json parseJson(std::string_view text, std::string* why = nullptr) { return readJson(text, why); }

// Accepts whole numbers from 1 up to 86400000, one day in milliseconds. 25000 passes; 0, -5,
// 25000.0 and "25000" all give nullopt, as does a missing key.
std::optional<std::chrono::milliseconds> readMillis(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_number_integer()) return std::nullopt;
    auto v = it->get<std::int64_t>();
    if (v <= 0 || v > 24LL * 3600 * 1000) return std::nullopt;
    return std::chrono::milliseconds(v);
}

// The root namespace is implied, so "/" adds nothing, while "/ride" adds "/ride,". The comma is
// what ends the name for the reader.
void appendNsp(std::string& out, std::string_view nsp) {
    if (nsp != "/") {
        out += nsp;
        out += ',';
    }
}

} // namespace

// Broken JSON and valid JSON of another type both fail the object test, so they share one message.
// Both intervals are required: the defaults in EngineOpen never stand in for a missing one.
std::optional<EngineOpen> parseEngineOpen(std::string_view text, std::string& why) {
    json o = parseJson(text);
    if (!o.is_object()) {
        why = "open packet is not a JSON object";
        return std::nullopt;
    }
    auto interval = readMillis(o, "pingInterval");
    auto timeout = readMillis(o, "pingTimeout");
    if (!interval || !timeout) {
        why = "open packet lacks a valid pingInterval/pingTimeout";
        return std::nullopt;
    }
    return EngineOpen{*interval, *timeout};
}

// The fields have a fixed order, and `i` marks where the next one starts. For 2/ride,12["go",{}]
// the type is Event, the namespace runs from 1 to the comma at 6, the ack id 12 ends at 9, and the
// rest is the payload.
std::optional<SioDecoded> decodeSioPacket(std::string_view text, std::string& why) {
    if (text.empty()) {
        why = "empty socket.io packet";
        return std::nullopt;
    }
    SioDecoded p;
    char t = text[0];
    if (t < '0' || t > '6') {
        why = std::string("unknown socket.io packet type '") + t + "'";
        return std::nullopt;
    }
    // The enum's values are the digits themselves, so the range check above makes this cast valid.
    p.type = static_cast<SioPacket>(t);
    std::size_t i = 1;

    if (p.type == SioPacket::BinaryEvent || p.type == SioPacket::BinaryAck) {
        std::size_t dash = text.find('-', i);
        unsigned count = 0;
        // Without a dash the range is empty and the parse fails. With one, the digits must reach
        // exactly to it: "51-" passes, "5-" and "5x-" do not.
        auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + (dash == text.npos ? i : dash), count);
        if (dash == text.npos || ec != std::errc() || ptr != text.data() + dash) {
            why = "bad attachment count";
            return std::nullopt;
        }
        i = dash + 1;
    }

    // A namespace without a comma takes all the remaining text and leaves no payload, as in
    // "1/ride". With no leading slash, nsp keeps its default "/".
    if (i < text.size() && text[i] == '/') {
        std::size_t comma = text.find(',', i);
        std::size_t end = comma == text.npos ? text.size() : comma;
        p.nsp.assign(text.substr(i, end - i));
        i = comma == text.npos ? text.size() : comma + 1;
    }

    // Digits here can only be an ack id, since a payload that passes the checks below starts with
    // a brace or a bracket.
    std::size_t digitsEnd = i;
    while (digitsEnd < text.size() && text[digitsEnd] >= '0' && text[digitsEnd] <= '9') ++digitsEnd;
    if (digitsEnd > i) {
        std::uint64_t id = 0;
        auto [ptr, ec] = std::from_chars(text.data() + i, text.data() + digitsEnd, id);
        // An id too large for 64 bits ends up here as well, through the error code.
        if (ec != std::errc() || ptr != text.data() + digitsEnd) {
            why = "bad ack id";
            return std::nullopt;
        }
        p.ackId = id;
        i = digitsEnd;
    }

    if (i < text.size()) {
        std::string whyNot;
        p.data = parseJson(text.substr(i), &whyNot);
        if (p.data.is_discarded()) {
            why = "payload is " + whyNot;
            return std::nullopt;
        }
    } else {
        // Marks "no payload", which the checks below must tell apart from a JSON null. Text that
        // failed to parse has already returned, so discarded means absent from here on.
        p.data = json(json::value_t::discarded);
    }

    switch (p.type) {
    case SioPacket::Connect:
    case SioPacket::ConnectError:
        if (!p.data.is_object()) {
            why = "payload is not a JSON object";
            return std::nullopt;
        }
        break;
    case SioPacket::Disconnect:
        if (!p.data.is_discarded()) {
            why = "disconnect packet carries a payload";
            return std::nullopt;
        }
        break;
    case SioPacket::Event:
    case SioPacket::BinaryEvent:
        if (!p.data.is_array() || p.data.empty() || !(p.data[0].is_string() || p.data[0].is_number())) {
            why = "event payload is not an array headed by a name";
            return std::nullopt;
        }
        break;
    case SioPacket::Ack:
    case SioPacket::BinaryAck:
        if (!p.data.is_array() || !p.ackId) {
            why = "ack without an id or an array";
            return std::nullopt;
        }
        break;
    }
    return p;
}

// Follows the same field order as decodeSioPacket but never parses JSON. A nullopt does not mean
// the packet is bad, only that its name has to be found by decoding. The result points into `text`
// and is valid only as long as that is.
std::optional<std::string_view> peekEventName(std::string_view text) {
    if (text.empty() || text[0] != static_cast<char>(SioPacket::Event)) return std::nullopt;
    std::size_t i = 1;
    if (i < text.size() && text[i] == '/') {
        i = text.find(',', i);
        if (i == text.npos) return std::nullopt;
        ++i;
    }
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i; // an ack id
    if (text.substr(i, 2) != "[\"") return std::nullopt;
    i += 2;
    std::size_t end = text.find('"', i);
    if (end == text.npos) return std::nullopt;
    std::string_view name = text.substr(i, end - i);
    // With a backslash present, the quote found may itself be escaped, and the raw text would not
    // equal the decoded name.
    if (name.find('\\') != name.npos) return std::nullopt;
    return name;
}

// `auth` is appended as it stands, so it must already be valid JSON: "/ride" with {"a":1} gives
// 40/ride,{"a":1}.
std::string sioConnectFrame(std::string_view nsp, std::string_view auth) {
    std::string out = "40";
    appendNsp(out, nsp);
    out += auth;
    return out;
}

std::string sioDisconnectFrame(std::string_view nsp) {
    std::string out = "41";
    appendNsp(out, nsp);
    return out;
}

namespace {
// A name of letters, digits and plain punctuation needs no escaping in JSON.
bool plainName(std::string_view name) {
    // Bytes from 0x80 up count as not plain, which sends them to the serializer and its UTF-8
    // handling.
    for (char ch : name)
        if (const auto c = static_cast<unsigned char>(ch); c < 0x20 || c >= 0x7f || c == '"' || c == '\\') return false;
    return true;
}

// Written straight into the frame (the serializer that dump() uses, on the frame's own text),
// so a frame costs its one string rather than a string per part.
template <class Json> std::string eventFrame(std::string_view nsp, std::string_view name, const Json& payload) {
    std::string out;
    out.reserve(512 + nsp.size() + name.size());   // a usual event's frame in one piece
    out += "42";
    appendNsp(out, nsp);
    out += '[';
    // Replace rather than throw on invalid UTF-8: the peer would refuse the frame anyway, and an
    // emit must never take the caller down.
    nlohmann::detail::serializer<Json> write(nlohmann::detail::output_adapter<char>(out), ' ', json::error_handler_t::replace);
    if (plainName(name)) {
        out += '"';
        out += name;
        out += '"';
    } else {
        // The serializer appends to the same `out`, so its text lands in sequence with the direct
        // writes. The two false arguments turn off indenting and ASCII escaping.
        write.dump(Json(name), false, false, 0);
    }
    // A null payload leaves the argument out altogether: 42["go"], not 42["go",null].
    if (!payload.is_null()) {
        out += ',';
        write.dump(payload, false, false, 0);
    }
    out += ']';
    return out;
}
}

std::string sioEventFrame(std::string_view nsp, std::string_view name, const json& payload) { return eventFrame(nsp, name, payload); }

std::string sioEventFrameOrdered(std::string_view nsp, std::string_view name, const nlohmann::ordered_json& payload) {
    // Serializing the ordered type directly matters, because converting it to json first would
    // sort the keys.
    return eventFrame(nsp, name, payload);
}

bool isReservedEventName(std::string_view name) {
    static constexpr std::array<std::string_view, 6> reserved{
        "connect", "connect_error", "disconnect", "disconnecting", "newListener", "removeListener"};
    for (auto r : reserved)
        if (r == name) return true;
    return false;
}

// `max` counts bytes of the frame, not of the result: each unprintable byte grows to four
// characters, a newline becoming \x0a, so 80 bytes can give 320 characters before the size note.
std::string frameExcerpt(std::string_view frame, std::size_t max) {
    std::string out;
    for (std::size_t i = 0; i < frame.size() && i < max; ++i) {
        unsigned char c = static_cast<unsigned char>(frame[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (frame.size() > max) out += "...(" + std::to_string(frame.size()) + " bytes)";
    return out;
}

} // namespace engine::net
