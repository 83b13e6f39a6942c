#include "engine/core/log.hpp"

#include <algorithm>

namespace engine {

int Log::addReceiver(Receiver r) {
    receivers_.push_back({nextId_, std::move(r)});
    return nextId_++;
}

void Log::removeReceiver(int id) {
    std::erase_if(receivers_, [id](const Entry& e) { return e.id == id; });
}

void Log::emit(std::string_view text, LogLevel level, std::string_view detail) {
    // Copy: a receiver may unsubscribe itself (or add another) while being told.
    auto snapshot = receivers_;
    for (auto& e : snapshot) e.fn(text, level, detail);
}

} // namespace engine
