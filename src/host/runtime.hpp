#pragma once
// One running module: the World with every scene, template and record registered, the link to
// the host, and the published fields that tools read. The stdio host, the C ABI and the host
// simulator all drive the module through this.
#include "engine/world/world.hpp"
#include "host/host_log.hpp"
#include "host/settings.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace host {

class Runtime {
public:
    explicit Runtime(Settings settings);
    ~Runtime();

    engine::World& world() { return *world_; }
    const Settings& settings() const { return settings_; }

    // A host call: `target` is a scene object's name or a controller class with an Instance.
    // Returns an error text when the call cannot be delivered; a failure inside the call is
    // logged by the module and is not an error here.
    std::optional<std::string> call(std::string_view target, std::string_view op, std::string_view arg);

    // Text typed into the input field of the scene object `target`, replacing what it held (as a
    // user's typing would, cut at the field's character limit). Returns an error text when
    // there is no such field.
    std::optional<std::string> type(std::string_view target, std::string_view text);

    // Reads a published field of a process-wide record, a controller or a scene object.
    std::optional<std::string> get(std::string_view target, std::string_view field, std::string* error);

    // Runs frames: dt in ticks of the world clock. After each frame the window (if any) draws.
    // One frame up to the wall clock, measured from `origin`. After a stall the world takes at
    // most its longest frame and the rest is lost: `origin` moves with it, so the next frames do
    // not race to catch up. Nothing when the world is ahead of the clock.
    void frameToWallClock(std::chrono::steady_clock::time_point& origin);

    void frame(engine::Ticks dt) {
        if (hostLog_) hostLog_->frame(dt);
        world_->frame(dt);
        if (afterFrame) afterFrame();
        if (quitAfter > 0 && world_->time() >= quitAfter) quitRequested = true;
    }
    std::function<void()> afterFrame;
    // Set by a window: draws the module now and writes a PNG; false with the reason on failure.
    std::function<bool(const std::string& file, std::string& error)> screenshot;
    // Set by a window: presses and lets go the key of that name in it, for its next frame to
    // handle as it handles the user's keyboard; false with the reason (no such key).
    std::function<bool(const std::string& key, std::string& error)> pressKey;
    // Set by a window: a left-button click at the middle of the shown object of that path or
    // name, for its next frame to handle as the mouse's; false with the reason.
    std::function<bool(const std::string& object, std::string& error)> click;
    double quitAfter = 0;          // seconds of module time; 0: never
    bool quitRequested = false;    // the window was closed or the time is up
    engine::Ticks frameTicks() const { return 50; }  // the clock counts 50 ticks a frame

    // Texts for the host. Set before the first frame.
    std::function<void(std::string_view)> onHostText;

    // A host command other than a call, for the host log (the stdio host's `get`).
    void recordCommand(std::string_view line) {
        if (hostLog_) hostLog_->command(line);
    }

private:
    Settings settings_;
    std::unique_ptr<engine::World> world_;
    std::unique_ptr<HostLogWriter> hostLog_;   // with --record-host
};

} // namespace host
