/*
 * Turns each decode into a job that owns its input bytes and hands picture and error to the main
 * thread together.
 */
#include "engine/image/decode_worker.hpp"

#include <memory>
#include <span>

namespace engine::image {

void DecodeWorker::decode(std::string bytes, DecodeLimits limits, Done done) {
    thread_.post([bytes = std::move(bytes), limits, done = std::move(done)]() -> MainQueue::Job {
        // Shared, so copying the completion copies a pointer and not the pixels.
        auto result = std::make_shared<std::pair<std::optional<Texture>, std::string>>();
        auto view = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        result->first = decodeImage(view, result->second, limits);
        return [done, result] { done(result->first, result->second); };
    });
}

} // namespace engine::image
