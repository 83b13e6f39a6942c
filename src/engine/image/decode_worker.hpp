#pragma once
// Decodes pictures on a thread of its own, so a picture that is slow to decode (a large
// progressive JPEG of hundreds of scans) never holds up a frame. Results reach the main thread
// through the MainQueue, decoded.
#include "engine/core/main_queue.hpp"
#include "engine/image/image_decode.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace engine::image {

class DecodeWorker {
public:
    // On the main thread: the picture, or nullopt and why not.
    using Done = std::function<void(std::optional<Texture>& picture, const std::string& error)>;

    explicit DecodeWorker(MainQueue& queue);
    // Pictures not yet decoded are dropped; a decode under way finishes first.
    ~DecodeWorker();
    DecodeWorker(const DecodeWorker&) = delete;
    DecodeWorker& operator=(const DecodeWorker&) = delete;

    // Main thread. Returns at once; `done` runs during a later drain of the queue.
    void decode(std::string bytes, DecodeLimits limits, Done done);

private:
    struct Job {
        std::string bytes;
        DecodeLimits limits;
        Done done;
        MainQueue::Activity activity;
    };
    void run();

    MainQueue& queue_;
    std::mutex mu_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace engine::image
