#pragma once
// The process-wide records every scene reads. They take their defaults when the process starts
// and again whenever a module starts (resetProcessRecords), and live until it ends; nothing
// here is saved.
#include "session/deployment.hpp"

#include <string>
#include <vector>

namespace engine { class World; }

namespace session {

// The defaults stand in the field table of process_records.cpp, which also publishes the fields.
struct ConfigP {
    inline static std::string accountId;       // "5666": no user info from the host yet
    inline static std::string socketId;        // head-to-head connection id
    inline static std::string pkRoomName;
    inline static std::string nickName;
    inline static std::string watchType;       // "1" imperial, "0" metric
    inline static float miTransformation;      // km to miles
    inline static bool isVRModel;
    inline static std::string loadSceneName;
    inline static std::string deviceType;      // "bike", "boat" or "running"
    inline static std::string avatar;

    // Each object carries fresh copies of the free-ride pace-rider tables.
    ConfigP();
    std::vector<std::string> NetNPCNames;   // 74
    std::vector<std::string> NetNPCAvatar;  // 32
};

struct Config {
    inline static float coefficientOfSpeed;
    inline static std::string baseUrl;
    inline static std::string saveUserSportData;
    inline static std::string webCredential;   // secret: never logged
};

struct RaceConfig {
    inline static std::string socketId;
    inline static std::string roomName;
    inline static int coatsIndex;
    inline static int RaceModel;
    inline static int GameModel;               // free ride: 0 bike, 1 boat, 2 running
    inline static bool raceIsStart;            // the free ride takes readings while true; true from the start
};

// Settings that the records keep for the rest of the run.
struct Deployed {
    inline static std::string roomServerBaseUrl;
    inline static std::string imageHostBaseUrl;   // scheme and host of the avatar image host
};

void resetProcessRecords(const Deployment& d);
// Makes the records readable by name (`get ConfigP accountId`). The credential is not published.
void publishProcessRecords(engine::World& w);

// "http://host:8080/velto/api" -> "http://host:8080".
std::string schemeAndHost(const std::string& url);

} // namespace session
