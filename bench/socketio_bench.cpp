// Socket.IO client figures against a local Node socket.io 4.8 server:
//  - round-trip time of an echoed event, ours next to Node's socket.io-client doing the same,
//    with the CPU time each client process spends per round trip;
//  - events per second handed to the main thread while the server floods small events.
// The main thread sleeps until the queue has work, as Node's event loop does, i.e. the client's
// own latency without a frame rate on top. For a fair comparison both clients are long-lived
// (one Node process for every round), both are warmed by the same number of trips (Node's
// optimising compiler needs thousands), both run pinned to the same CPUs (the server to
// others), and they take turns in rounds, first one then the other leading, so drift in the
// machine's load falls on both.
#include "engine/core/log.hpp"
#include "engine/core/main_queue.hpp"
#include "engine/net/socketio_client.hpp"

#include "../tests/engine/net/node_peer.hpp"

#include "goal.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;
using engine::net::SocketIoClient;
using nlohmann::json;

constexpr int kRounds = 10;
constexpr int kRoundTrips = 1000;   // a round, per client
constexpr int kWarmUp = 5000;   // trips, per client, before the first round
constexpr int kFloodEvents = 100000;
constexpr const char* kNsp = "/sprite/PKRoom";

// The CPUs the clients share and the CPUs the server gets: on a machine with four or more,
// the first two for the clients and the next two for the server; otherwise everything shares.
struct CpuPlan {
    cpu_set_t clients, server;
    std::string clientList;
    bool pinned = false;
};

CpuPlan planCpus() {
    CpuPlan p;
    CPU_ZERO(&p.clients);
    CPU_ZERO(&p.server);
    cpu_set_t allowed;
    std::vector<std::size_t> cpus;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        for (std::size_t c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
    if (cpus.size() < 4) return p;
    CPU_SET(cpus[0], &p.clients);
    CPU_SET(cpus[1], &p.clients);
    CPU_SET(cpus[2], &p.server);
    CPU_SET(cpus[3], &p.server);
    p.clientList = std::to_string(cpus[0]) + "," + std::to_string(cpus[1]);
    p.pinned = true;
    return p;
}

void pinThisThread(const cpu_set_t& set) { sched_setaffinity(0, sizeof set, &set); }

double processCpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

struct Rig {
    engine::MainQueue queue;
    engine::Log log;
    std::unique_ptr<ride_test::NodePeer> server;
    std::unique_ptr<SocketIoClient> client;

    // The server is started pinned to its CPUs, the client (and the io thread it starts) to the
    // clients' CPUs; threads and children inherit the affinity of the thread that made them.
    explicit Rig(const CpuPlan* plan = nullptr) {
        if (plan && plan->pinned) pinThisThread(plan->server);
        server = std::make_unique<ride_test::NodePeer>("sio_server.js", std::vector<std::string>{"--quiet"});
        if (plan && plan->pinned) pinThisThread(plan->clients);
        client = std::make_unique<SocketIoClient>(queue, log);
        log.addReceiver([](std::string_view text, engine::LogLevel, std::string_view) { std::fprintf(stderr, "log: %.*s\n", int(text.size()), text.data()); });
        bool up = false;
        client->setAddress(url());
        client->connect();
        client->on("connect", [&up](const json&) { up = true; });
        waitUntil([&] { return up; });
    }
    ~Rig() {
        client.reset();
        server.reset();
        cpu_set_t all;
        CPU_ZERO(&all);
        for (std::size_t c = 0; c < CPU_SETSIZE; ++c) CPU_SET(c, &all);
        pinThisThread(all);   // the kernel keeps only the CPUs this process may use
    }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(server->port()) + kNsp; }

    // Runs the queue's jobs until `done`, sleeping while there are none.
    template <class Pred>
    void waitUntil(Pred done) {
        auto deadline = Clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (queue.drain() == 0) queue.waitForJob(std::chrono::milliseconds(50));
            if (Clock::now() > deadline) throw std::runtime_error("socket.io bench: timed out");
        }
    }
};

