// Socket.IO client figures against a local Node socket.io 4.8 server:
//  - round-trip time of an echoed event, ours next to Node's socket.io-client doing the same;
//  - events per second handed to the main thread while the server floods small events.
// The main thread drains the queue in a tight loop, i.e. the client's own latency without a
// frame rate on top.
#include "engine/core/log.hpp"
#include "engine/core/main_queue.hpp"
#include "engine/net/socketio_client.hpp"

#include "../tests/engine/net/node_peer.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using engine::net::SocketIoClient;
using nlohmann::json;

constexpr int kRoundTrips = 10000;
constexpr int kWarmUp = 500;
constexpr int kFloodEvents = 100000;
constexpr const char* kNsp = "/sprite/PKRoom";

struct Rig {
    engine::MainQueue queue;
    engine::Log log;
    ride_test::NodePeer server{"sio_server.js", {"--quiet"}};
    SocketIoClient client{queue, log};

    Rig() {
        log.addReceiver([](std::string_view text, engine::LogLevel, std::string_view) { std::fprintf(stderr, "log: %.*s\n", int(text.size()), text.data()); });
        bool up = false;
        client.setAddress(url());
        client.connect();
        client.on("connect", [&up](const json&) { up = true; });
        spinUntil([&] { return up; });
    }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(server.port()) + kNsp; }

    template <class Pred>
    void spinUntil(Pred done) {
        auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!done()) {
            // Yield when idle so the spinning drain does not sit on the queue's lock.
            if (queue.drain() == 0) std::this_thread::yield();
            if (Clock::now() > deadline) throw std::runtime_error("socket.io bench: timed out");
        }
    }
};

double percentile(std::vector<double>& v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

json runNodeClient(const std::string& url) {
    std::string cmd = "node " + std::string(RIDE_SOURCE_DIR) + "/tests/peers/sio_rtt_client.js " + url + " " +
                      std::to_string(kRoundTrips) + " " + std::to_string(kWarmUp);
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    if (!pipe) throw std::runtime_error("cannot run " + cmd);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe.get())) out += buf;
    return json::parse(out);
}

void BM_SocketIoEchoRoundTrip(benchmark::State& state) {
    Rig rig;
    std::vector<double> samples;
    samples.reserve(kRoundTrips);
    int echoes = 0;
    rig.client.on("echo", [&echoes](const json&) { ++echoes; });
    json payload = {{"seq", 0}, {"note", "rtt"}};
    for (auto _ : state) {
        for (int i = 0; i < kWarmUp + kRoundTrips; ++i) {
            int want = echoes + 1;
            payload["seq"] = i;
            auto t0 = Clock::now();
            rig.client.emit("echo", payload);
            rig.spinUntil([&] { return echoes == want; });
            auto us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
            if (i >= kWarmUp) samples.push_back(us);
        }
    }
    double median = percentile(samples, 0.5), p99 = percentile(samples, 0.99);
    json node = runNodeClient(rig.url());
    double nodeMedian = node.at("median_us").get<double>(), nodeP99 = node.at("p99_us").get<double>();
    state.counters["ours_median_us"] = median;
    state.counters["ours_p99_us"] = p99;
    state.counters["node_median_us"] = nodeMedian;
    state.counters["node_p99_us"] = nodeP99;
    state.counters["ratio_median"] = median / nodeMedian;
    state.counters["ratio_p99"] = p99 / nodeP99;
    state.counters["round_trips"] = static_cast<double>(samples.size());
}
BENCHMARK(BM_SocketIoEchoRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SocketIoFloodToMainThread(benchmark::State& state) {
    Rig rig;
    int ticks = 0;
    bool orderOk = true;
    rig.client.on("tick", [&](const json& p) {
        orderOk = orderOk && p.at("i").get<int>() == ticks;
        ++ticks;
    });
    double perSecond = 0;
    for (auto _ : state) {
        ticks = 0;
        auto t0 = Clock::now();
        // Arg 0: the server emits each event through socket.io; arg 1: it writes them pre-encoded,
        // so its own per-emit cost does not cap the figure.
        rig.client.emit(state.range(0) ? "floodRaw" : "flood", {{"count", kFloodEvents}});
        rig.spinUntil([&] { return ticks == kFloodEvents; });
        perSecond = kFloodEvents / std::chrono::duration<double>(Clock::now() - t0).count();
    }
    if (!orderOk) state.SkipWithError("events arrived out of order");
    state.counters["events_per_s"] = perSecond;
    state.counters["events"] = kFloodEvents;
}
BENCHMARK(BM_SocketIoFloodToMainThread)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
