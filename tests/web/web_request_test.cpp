#include "web/web_request.hpp"

#include "engine/net/http_client.hpp"
#include "session/process_records.hpp"
#include "web/test_pictures.hpp"
#include "web/web_fixture.hpp"

#include <filesystem>
#include <fstream>
#include <stdexcept>

using test_support::Reply;
using web::webRequest;
using web_test::WebTest;

namespace {

using Texture = std::shared_ptr<const engine::image::Texture>;

class WebRequestTest : public WebTest {
protected:
    webRequest& helper() { return webRequest::Instance(world()); }
    engine::net::HttpClient& client() { return world().service<engine::net::HttpClient>(); }

    // Asks for a picture and keeps every texture that arrives.
    void getTexture(const std::string& url) {
        helper().GetTexture(url, [this](Texture t) { textures.push_back(std::move(t)); });
    }
    std::vector<Texture> textures;
};

// ------------------------------------------------------------------ the helper itself

TEST_F(WebRequestTest, InstanceIsOneHelperOnASceneObjectThatDoesNotSurviveSceneChanges) {
    webRequest& a = helper();
    EXPECT_EQ(&a, &helper());
    EXPECT_EQ(a.object().name, "webRequest");
    EXPECT_FALSE(a.object().surviveSceneChange);
    EXPECT_EQ(run->get("webRequest", "inFlight"), "0");
}

TEST_F(WebRequestTest, SceneChangeWithARequestInFlightNeverCallsBackAndTheNextInstanceIsNew) {
    server.hold("/slow");
    server.route("/slow", 200, "late");
    const engine::ObjectId before = helper().object().id();
    int calls = 0;
    helper().Post(server.url("/slow"), {{"a", "1"}}, [&](const engine::net::HttpResponse&) { ++calls; });
    ASSERT_TRUE(server.waitForRequests(1, web_test::kHungAfter));
    EXPECT_EQ(run->get("webRequest", "inFlight"), "1");

    world().loadScene("bike1");
    run->frames(1);
    EXPECT_EQ(client().pending(), 0u); // cancelled with its scene, not merely ignored later
    server.release("/slow");
    ASSERT_TRUE(settle());
    run->frames(5);

    EXPECT_EQ(calls, 0);
    EXPECT_EQ(client().pending(), 0u);
    EXPECT_NE(helper().object().id(), before);
}

TEST_F(WebRequestTest, SceneChangeDuringThePictureWaitSendsNothing) {
    server.route("/a.jpg", Reply{200, web_test::jpegPicture(8, 8), "image/jpeg"});
    getTexture(server.url("/a.jpg"));
    run->seconds(0.5);
    world().loadScene("bike1");
    run->seconds(1);
    EXPECT_EQ(client().pending(), 0u);
    EXPECT_TRUE(textures.empty());
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(WebRequestTest, CallbackThatThrowsIsLoggedOnceAndTheNextRequestStillWorks) {
    server.route("/x", 200, "x");
    int second = 0;
    helper().Get(server.url("/x"), [](const engine::net::HttpResponse&) { throw std::runtime_error("boom in callback"); });
    helper().Get(server.url("/x"), [&](const engine::net::HttpResponse&) { ++second; });
    ASSERT_TRUE(stepUntil([&] { return second == 1; }));
    auto lines = linesContaining("boom in callback");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("webRequest.Get"), std::string::npos) << lines[0];
}

// ------------------------------------------------------------------ Get and its credential

TEST_F(WebRequestTest, GetSendsTheCredentialHeaderAndNoLogLineEverHoldsIt) {
    server.route("/who", 200, "me");
    server.route("/moved", Reply{302, "", "text/plain", {{"Location", server.url("/who")}}});
    int calls = 0;
    auto failing = [&](const engine::net::HttpResponse&) {
        ++calls;
        throw std::runtime_error("handler gave up");
    };
    helper().Get(server.url("/who"), failing);
    helper().Get(server.url("/moved"), failing);
    helper().Get(server.url("/missing"), failing);
    helper().Get("http://127.0.0.1:" + std::to_string(web_test::closedPort()) + "/x", failing);
    ASSERT_TRUE(stepUntil([&] { return calls == 4; }));

    auto who = server.requests("/who");
    ASSERT_EQ(who.size(), 1u); // the redirect is not followed with a credential on board
    EXPECT_EQ(who[0].header("Basic"), std::string(credential));
    EXPECT_EQ(linesContaining("handler gave up").size(), 4u);
    EXPECT_TRUE(linesContaining(credential).empty());
}

TEST_F(WebRequestTest, GetWithoutACredentialSendsNoBasicHeader) {
    session::Config::webCredential.clear();
    server.route("/who", 200, "me");
    std::optional<engine::net::HttpResponse> got;
    helper().Get(server.url("/who"), [&](const engine::net::HttpResponse& r) { got = r; });
    ASSERT_TRUE(stepUntil([&] { return got.has_value(); }));
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, "me");
    EXPECT_FALSE(server.requests()[0].header("Basic"));
}

