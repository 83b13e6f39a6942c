// The Socket.IO packet and Engine.IO open readers with any text: never a crash, and a decoded
// event is an array headed by a name.
#include "engine/net/socketio_packet.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    if (auto p = engine::net::decodeSioPacket(text, why)) {
        if (p->type == engine::net::SioPacket::Event && (!p->data.is_array() || p->data.empty())) std::abort();
        (void)p->data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    (void)engine::net::parseEngineOpen(text, why);
    (void)engine::net::frameExcerpt(text);
    return 0;
}
