// The JSON reader and the lenient member readers with any text: never a crash, never nesting
// past the bound, and whatever it reads can be written back out.
#include "engine/net/json_read.hpp"
#include "engine/net/json_text.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <vector>

namespace {
int depth(const nlohmann::json& j) {
    int deepest = 0;
    std::vector<std::pair<const nlohmann::json*, int>> todo{{&j, 1}};
    while (!todo.empty()) {
        auto [n, d] = todo.back();
        todo.pop_back();
        if (!n->is_structured()) continue;
        deepest = std::max(deepest, d);
        for (const auto& c : *n) todo.push_back({&c, d + 1});
    }
    return deepest;
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    nlohmann::json j = engine::net::readJson(text);
    if (j.is_discarded()) return 0;
    if (depth(j) > engine::net::kMaxJsonDepth) std::abort();
    (void)j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    try {
        (void)engine::net::memberText(j, "socketId");
        (void)engine::net::dataList(j);
    } catch (const std::exception&) {
        // a missing or malformed member is the handler's error to log
    }
    return 0;
}
