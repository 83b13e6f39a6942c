#pragma once
// Where this deployment's peers are. Defaults point at the local reference backend.
#include <string>

namespace session {

struct Deployment {
    std::string webBaseUrl = "http://127.0.0.1:8080/velto/api";
    std::string roomServerUrl = "ws://127.0.0.1:8080";
    std::string webCredential;     // secret: never logged or shown
    std::string defaultAvatar = "http://127.0.0.1:8080/avatars/0.jpg";
};

} // namespace session
