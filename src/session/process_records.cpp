/*
 * Keeps process-wide settings in static fields and drives them from one table. Each kFields row
 * ties a record and field name to an address and a starting value; resetProcessRecords writes
 * those values, and publishProcessRecords lets the world read the fields as text by name. The
 * defaults are applied once during static initialisation and again by each later reset. ConfigP's
 * constructor adds the rider names and avatars, using the image host the last reset set.
 */
#include "session/process_records.hpp"

#include "engine/core/assert.hpp"
#include "engine/util/text.hpp"
#include "engine/world/behaviour.hpp"
#include "engine/world/world.hpp"
#include "session/pace_rider_tables.hpp"

#include <variant>

namespace session {

ConfigP::ConfigP() {
    for (auto n : freeRideNames()) NetNPCNames.emplace_back(n);
    // Built from the host as it stands now: a later reset leaves these addresses unchanged.
    NetNPCAvatar = freeRideAvatars(Deployed::imageHostBaseUrl);
}

std::string schemeAndHost(const std::string& url) {
    auto scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    auto slash = url.find('/', scheme + 3);
    return slash == std::string::npos ? url : url.substr(0, slash);
}

namespace {

using Settings = std::string (*)(const Deployment&);

// One row per field of the three records: the name it is read by, where it lives and what it
// holds when the module starts (a constant, or a value of the deployment's settings).
struct RecordField {
    std::string_view record;
    std::string_view name;
    std::variant<std::string*, float*, int*, bool*> at;
    std::variant<std::string_view, float, int, bool, Settings> initial;
    // False hides the field from lookups by name; reset still fills it.
    bool published = true;
};

// Must stay above kDefaultsAtStart, which walks this table during static initialisation, in order
// of definition.
const RecordField kFields[] = {
    {"ConfigP", "accountId", &ConfigP::accountId, "5666"},
    {"ConfigP", "socketId", &ConfigP::socketId, "5666s"},
    {"ConfigP", "pkRoomName", &ConfigP::pkRoomName, "5666s"},
    {"ConfigP", "nickName", &ConfigP::nickName, "兑换成功v"},
    {"ConfigP", "watchType", &ConfigP::watchType, "1"},
    {"ConfigP", "miTransformation", &ConfigP::miTransformation, 0.621f},
    {"ConfigP", "isVRModel", &ConfigP::isVRModel, false},
    {"ConfigP", "loadSceneName", &ConfigP::loadSceneName, "Lobby"},
    {"ConfigP", "deviceType", &ConfigP::deviceType, "bike"},
    {"ConfigP", "avatar", &ConfigP::avatar, Settings{[](const Deployment& d) { return d.defaultAvatar; }}},

    {"Config", "coefficientOfSpeed", &Config::coefficientOfSpeed, 0.45f},
    {"Config", "baseUrl", &Config::baseUrl, Settings{[](const Deployment& d) { return d.webBaseUrl; }}},
    {"Config", "saveUserSportData", &Config::saveUserSportData,
     Settings{[](const Deployment& d) { return d.webBaseUrl + "/saveUserSportData"; }}},
    {"Config", "webCredential", &Config::webCredential, Settings{[](const Deployment& d) { return d.webCredential; }},
     false},

    {"RaceConfig", "socketId", &RaceConfig::socketId, "123"},
    {"RaceConfig", "roomName", &RaceConfig::roomName, ""},
    {"RaceConfig", "coatsIndex", &RaceConfig::coatsIndex, 0},
    {"RaceConfig", "RaceModel", &RaceConfig::RaceModel, 0},
    {"RaceConfig", "GameModel", &RaceConfig::GameModel, 0},
    {"RaceConfig", "raceIsStart", &RaceConfig::raceIsStart, true},
};

template <class... F> struct Overload : F... { using F::operator()...; };
template <class... F> Overload(F...) -> Overload<F...>;   // clang 14 deduces no aggregate without it

// The types must match exactly. For a float field, 0 is an int, so the generic lambda beats the
// float one, which would need a conversion, and the assertion fails; write 0.0f.
void reset(const RecordField& f, const Deployment& d) {
    std::visit(Overload{
                   [](std::string* at, std::string_view v) { *at = v; },
                   [&d](std::string* at, Settings v) { *at = v(d); },
                   [](float* at, float v) { *at = v; },
                   [](int* at, int v) { *at = v; },
                   [](bool* at, bool v) { *at = v; },
                   [](auto*, auto) {
                       // The visitor must compile for all 20 type pairs, so a mismatch shows up at
                       // run time.
                       constexpr bool defaultMatchesItsType = false;
                       RIDE_ASSERT(defaultMatchesItsType);   // a record field's default of another type
                   },
               },
               f.at, f.initial);
}

std::string read(const RecordField& f) {
    // Reads through the pointer, so the text shows the value at the time of the call.
    return std::visit([](auto* at) { return engine::fieldText(*at); }, f.at);
}

// The defaults hold from the start of the process, before any module resets them.
const bool kDefaultsAtStart = (resetProcessRecords(Deployment{}), true);

} // namespace

void resetProcessRecords(const Deployment& d) {
    for (const RecordField& f : kFields) reset(f, d);
    Deployed::roomServerBaseUrl = d.roomServerUrl;
    Deployed::imageHostBaseUrl = schemeAndHost(d.webBaseUrl);
}

void publishProcessRecords(engine::World& w) {
    for (std::string_view record : {"ConfigP", "Config", "RaceConfig"}) {
        // record views a string literal, so the copied view stays valid after this function
        // returns. Unpublished fields answer like unknown names, with nullopt.
        w.addRecord(std::string(record), [record](std::string_view name) -> std::optional<std::string> {
            for (const RecordField& f : kFields)
                if (f.published && f.record == record && f.name == name) return read(f);
            return std::nullopt;
        });
    }
}

} // namespace session
