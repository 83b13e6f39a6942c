#pragma once
// The module's one door to HTTP. Every operation returns at once; the request runs in the
// engine's HTTP client and its completion is handled on the main thread between frames. The
// helper lives on a scene object, so a scene change destroys it and cancels what it still has
// in flight: those callbacks never run, and the next Instance() makes a fresh helper.
#include "engine/image/texture.hpp"
#include "engine/net/form_encoding.hpp"
#include "engine/net/http_request.hpp"
#include "engine/time/task.hpp"
#include "engine/world/behaviour.hpp"
#include "web/audio_clip.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace engine { class World; }
namespace engine::net { class HttpClient; }

namespace web {

// A downloaded bundle: we have no packaged-asset format, so it is the body as it came.
struct AssetBundle {
    std::string bytes;
};

class webRequest : public engine::Behaviour {
public:
    using RequestResult = std::function<void(const engine::net::HttpResponse&)>;
    using TextureResult = std::function<void(std::shared_ptr<const engine::image::Texture>)>;
    using BundleResult = std::function<void(std::shared_ptr<const AssetBundle>)>; // null on error
    using AudioResult = std::function<void(std::shared_ptr<const AudioClip>)>;
    using PutResult = std::function<void(bool success)>;

    // Avatar pictures larger than this are refused before decoding.
    static constexpr std::size_t maxTextureBytes = 5 * 1024 * 1024;
    // An answer to a request or a form is text for the log and a callback: a larger one ends as
    // a network error, never in memory.
    static constexpr std::size_t maxAnswerBytes = 1024 * 1024;
    // Pictures are drawn no larger than this (avatars); larger ones are scaled down while decoding.
    static constexpr int textureDrawSide = 256;
    // Image requests go out this long after GetTexture is called.
    static constexpr double textureDelaySeconds = 0.8;

    // The live helper of `world`, or a new one on a new scene object "webRequest".
    static webRequest& Instance(engine::World& world);

    // GET with the web-service credential in the "Basic" header (none when the setting is
    // empty). The callback always runs with the finished response.
    void Get(std::string url, RequestResult actionResult);
    // GET, the body written to `path` as it arrives. Callback always, when given.
    void DownloadFile(std::string url, std::string path, RequestResult actionResult = {});
    // Waits textureDelaySeconds, then GET, the body decoded as JPEG or PNG. Status 200 and a
    // picture: one callback. Network or HTTP error, oversized or undecodable body: one log
    // line, no callback. Any other success status: nothing.
    void GetTexture(std::string url, TextureResult actionResult);
    // GET; callback with the bundle on success, with null on a network or HTTP error.
    void GetAssetBundle(std::string url, BundleResult actionResult = {});
    // GET, the body decoded as audio. Callback only with a decoded clip; an undecodable
    // body is logged once.
    void GetAudioClip(std::string url, AudioResult actionResult = {}, AudioType audioType = AudioType::Wav);
    // POST of `fields` as application/x-www-form-urlencoded UTF-8, in their order. Callback
    // always, when given.
    void Post(std::string serverURL, engine::net::FormFields fields, RequestResult actionResult = {});
    // PUT of the raw bytes with no content type; callback with true unless a network or HTTP
    // error happened.
    void UploadByPut(std::string url, std::string contentBytes, PutResult actionResult = {});

    // Requests sent and not yet finished, plus pictures still waiting to be requested.
    std::size_t inFlight() const { return requests_.size() + waitingTextures_; }
    std::uint64_t finished() const { return finished_; }

    ~webRequest() override;
    void onDestroy() override;
    bool wantsUpdate() const override { return false; }
    std::string_view typeName() const override { return "webRequest"; }
    std::span<const engine::Field> fields() const override;

private:
    using Completion = std::function<void(engine::net::HttpResponse&)>;
    void send(engine::net::HttpRequest request, Completion done);
    engine::Task textureTask(std::string url, TextureResult actionResult);
    void textureArrived(const std::string& url, engine::net::HttpResponse& r, const TextureResult& cb);
    // Runs a caller's callback; what it throws is logged once.
    template <class F> void callBack(std::string_view op, const std::string& url, F&& f);

    inline static webRequest* instance_ = nullptr;

    engine::net::HttpClient* client_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unordered_map<std::uint64_t, std::uint64_t> requests_; // our key -> client request id
    std::uint64_t nextKey_ = 1;
    std::size_t waitingTextures_ = 0;
    std::uint64_t finished_ = 0;
};

} // namespace web