struct Outcome {
    friend void PrintTo(const Outcome& o, std::ostream* os) { *os << o.name; }
    std::string name;
    Reply reply;
    bool networkError;
    long status;
};

class GetOutcome : public WebRequestTest, public testing::WithParamInterface<Outcome> {};

TEST_P(GetOutcome, AlwaysCallsBackOnceWithTheFinishedRequest) {
    server.route("/r", GetParam().reply);
    std::vector<engine::net::HttpResponse> got;
    helper().Get(server.url("/r"), [&](const engine::net::HttpResponse& r) { got.push_back(r); });
    ASSERT_TRUE(stepUntil([&] { return !got.empty(); }));
    ASSERT_TRUE(settle());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].networkError, GetParam().networkError);
    EXPECT_EQ(got[0].status, GetParam().status);
    EXPECT_TRUE(logged.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, GetOutcome, testing::Values(
    Outcome{"ok", Reply{200, "fine"}, false, 200},
    Outcome{"notFound", Reply{404, "no"}, false, 404},
    Outcome{"serverError", Reply{500, "down"}, false, 500},
    Outcome{"brokenTransfer", Reply{200, "0123456789", "text/plain", {}, false, true}, true, 200}),
    [](const auto& test) { return test.param.name; });

// ------------------------------------------------------------------ pictures

struct Picture {
    friend void PrintTo(const Picture& p, std::ostream* os) { *os << p.name; }
    std::string name;
    std::string bytes;
    std::string contentType;
};

class PictureArrives : public WebRequestTest, public testing::WithParamInterface<Picture> {};