double percentile(std::vector<double>& v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

// Node's client, started once, pinned like ours; each round is one line to it and one back.
class NodeClient {
public:
    NodeClient(const std::string& url, const CpuPlan& plan) {
        if (plan.pinned) pinThisThread(plan.clients);
        peer_ = std::make_unique<ride_test::NodePeer>("sio_rtt_client.js", std::vector<std::string>{url}, "READY ");
    }
    // The round's samples joined to `samples`; its CPU time returned, in microseconds.
    double round(int trips, std::vector<double>* samples) {
        peer_->send(std::to_string(trips));
        auto line = peer_->readLine(std::chrono::seconds(60));
        if (!line) throw std::runtime_error("socket.io bench: Node's client did not answer a round");
        json n = json::parse(*line);
        if (samples)
            for (auto& v : n.at("samples_us")) samples->push_back(v.get<double>());
        return n.at("cpu_us").get<double>();
    }

private:
    std::unique_ptr<ride_test::NodePeer> peer_;
};

void BM_SocketIoEchoRoundTrip(benchmark::State& state) {
    const CpuPlan plan = planCpus();
    Rig rig(&plan);
    NodeClient nodeClient(rig.url(), plan);
    std::vector<double> ours, node;
    double oursCpu = 0, nodeCpu = 0;
    int echoes = 0;
    rig.client->on("echo", [&echoes](const json&) { ++echoes; });
    json payload = {{"seq", 0}, {"note", "rtt"}};
    // Our round: `trips` echoes, their times joined to `samples` when given; its CPU returned.
    auto oursRound = [&](int trips, std::vector<double>* samples) {
        const double cpu0 = processCpuMicros();
        for (int i = 0; i < trips; ++i) {
            int want = echoes + 1;
            payload["seq"] = i;
            auto t0 = Clock::now();
            rig.client->emit("echo", payload);
            rig.waitUntil([&] { return echoes == want; });
            if (samples) samples->push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        return processCpuMicros() - cpu0;
    };
    for (auto _ : state) {
        oursRound(kWarmUp, nullptr);
        nodeClient.round(kWarmUp, nullptr);
        for (int round = 0; round < kRounds; ++round) {
            if (round % 2 == 0) {
                oursCpu += oursRound(kRoundTrips, &ours);
                nodeCpu += nodeClient.round(kRoundTrips, &node);
            } else {
                nodeCpu += nodeClient.round(kRoundTrips, &node);
                oursCpu += oursRound(kRoundTrips, &ours);
            }
        }
    }
    const double trips = double(ours.size());
    double median = percentile(ours, 0.5), p99 = percentile(ours, 0.99);
    double nodeMedian = percentile(node, 0.5), nodeP99 = percentile(node, 0.99);
    state.counters["ours_median_us"] = median;
    state.counters["ours_p99_us"] = p99;
    state.counters["node_median_us"] = nodeMedian;
    state.counters["node_p99_us"] = nodeP99;
    state.counters["ratio_median"] = median / nodeMedian;
    state.counters["ratio_p99"] = p99 / nodeP99;
    state.counters["ours_cpu_us_per_rt"] = oursCpu / trips;
    state.counters["node_cpu_us_per_rt"] = nodeCpu / double(node.size());
    state.counters["round_trips"] = trips;
    state.counters["pinned"] = plan.pinned ? 1 : 0;
    const double cpuRatio = (oursCpu / trips) / (nodeCpu / double(node.size()));
    bench::goal(state, {{{"socketio_median_against_node", 0.9, ""}, median / nodeMedian},
                        {{"socketio_p99_against_node", 0.9, ""}, p99 / nodeP99},
                        {{"socketio_cpu_per_trip_against_node", 1.0, ""}, cpuRatio}});
}
BENCHMARK(BM_SocketIoEchoRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);
RIDE_BENCH_GOAL(BM_SocketIoEchoRoundTrip);

void BM_SocketIoFloodToMainThread(benchmark::State& state) {
    Rig rig;
    int ticks = 0;
    bool orderOk = true;
    rig.client->on("tick", [&](const json& p) {
        orderOk = orderOk && p.at("i").get<int>() == ticks;
        ++ticks;
    });
    double perSecond = 0;
    for (auto _ : state) {
        ticks = 0;
        auto t0 = Clock::now();
        // Arg 0: the server emits each event through socket.io; arg 1: it writes them pre-encoded,
        // so its own per-emit cost does not cap the figure.
        rig.client->emit(state.range(0) ? "floodRaw" : "flood", {{"count", kFloodEvents}});
        rig.waitUntil([&] { return ticks == kFloodEvents; });
        perSecond = kFloodEvents / std::chrono::duration<double>(Clock::now() - t0).count();
    }
    if (!orderOk) state.SkipWithError("events arrived out of order");
    state.counters["events_per_s"] = perSecond;
    state.counters["events"] = kFloodEvents;
}
BENCHMARK(BM_SocketIoFloodToMainThread)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
