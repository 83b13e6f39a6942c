#include "session/process_records.hpp"

#include "engine/util/text.hpp"
#include "engine/world/behaviour.hpp"
#include "engine/world/world.hpp"
#include "session/pace_rider_tables.hpp"

namespace session {

ConfigP::ConfigP() {
    for (auto n : freeRideNames()) NetNPCNames.emplace_back(n);
    NetNPCAvatar = freeRideAvatars(Deployed::imageHostBaseUrl);
}

std::string schemeAndHost(const std::string& url) {
    auto scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    auto slash = url.find('/', scheme + 3);
    return slash == std::string::npos ? url : url.substr(0, slash);
}

void resetProcessRecords(const Deployment& d) {
    ConfigP::accountId = "5666";
    ConfigP::socketId = "5666s";
    ConfigP::pkRoomName = "5666s";
    ConfigP::nickName = "兑换成功v";
    ConfigP::watchType = "1";
    ConfigP::miTransformation = 0.621f;
    ConfigP::isVRModel = false;
    ConfigP::loadSceneName = "Lobby";
    ConfigP::deviceType = "bike";
    ConfigP::avatar = d.defaultAvatar;

    Config::coefficientOfSpeed = 0.45f;
    Config::baseUrl = d.webBaseUrl;
    Config::saveUserSportData = Config::baseUrl + "/saveUserSportData";
    Config::webCredential = d.webCredential;

    RaceConfig::socketId = "123";
    RaceConfig::roomName.clear();
    RaceConfig::coatsIndex = 0;
    RaceConfig::RaceModel = 0;
    RaceConfig::GameModel = 0;
    RaceConfig::raceIsStart = true;

    Deployed::roomServerBaseUrl = d.roomServerUrl;
    Deployed::imageHostBaseUrl = schemeAndHost(d.webBaseUrl);
}

void publishProcessRecords(engine::World& w) {
    using engine::fieldText;
    w.addRecord("ConfigP", [](std::string_view f) -> std::optional<std::string> {
        if (f == "accountId") return ConfigP::accountId;
        if (f == "socketId") return ConfigP::socketId;
        if (f == "pkRoomName") return ConfigP::pkRoomName;
        if (f == "nickName") return ConfigP::nickName;
        if (f == "watchType") return ConfigP::watchType;
        if (f == "miTransformation") return fieldText(ConfigP::miTransformation);
        if (f == "isVRModel") return fieldText(ConfigP::isVRModel);
        if (f == "loadSceneName") return ConfigP::loadSceneName;
        if (f == "deviceType") return ConfigP::deviceType;
        if (f == "avatar") return ConfigP::avatar;
        return std::nullopt;
    });
    w.addRecord("Config", [](std::string_view f) -> std::optional<std::string> {
        if (f == "coefficientOfSpeed") return fieldText(Config::coefficientOfSpeed);
        if (f == "baseUrl") return Config::baseUrl;
        if (f == "saveUserSportData") return Config::saveUserSportData;
        return std::nullopt;
    });
    w.addRecord("RaceConfig", [](std::string_view f) -> std::optional<std::string> {
        if (f == "socketId") return RaceConfig::socketId;
        if (f == "roomName") return RaceConfig::roomName;
        if (f == "coatsIndex") return fieldText(RaceConfig::coatsIndex);
        if (f == "RaceModel") return fieldText(RaceConfig::RaceModel);
        if (f == "GameModel") return fieldText(RaceConfig::GameModel);
        if (f == "raceIsStart") return fieldText(RaceConfig::raceIsStart);
        return std::nullopt;
    });
}

} // namespace session