TEST_P(PictureArrives, NoRequestBeforeTheWaitOneAtItAndExactlyOneTexture) {
    server.route("/avatar", Reply{200, GetParam().bytes, GetParam().contentType});
    const double start = world().time();
    getTexture(server.url("/avatar") + "?imageMogr2/format/jpg/quality/40");

    run->frames(47); // the module runs 60 frames a second: 0.8 s is frame 48
    EXPECT_LT(world().time() - start, webRequest::textureDelaySeconds);
    EXPECT_EQ(client().pending(), 0u);
    EXPECT_EQ(run->get("webRequest", "inFlight"), "1");
    run->frames(1);
    EXPECT_DOUBLE_EQ(world().time() - start, webRequest::textureDelaySeconds);
    EXPECT_EQ(client().pending(), 1u);

    ASSERT_TRUE(stepUntil([&] { return !textures.empty(); }));
    ASSERT_TRUE(settle());
    ASSERT_EQ(textures.size(), 1u);
    ASSERT_TRUE(textures[0]);
    EXPECT_EQ(textures[0]->width, 10);
    EXPECT_EQ(textures[0]->height, 6);
    EXPECT_GT(textures[0]->rgba[0], 200);                                // left: red
    EXPECT_GT(textures[0]->rgba[std::size_t(9 * 4 + 2)], 200);           // right: blue
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/avatar?imageMogr2/format/jpg/quality/40");
    EXPECT_TRUE(logged.empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureArrives, testing::Values(
    Picture{"jpeg", web_test::jpegPicture(10, 6), "image/jpeg"},
    Picture{"png", web_test::pngPicture(10, 6), "image/png"}),
    [](const auto& test) { return test.param.name; });

TEST_F(WebRequestTest, ALargePictureReachesTheMainThreadDecodedAndScaledToTheSideItIsDrawnAt) {
    auto big = test::encodeJpeg({.width = 4096, .height = 4096, .progressive = true});
    server.route("/avatar", Reply{200, std::string(big.begin(), big.end()), "image/jpeg"});
    getTexture(server.url("/avatar"));
    ASSERT_TRUE(stepUntil([&] { return !textures.empty(); }));
    ASSERT_TRUE(textures[0]);
    EXPECT_EQ(textures[0]->width, 256);    // the drawn side
    EXPECT_EQ(textures[0]->height, 256);
    EXPECT_TRUE(logged.empty());
}

struct Refused {
    friend void PrintTo(const Refused& r, std::ostream* os) { *os << r.name; }
    std::string name;
    Reply reply;
    std::string logPart; // empty: nothing at all is logged
};

class PictureRefused : public WebRequestTest, public testing::WithParamInterface<Refused> {};

TEST_P(PictureRefused, OneLogLineAndNoCallback) {
    server.route("/avatar", GetParam().reply);
    getTexture(server.url("/avatar"));
    run->seconds(webRequest::textureDelaySeconds);
    ASSERT_TRUE(server.waitForRequests(1, web_test::kHungAfter));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(textures.empty());
    if (GetParam().logPart.empty()) {
        EXPECT_TRUE(logged.empty());
        return;
    }
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].level, engine::LogLevel::Error);
    EXPECT_NE(logged[0].text.find("webRequest.GetTexture " + server.url("/avatar")), std::string::npos) << logged[0].text;
    EXPECT_NE(logged[0].text.find(GetParam().logPart), std::string::npos) << logged[0].text;
}

Reply oversized(bool chunked) {
    std::string body = web_test::jpegPicture(8, 8);
    body.resize(webRequest::maxTextureBytes + 1, '\0');
    Reply r{200, std::move(body), "image/jpeg"};
    r.chunked = chunked;
    return r;
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureRefused, testing::Values(
    Refused{"notFound", Reply{404, "no such avatar"}, "HTTP 404"},
    Refused{"serverError", Reply{500, "down"}, "HTTP 500"},
    Refused{"oversized", oversized(false), "response over 5242880 bytes"},
    Refused{"oversizedChunked", oversized(true), "response over 5242880 bytes"},
    Refused{"notAPicture", Reply{200, "<html>hello</html>", "image/jpeg"}, "not a usable picture"},
    Refused{"truncatedJpeg", Reply{200, web_test::jpegPicture(16, 16).substr(0, 200), "image/jpeg"}, "not a usable picture"},
    Refused{"brokenTransfer", Reply{200, web_test::pngPicture(16, 16), "image/png", {}, false, true}, "webRequest.GetTexture"},
    Refused{"noContent", Reply{204, ""}, ""}),
    [](const auto& test) { return test.param.name; });

TEST_F(WebRequestTest, PictureFromAnUnreachableHostIsOneLogLine) {
    getTexture("http://127.0.0.1:" + std::to_string(web_test::closedPort()) + "/a.jpg");
    run->seconds(webRequest::textureDelaySeconds);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(textures.empty());
    EXPECT_EQ(linesContaining("webRequest.GetTexture").size(), 1u);
    EXPECT_EQ(logged.size(), 1u);
}

