#pragma once
// Decodes pictures on a thread of its own, so a picture that is slow to decode (a large
// progressive JPEG of hundreds of scans) never holds up a frame. Results reach the main thread
// through the MainQueue, decoded.
#include "engine/core/job_thread.hpp"
#include "engine/image/image_decode.hpp"

#include <functional>
#include <optional>
#include <string>

namespace engine::image {

class DecodeWorker {
public:
    // On the main thread: the picture, or nullopt and why not.
    using Done = std::function<void(std::optional<Texture>& picture, const std::string& error)>;

    explicit DecodeWorker(MainQueue& queue) : thread_(queue, JobThread::AtStop::DropPending) {}
    // Pictures not yet decoded are dropped; a decode under way finishes first.
    ~DecodeWorker() = default;

    // Main thread. Returns at once; `done` runs during a later drain of the queue.
    void decode(std::string bytes, DecodeLimits limits, Done done);

private:
    JobThread thread_;
};

} // namespace engine::image
