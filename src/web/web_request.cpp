/*
 * Runs HTTP operations for one world and hands each result to the caller's callback on the main
 * thread. Each operation builds a request and passes it to `send`, which records it under a key of
 * our own and, when the answer comes, drops that record before running the operation's completion.
 * Completions reach the caller through `callBack`, which contains exceptions. Pictures take a
 * longer path: a delay, the request, then a decode on a worker. The `alive_` token is shared by
 * these stages, so a late result finds out that the helper has been destroyed.
 */
#include "web/web_request.hpp"

#include "engine/image/decode_worker.hpp"
#include "engine/image/image_decode.hpp"
#include "engine/net/http_client.hpp"
#include "engine/world/object.hpp"
#include "engine/world/world.hpp"
#include "session/process_records.hpp"

#include <span>

namespace web {

using engine::net::HttpRequest;
using engine::net::HttpResponse;

namespace {

// Addresses go into log lines; a user:password part must not.
std::string loggable(const std::string& url) {
    auto scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    auto hostStart = scheme + 3;
    auto at = url.find('@', hostStart);
    auto end = url.find_first_of("/?#", hostStart);
    if (at == std::string::npos || (end != std::string::npos && at > end)) return url;
    return url.substr(0, hostStart) + "***@" + url.substr(at + 1);
}

HttpRequest request(std::string method, std::string url) {
    HttpRequest r;
    r.method = std::move(method);
    r.url = std::move(url);
    return r;
}

} // namespace

webRequest& webRequest::Instance(engine::World& world) {
    // One static pointer serves all worlds, so it is reused only if it belongs to this world and
    // its object still lives. Asking for another world replaces it.
    if (instance_ && &instance_->world() == &world && !instance_->object().gone()) return *instance_;
    engine::Object& holder = world.create("webRequest"); // not kept across scene changes
    instance_ = &holder.add<webRequest>();
    world.addInstance("webRequest", [&world]() -> engine::Behaviour* {
        return instance_ && &instance_->world() == &world ? instance_ : nullptr;
    });
    return *instance_;
}

webRequest::~webRequest() {
    // A newer helper may already have taken the slot; clearing it without this check would lose
    // that one.
    if (instance_ == this) instance_ = nullptr;
}

void webRequest::onDestroy() {
    if (instance_ == this) instance_ = nullptr;
    // `client_` stays null until the first send. Cancelling needs the ids, so it comes before the
    // map is cleared.
    if (client_)
        for (auto& [key, id] : requests_) client_->cancel(id);
    requests_.clear();
    waitingTextures_ = 0;
    // Expires every weak token handed out, which stops completions and decodes that cancel() does
    // not reach.
    alive_.reset();
}

std::span<const engine::Field> webRequest::fields() const {
    static const engine::Field table[] = {
        engine::fieldOf<webRequest>("inFlight", [](const webRequest& self) { return engine::fieldText(static_cast<long long>(self.inFlight())); }),
        engine::fieldOf<webRequest>("finished", [](const webRequest& self) { return engine::fieldText(static_cast<long long>(self.finished())); }),
    };
    return table;
}

void webRequest::send(HttpRequest req, Completion done) {
    if (!client_) client_ = &world().service<engine::net::HttpClient>();
    // The completion must know its map entry before the client has returned an id, hence a
    // separate key.
    const std::uint64_t key = nextKey_++;
    // The client never calls back after cancel(); the token also covers a helper that went
    // without its onDestroy.
    std::weak_ptr<bool> alive = alive_;
    const auto id = client_->send(std::move(req), [this, alive, key, done = std::move(done)](HttpResponse& r) {
        if (alive.expired()) return;
        // Removed and counted first, so the callback already sees inFlight() without this request
        // and may start new ones.
        requests_.erase(key);
        ++finished_;
        done(r);
    });
    // Relies on completions arriving later, between frames: one run inside send() would find
    // nothing to erase and leave a stale entry.
    requests_.emplace(key, id);
}

template <class F> void webRequest::callBack(std::string_view op, const std::string& url, F&& f) {
    // Callers pass lambdas that capture by reference, so `f` has to run before this returns.
    world().guarded("webRequest." + std::string(op) + " callback for " + loggable(url), std::forward<F>(f));
}

void webRequest::Get(std::string url, RequestResult actionResult) {
    HttpRequest req = request("GET", url);
    req.maxBodyBytes = maxAnswerBytes;
    if (!session::Config::webCredential.empty())
        req.headers.push_back({"Basic", session::Config::webCredential, /*credential=*/true});
    send(std::move(req), [this, url, cb = std::move(actionResult)](HttpResponse& r) {
        if (cb) callBack("Get", url, [&] { cb(r); });
    });
}

void webRequest::DownloadFile(std::string url, std::string path, RequestResult actionResult) {
    HttpRequest req = request("GET", url);
    req.downloadPath = std::move(path);
    send(std::move(req), [this, url, cb = std::move(actionResult)](HttpResponse& r) {
        if (cb) callBack("DownloadFile", url, [&] { cb(r); });
    });
}

void webRequest::GetTexture(std::string url, TextureResult actionResult) {
    if (!actionResult) {
        world().log().error("webRequest.GetTexture " + loggable(url) + ": no callback given, nothing requested");
        return;
    }
    ++waitingTextures_;
    startTask(textureTask(std::move(url), std::move(actionResult)));
}

// Parameters are taken by value because the coroutine frame must own them across the wait;
// references would dangle.
engine::Task webRequest::textureTask(std::string url, TextureResult actionResult) {
    co_await engine::wait(textureDelaySeconds);
    // The count moves from waiting to `requests_` without a suspension in between, so inFlight()
    // stays at 1 for a lone picture.
    --waitingTextures_;
    HttpRequest req = request("GET", url);
    req.maxBodyBytes = maxTextureBytes; // a larger body ends as a network error, never in memory
    send(std::move(req), [this, url, cb = std::move(actionResult)](HttpResponse& r) { textureArrived(url, r, cb); });
}

void webRequest::textureArrived(const std::string& url, HttpResponse& r, const TextureResult& cb) {
    if (!r.success()) {
        world().log().error("webRequest.GetTexture " + loggable(url) + ": " + r.error);
        return;
    }
    // A success status other than 200 ends here silently.
    if (r.status != 200) return;
    engine::image::DecodeLimits limits;
    limits.maxInputBytes = maxTextureBytes;
    limits.drawSide = textureDrawSide;
    // Decoded off the main thread: a picture can take seconds. Helper gone, callback dropped.
    std::weak_ptr<bool> alive = alive_;
    world().service<engine::image::DecodeWorker>().decode(
        std::move(r.body), limits, [this, alive, url, cb](std::optional<engine::image::Texture>& picture, const std::string& error) {
            if (alive.expired()) return;
            if (!picture) {
                world().log().error("webRequest.GetTexture " + loggable(url) + ": not a usable picture: " + error);
                return;
            }
            auto texture = std::make_shared<const engine::image::Texture>(std::move(*picture));
            callBack("GetTexture", url, [&] { cb(texture); });
        });
}

void webRequest::GetAssetBundle(std::string url, BundleResult actionResult) {
    send(request("GET", url), [this, url, cb = std::move(actionResult)](HttpResponse& r) {
        if (!cb) return;
        std::shared_ptr<const AssetBundle> bundle;
        // A successful but empty body still gives a non-null bundle, so null means failure alone.
        if (r.success()) bundle = std::make_shared<const AssetBundle>(AssetBundle{std::move(r.body)});
        callBack("GetAssetBundle", url, [&] { cb(bundle); });
    });
}

void webRequest::GetAudioClip(std::string url, AudioResult actionResult, AudioType audioType) {
    send(request("GET", url), [this, url, audioType, cb = std::move(actionResult)](HttpResponse& r) {
        // A failure calls nothing back and writes nothing: of all the operations only GetTexture
        // logs its own errors.
        if (!r.success() || !cb) return;
        std::string error;
        // Unlike pictures, sound is decoded right here in the completion, on the main thread.
        auto clip = decodeAudio(r.body, audioType, error);
        if (!clip) return;
        auto shared = std::make_shared<const AudioClip>(std::move(*clip));
        callBack("GetAudioClip", url, [&] { cb(shared); });
    });
}

void webRequest::Post(std::string serverURL, engine::net::FormFields fields, RequestResult actionResult) {
    HttpRequest req = request("POST", serverURL);
    req.body = engine::net::formEncode(fields);
    req.contentType = "application/x-www-form-urlencoded";
    req.maxBodyBytes = maxAnswerBytes;
    // `serverURL` can be moved here because request() above took its own copy.
    send(std::move(req), [this, url = std::move(serverURL), cb = std::move(actionResult)](HttpResponse& r) {
        if (cb) callBack("Post", url, [&] { cb(r); });
    });
}

void webRequest::UploadByPut(std::string url, std::string contentBytes, PutResult actionResult) {
    HttpRequest req = request("PUT", url);
    req.body = std::move(contentBytes);
    req.maxBodyBytes = maxAnswerBytes;
    send(std::move(req), [this, url, cb = std::move(actionResult)](HttpResponse& r) {
        if (cb) callBack("UploadByPut", url, [&] { cb(r.success()); });
    });
}

} // namespace web