TEST_F(WebRequestTest, OnlyHttpAndHttpsAddressesAreRequested) {
    getTexture("file:///etc/passwd");
    int calls = 0;
    helper().Get("ftp://127.0.0.1/x", [&](const engine::net::HttpResponse& r) {
        ++calls;
        EXPECT_TRUE(r.networkError);
    });
    run->seconds(webRequest::textureDelaySeconds);
    ASSERT_TRUE(settle());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(textures.empty());
    EXPECT_EQ(linesContaining("request refused").size(), 1u);
}

TEST_F(WebRequestTest, PictureWithoutACallbackIsNotRequestedAndSaysSo) {
    helper().GetTexture(server.url("/a.jpg"), {});
    run->seconds(1);
    EXPECT_EQ(client().pending(), 0u);
    EXPECT_EQ(run->get("webRequest", "inFlight"), "0");
    EXPECT_EQ(linesContaining("no callback given").size(), 1u);
}

TEST_F(WebRequestTest, PicturesRequestedTogetherGoOutTogetherAfterTheWait) {
    server.route("/a", Reply{200, web_test::jpegPicture(10, 6), "image/jpeg"});
    for (int i = 0; i < 3; ++i) getTexture(server.url("/a"));
    run->seconds(webRequest::textureDelaySeconds);
    EXPECT_EQ(client().pending(), 3u);
    ASSERT_TRUE(stepUntil([&] { return textures.size() == 3; }));
}

TEST_F(WebRequestTest, LogAddressesHideAUserAndPassword) {
    getTexture("http://bob:hunter2@127.0.0.1:" + std::to_string(web_test::closedPort()) + "/a.jpg");
    run->seconds(webRequest::textureDelaySeconds);
    ASSERT_TRUE(settle());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].text.find("hunter2"), std::string::npos) << logged[0].text;
}

// ------------------------------------------------------------------ the other operations

TEST_F(WebRequestTest, PostSendsTheFieldsUrlEncodedInTheirOrder) {
    server.route("/form", 200, "saved");
    std::optional<engine::net::HttpResponse> got;
    helper().Post(server.url("/form"), {{"z", "1"}, {"名", "a b&c"}, {"a", ""}},
                  [&](const engine::net::HttpResponse& r) { got = r; });
    ASSERT_TRUE(stepUntil([&] { return got.has_value(); }));
    auto req = server.requests()[0];
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.body, "z=1&%E5%90%8D=a+b%26c&a=");
    EXPECT_EQ(req.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_FALSE(req.header("Basic"));
    EXPECT_EQ(got->body, "saved");
}

TEST_F(WebRequestTest, PostToAnUnreachableHostStillCallsBackWithTheNetworkError) {
    std::optional<engine::net::HttpResponse> got;
    helper().Post("http://127.0.0.1:" + std::to_string(web_test::closedPort()) + "/form", {{"a", "1"}},
                  [&](const engine::net::HttpResponse& r) { got = r; });
    ASSERT_TRUE(stepUntil([&] { return got.has_value(); }));
    EXPECT_TRUE(got->networkError);
    EXPECT_FALSE(got->error.empty());
    EXPECT_TRUE(got->body.empty());
}

TEST_F(WebRequestTest, UploadByPutSendsTheRawBytesWithoutAContentType) {
    server.route("/up", 200, "");
    server.route("/down", 503, "");
    std::vector<std::pair<std::string, bool>> results;
    const std::string bytes("\x00\x01\xffraw", 6);
    helper().UploadByPut(server.url("/up"), bytes, [&](bool ok) { results.emplace_back("up", ok); });
    ASSERT_TRUE(stepUntil([&] { return results.size() == 1; }));
    helper().UploadByPut(server.url("/down"), "x", [&](bool ok) { results.emplace_back("down", ok); });
    helper().UploadByPut("http://127.0.0.1:" + std::to_string(web_test::closedPort()) + "/x", "x",
                         [&](bool ok) { results.emplace_back("unreachable", ok); });
    ASSERT_TRUE(stepUntil([&] { return results.size() == 3; }));
    auto up = server.requests("/up");
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].method, "PUT");
    EXPECT_EQ(up[0].body, bytes);
    EXPECT_FALSE(up[0].header("Content-Type"));
    for (auto& [what, ok] : results) EXPECT_EQ(ok, what == "up") << what;
}

