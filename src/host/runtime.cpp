/*
 * Builds one module world from the settings, steps it against the wall clock and resolves the
 * names that host calls, typed text and field reads address. The constructor settles folder and
 * frame rate first, because the world, the host log and the module registration are made from
 * them. Afterwards control alternates: a frame moves the world on, and calls come in between
 * frames. A target or field that cannot be found comes back as error text.
 */
#include "host/runtime.hpp"

#include "engine/ui/widgets.hpp"
#include "scenes/register_module.hpp"

#include <random>
#include <stdexcept>

namespace host {

static std::uint64_t runSeed(std::uint64_t s) {
    if (s) return s;
    std::random_device rd;
    // One draw gives an unsigned int, 32 bits on common platforms, so two are joined to fill the
    // 64-bit seed.
    return (std::uint64_t(rd()) << 32) ^ rd();
}

Runtime::Runtime(Settings s) : settings_(std::move(s)) {
    if (settings_.dataDir.empty()) settings_.dataDir = defaultDataDir();
    if (settings_.dataDir.empty())
        throw std::runtime_error("no data folder: neither XDG_DATA_HOME nor HOME is set and the account has no home "
                                 "folder; give --data-dir or RIDE_DATA_DIR");
    if (settings_.fps <= 0) settings_.fps = 60;
    // The clock rate is fps times 50, so a standard frame of 50 ticks lasts 1/fps: at 60 fps, 3000
    // ticks a second. A zero or negative fps has to be replaced before this line.
    world_ = std::make_unique<engine::World>(engine::Ticks(settings_.fps) * 50, runSeed(settings_.seed));
    world_->dataDir = settings_.dataDir;
    // onHostText is looked up at each text, so it can be set after construction; while it is
    // empty, texts are dropped.
    world_->sendToHost = [this](std::string_view text) { if (onHostText) onHostText(text); };
    // Before the module starts, so that the log holds the run from its first frame.
    if (!settings_.recordHostFile.empty())
        hostLog_ = std::make_unique<HostLogWriter>(settings_.recordHostFile, settings_, world_->seed(), frameTicks());
    scenes::registerModule(*world_, settings_.deployment);
}

Runtime::~Runtime() = default;

void Runtime::frameToWallClock(std::chrono::steady_clock::time_point& origin) {
    const engine::Clock& clock = world_->clock();
    const double target = std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
    const engine::Ticks due = clock.toTicks(target) - clock.now();
    if (due <= 0) return;
    // Example at 3000 ticks a second: 2 s behind makes 6000 ticks due. If the longest frame were
    // 1500, 4500 would be lost, origin would move 1.5 s later and the world would step 1500.
    const engine::Ticks lost = due - std::min(due, world_->maxFrameTicks());
    if (lost > 0)
        origin += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(clock.toSeconds(lost)));
    frame(due - lost);
}

std::optional<std::string> Runtime::call(std::string_view target, std::string_view op, std::string_view arg) {
    engine::World& w = *world_;
    if (hostLog_) hostLog_->call(w.time(), target, op, arg);
    std::optional<std::string> err;
    // The label is made only when the call fails: a reading a second must not allocate one.
    w.guardedAs([&] { return "host call " + std::string(target) + "." + std::string(op); }, [&] {
        // A scene object takes precedence over a controller of the same name. When the object
        // lacks the operation the call fails there; the controller is not tried.
        if (engine::Object* obj = w.findByName(target)) {
            if (obj->send(op, arg) == 0) err = "object '" + std::string(target) + "' has no operation '" + std::string(op) + "'";
            return;
        }
        if (engine::Behaviour* b = w.instanceOf(target)) {
            if (auto* o = b->findOperation(op)) { o->call(*b, arg); return; }
            err = "'" + std::string(target) + "' has no operation '" + std::string(op) + "'";
            return;
        }
        err = "no object or controller named '" + std::string(target) + "'";
    });
    w.flush();  // host calls arrive between frames: deferred work happens now
    return err;
}

std::optional<std::string> Runtime::type(std::string_view target, std::string_view text) {
    engine::World& w = *world_;
    engine::Object* obj = w.find(target);
    if (!obj) obj = w.findByName(target);
    auto* field = obj ? obj->get<engine::InputField>() : nullptr;
    if (!field) return "no input field named '" + std::string(target) + "'";
    std::string typed(text);
    if (field->characterLimit > 0) {
        // Count characters, not bytes, and never cut one in two.
        int chars = 0;
        std::size_t i = 0;
        for (; i < typed.size(); ++i) {
            // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. With a
            // limit of 2, "aéb" (4 bytes) stops at byte 3 and keeps "aé" whole.
            if ((static_cast<unsigned char>(typed[i]) & 0xC0) == 0x80) continue;
            if (chars == field->characterLimit) break;
            ++chars;
        }
        typed.resize(i);
    }
    field->text = std::move(typed);
    return std::nullopt;
}

// The first component that publishes the field wins, in component order.
static std::optional<std::string> objectField(const engine::Object& o, std::string_view field) {
    for (auto& c : o.components())
        if (auto* f = c->findField(field)) return f->read(*c);
    return std::nullopt;
}

// Looks for a record, then a controller, then an object. The first kind that matches settles the
// answer, so a record without the field is an error even if an object shares its name.
std::optional<std::string> Runtime::get(std::string_view target, std::string_view field, std::string* error) {
    auto fail = [&](std::string e) { if (error) *error = std::move(e); return std::nullopt; };
    if (world_->hasRecord(target)) {
        if (auto v = world_->readRecord(target, field)) return v;
        return fail("record '" + std::string(target) + "' has no field '" + std::string(field) + "'");
    }
    if (engine::Behaviour* b = world_->instanceOf(target)) {
        if (field.empty()) return fail("give a field of '" + std::string(target) + "'");
        if (auto* f = b->findField(field)) return f->read(*b);
        // A controller's own fields come first, then those of the components on its object.
        if (auto v = objectField(b->object(), field)) return v;
        return fail("'" + std::string(target) + "' has no field '" + std::string(field) + "'");
    }
    engine::Object* obj = world_->find(target);
    if (!obj) obj = world_->findByName(target);
    if (!obj) return fail("no record, controller or object named '" + std::string(target) + "'");
    if (field.empty()) {
        // Without a field name the answer is the object's state, followed by its label text if it
        // has one, such as "active 12.5".
        std::string s = obj->activeInHierarchy() ? "active" : "inactive";
        if (auto* l = obj->get<engine::Label>()) s += " " + l->text;
        return s;
    }
    if (auto v = objectField(*obj, field)) return v;
    return fail("object '" + std::string(target) + "' has no field '" + std::string(field) + "'");
}

} // namespace host
