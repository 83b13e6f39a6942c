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

std::string Log::cut(std::string_view text) {
    std::size_t end = kMaxLineBytes;
    // Back up to the start of a UTF-8 character, so the cut line is still text.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    std::string out(text.substr(0, end));
    out += "... (" + std::to_string(text.size()) + " bytes in all)";
    return out;
}

void Log::emit(std::string_view text, LogLevel level, std::string_view detail) {
    std::string shortened;
    if (text.size() > kMaxLineBytes) text = shortened = cut(text);
    std::string shortDetail;
    if (detail.size() > kMaxLineBytes) detail = shortDetail = cut(detail);
    // Copy: a receiver may unsubscribe itself (or add another) while being told.
    auto snapshot = receivers_;
    for (auto& e : snapshot) e.fn(text, level, detail);
}

} // namespace engine