TEST_F(WebRequestTest, DownloadFileWritesTheBodyAndAlwaysCallsBack) {
    const auto dir = std::filesystem::path(world().dataDir) / "downloads";
    std::filesystem::create_directories(dir);
    const auto file = dir / "track.bin";
    std::filesystem::remove(file);
    server.route("/file", 200, "file body");
    std::vector<long> statuses;
    helper().DownloadFile(server.url("/file"), file.string(), [&](const engine::net::HttpResponse& r) { statuses.push_back(r.status); });
    helper().DownloadFile(server.url("/missing"), (dir / "other.bin").string(),
                          [&](const engine::net::HttpResponse& r) { statuses.push_back(r.status); });
    ASSERT_TRUE(stepUntil([&] { return statuses.size() == 2; }));
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "file body");
    EXPECT_EQ(statuses.size(), 2u);
}

TEST_F(WebRequestTest, AssetBundleIsTheBodyOnSuccessAndNullOnError) {
    server.route("/bundle", 200, "bundle bytes");
    std::vector<std::shared_ptr<const web::AssetBundle>> got;
    helper().GetAssetBundle(server.url("/bundle"), [&](auto b) { got.push_back(std::move(b)); });
    ASSERT_TRUE(stepUntil([&] { return got.size() == 1; }));
    helper().GetAssetBundle(server.url("/missing"), [&](auto b) { got.push_back(std::move(b)); });
    ASSERT_TRUE(stepUntil([&] { return got.size() == 2; }));
    ASSERT_TRUE(got[0]);
    EXPECT_EQ(got[0]->bytes, "bundle bytes");
    EXPECT_FALSE(got[1]);
}

std::string wav16(int channels, int rate, const std::vector<std::int16_t>& samples);

TEST_F(WebRequestTest, AudioClipArrivesDecodedOrIsLoggedOnceWithoutACallback) {
    server.route("/ok.wav", Reply{200, wav16(1, 8000, {1, -2, 300}), "audio/wav"});
    server.route("/bad.wav", Reply{200, "RIFFnonsense", "audio/wav"});
    std::vector<std::shared_ptr<const web::AudioClip>> got;
    auto keep = [&](auto c) { got.push_back(std::move(c)); };
    helper().GetAudioClip(server.url("/ok.wav"), keep);
    helper().GetAudioClip(server.url("/bad.wav"), keep);
    helper().GetAudioClip(server.url("/missing.wav"), keep);
    ASSERT_TRUE(server.waitForRequests(3, web_test::kHungAfter));
    ASSERT_TRUE(settle());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->sampleRate, 8000);
    EXPECT_EQ(got[0]->samples, (std::vector<std::int16_t>{1, -2, 300}));
    EXPECT_EQ(linesContaining("webRequest.GetAudioClip").size(), 2u);
    EXPECT_EQ(linesContaining("not a usable clip").size(), 1u);
}

std::string wav16(int channels, int rate, const std::vector<std::int16_t>& samples) {
    auto u32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string data;
    for (auto s : samples) data += u16(std::uint16_t(s));
    std::string fmt = u16(1) + u16(std::uint32_t(channels)) + u32(std::uint32_t(rate)) +
                      u32(std::uint32_t(rate * channels * 2)) + u16(std::uint32_t(channels * 2)) + u16(16);
    std::string body = "WAVE" + std::string("fmt ") + u32(16) + fmt + "data" + u32(std::uint32_t(data.size())) + data;
    return "RIFF" + u32(std::uint32_t(body.size())) + body;
}

} // namespace
