#pragma once
// Real `ride` processes and the real backend on hosts of a test network, on the wall clock:
// the test feeds each module its machine's readings and reads what its screen shows, as
// often as a frame or two allows, and keeps a timeline of both for the checks.
#include "engine/net/node_peer.hpp"
#include "network/test_net.hpp"
#include "support/ride_process.hpp"
#include "support/ride_session.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace netride {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline double since(Clock::time_point zero) { return std::chrono::duration<double>(Clock::now() - zero).count(); }

// The reference backend on the host `host` of the network, listening on that host's address.
struct Backend {
    const netlab::TestNet& net;
    std::string host, address;
    std::unique_ptr<ride_test::NodePeer> node;
    Backend(const netlab::TestNet& n, const std::string& h, const std::string& name) : net(n), host(h), address(n.address(h)) {
        netlab::InNamespace in(net.ns(host));
        node = std::make_unique<ride_test::NodePeer>(
            std::string(RIDE_SOURCE_DIR) + "/services/bin/server.js",
            std::vector<std::string>{"--port", "0", "--host", address, "--data", test::scratchDir(name).string()},
            "listening http://" + address + ":", 20s);
    }
    std::string base() const { return "http://" + address + ":" + std::to_string(node->port()); }
    std::string flags() const {
        return " --web-base-url " + base() + "/velto/api --room-server-url ws://" + address + ":" + std::to_string(node->port()) +
               " --default-avatar " + base() + "/avatars/0.jpg";
    }
    // The records the backend keeps for an account, asked from the backend's own host.
    std::vector<nlohmann::json> records(const std::string& account) const {
        std::string out;
        {
            netlab::InNamespace in(net.ns(host));
            if (FILE* p = ::popen(("curl -fsS --max-time 5 '" + base() + "/velto/api/records?accountId=" + account + "' 2>/dev/null").c_str(), "r")) {
                char buf[4096];
                for (std::size_t k; (k = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, k);
                ::pclose(p);
            }
        }
        auto body = nlohmann::json::parse(out, nullptr, false);
        std::vector<nlohmann::json> list;
        if (body.is_object() && body["records"].is_array())
            for (auto& r : body["records"]) list.push_back(r);
        return list;
    }
};

// A rider's machine reading at one moment, as fed.
struct Feed {
    double t;
    int speed;   // km/h
};
// The distance a reading carried, as sent (km, hundredths).
struct Mileage {
    double t;
    double km;
};

// What one module's screen showed at one moment.
struct Look {
    double t;
    std::map<std::string, std::string> remote;   // remote rider id -> path speed shown
    std::vector<std::string> chat;               // barrage items on screen
    std::string leader;                          // the ranking's first entry, when read
    double leaderKm = -1;                        // and the distance it shows
};

// One module on a host of the network.
struct Rider {
    std::string account, nick;
    std::unique_ptr<test::RideSession> ride;
    std::vector<Feed> feeds;
    std::vector<Mileage> mileage;
    std::vector<Look> looks;
    std::vector<std::string> ids;   // its own connection ids as it named them, in order
    double distanceKm = 1.0;        // a ride already under way: its exit is kept
    double lastFeed = -1;
    double left = -1;               // when it left the room

    Rider(const netlab::TestNet& net, const std::string& host, const std::string& acc, const std::string& name,
          const std::string& flags)
        : account(acc), nick(name) {
        netlab::InNamespace in(net.ns(host));
        // A data folder of its own: an outbox another run left would be uploaded with this ride.
        const auto data = test::scratchDir("net-rider-" + acc + "-" + name);
        ride = std::make_unique<test::RideSession>("--headless --print-log --data-dir " + data.string() + " " + flags);
    }

    std::string get(const std::string& what) { return ride->get(what, 20s); }

    // The id the module holds before the room names one (a fixed default), read at the start.
    std::string placeholder;
    void notePlaceholder() { placeholder = get("RaceConfig socketId"); }
    void noteId(const std::string& id) {
        if (!id.empty() && id != placeholder && id.front() != '<' && (ids.empty() || ids.back() != id)) ids.push_back(id);
    }
    // Waits (bounded) until the room named this module's connection.
    bool waitForId(double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            noteId(get("RaceConfig socketId"));
            if (!ids.empty()) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    bool isId(const std::string& id) const { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

    // One reading of the machine: speed and the distance it has added up.
    void feed(double t, int speed) {
        if (lastFeed >= 0) distanceKm += speed * (t - lastFeed) / 3600.0;
        lastFeed = t;
        char line[128];
        char km[32];
        std::snprintf(km, sizeof km, "%.2f", distanceKm);
        std::snprintf(line, sizeof line, "call AppToOrvo obtainBleData %d,5,%s,60,0,0,0,0,0,0", speed, km);
        ride->send(line);
        if (mileage.empty() || mileage.back().km != std::atof(km)) mileage.push_back({t, std::atof(km)});
        if (feeds.empty() || feeds.back().speed != speed) feeds.push_back({t, speed});
    }

    void look(double t, const std::string& speedsField, const std::string& chatField) {
        Look l{t, {}, {}, {}, -1};
        const std::string speeds = get(speedsField);
        if (speeds.starts_with("<")) return;   // no answer: a look that saw nothing, not an empty screen
        for (std::size_t from = 0; from < speeds.size();) {
            std::size_t to = speeds.find(',', from);
            if (to == std::string::npos) to = speeds.size();
            const std::string item = speeds.substr(from, to - from);
            if (const auto eq = item.rfind('='); eq != std::string::npos) l.remote[item.substr(0, eq)] = item.substr(eq + 1);
            from = to + 1;
        }
        if (!chatField.empty()) {
            const std::string shown = get(chatField);
            if (shown.starts_with("<")) return;
            for (std::size_t from = 0; !shown.empty() && from <= shown.size();) {
                std::size_t to = shown.find(" | ", from);
                if (to == std::string::npos) to = shown.size();
                l.chat.push_back(shown.substr(from, to - from));
                from = to + 3;
            }
        }
        looks.push_back(std::move(l));
    }

    // Adds the ranking's first entry to the last look: its id and distance, read between two
    // reads of its id so that a ranking step in between cannot pair one rider's id with
    // another's distance.
    void lookAtLeader() {
        if (looks.empty()) return;
        const std::string id = get("RankItem(Clone) socketId"), km = get("RankItem(Clone) distance");
        if (id.starts_with("<") || get("RankItem(Clone) socketId") != id) return;
        char* end = nullptr;
        const double v = std::strtod(km.c_str(), &end);
        if (end == km.c_str()) return;
        looks.back().leader = id;
        looks.back().leaderKm = v;
    }

    void say(const std::string& line) {
        ride->send("type ChatInput " + line);
        ride->send("call BarrageInputCtrl OnSumbit");
    }

    // Waits (bounded) until the outbox holds nothing unsent.
    bool uploaded(double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            if (get("Outbox pending") == "0") return true;
            std::this_thread::sleep_for(200ms);
        }
        return false;
    }

    // What the module printed but the answers to the test's questions, from the start.
    std::string dump(std::size_t maxLines = 300) {
        ride->get("ConfigP socketId", 2s);   // reads what it printed meanwhile
        std::string s = "--- " + nick + " (ids";
        for (auto& id : ids) s += " " + id;
        s += ")\n";
        std::size_t n = 0;
        for (const std::string& l : ride->lines())
            if (l.find(" get ") == std::string::npos && l.find("GetTexture") == std::string::npos && ++n <= maxLines) s += l + "\n";
        return s;
    }
};

// A rider's speed as a remote screen shows it: the path speed of the reading (km/h x 0.45).
inline bool showsSpeed(const std::string& shown, int speed) {
    char* end = nullptr;
    const double v = std::strtod(shown.c_str(), &end);
    return end != shown.c_str() && std::fabs(v - speed * 0.45) < 0.01;
}

// How far behind `viewer` showed `rider` at each look, in seconds: 0 while it showed the
// reading fed last; otherwise the time since the reading after the shown one was fed (the
// shown state has been out of date that long). Looks that show no reading of the rider yet,
// or none at all, give nothing.
struct Behind {
    double t;
    double seconds;
};
inline std::vector<Behind> behind(const Rider& rider, const Rider& viewer) {
    std::vector<Behind> out;
    for (const Look& l : viewer.looks) {
        std::optional<std::size_t> shown;
        for (auto& [id, speed] : l.remote) {
            if (!rider.isId(id)) continue;
            for (std::size_t k = 0; k < rider.feeds.size(); ++k)
                if (rider.feeds[k].t <= l.t && showsSpeed(speed, rider.feeds[k].speed)) shown = k;
        }
        if (!shown) continue;
        std::size_t latest = 0;
        while (latest + 1 < rider.feeds.size() && rider.feeds[latest + 1].t <= l.t) ++latest;
        out.push_back({l.t, *shown >= latest ? 0.0 : l.t - rider.feeds[*shown + 1].t});
    }
    return out;
}

// The same for the distance `viewer`'s ranking showed for `rider` while it led: behind by the
// time since the rider's machine first reported more than the distance shown.
inline std::vector<Behind> distanceBehind(const Rider& rider, const Rider& viewer) {
    std::vector<Behind> out;
    for (const Look& l : viewer.looks) {
        if (l.leaderKm < 0 || !rider.isId(l.leader)) continue;
        double since = -1;
        for (const Mileage& m : rider.mileage)
            if (m.t <= l.t && m.km > l.leaderKm + 0.0005) {
                since = m.t;
                break;
            }
        out.push_back({l.t, since < 0 ? 0.0 : l.t - since});
    }
    return out;
}

// Looks at which `viewer`'s ranking showed `rider` further than its machine had reported by
// then (a hundredth of slack for the rounding), as "<time>: <shown> of <reported> km".
inline std::vector<std::string> distanceBeyond(const Rider& rider, const Rider& viewer) {
    std::vector<std::string> out;
    for (const Look& l : viewer.looks) {
        if (l.leaderKm < 0 || !rider.isId(l.leader)) continue;
        double reported = -1;
        for (const Mileage& m : rider.mileage)
            if (m.t <= l.t) reported = m.km;
        if (l.leaderKm > reported + 0.01)
            out.push_back(std::to_string(l.t) + ": " + std::to_string(l.leaderKm) + " of " + std::to_string(reported) + " km");
    }
    return out;
}

// The first look at which `viewer` listed `rider`, or -1.
inline double firstSeen(const Rider& rider, const Rider& viewer) {
    for (const Look& l : viewer.looks)
        for (auto& [id, speed] : l.remote)
            if (rider.isId(id)) return l.t;
    return -1;
}

// Looks between `from` and `to` at which `viewer` did not list `rider` once (under any of its
// ids): missing (0 copies) or doubled (2 or more).
struct NotOnce {
    double t;
    int copies;
    std::string listed;   // what the look listed, "<id>=<speed>" each
};
inline std::vector<NotOnce> notOnce(const Rider& rider, const Rider& viewer, double from, double to) {
    std::vector<NotOnce> out;
    for (const Look& l : viewer.looks) {
        if (l.t < from || l.t > to) continue;
        NotOnce n{l.t, 0, {}};
        for (auto& [id, speed] : l.remote) {
            n.copies += rider.isId(id);
            n.listed += " " + id + "=" + speed;
        }
        if (n.copies != 1) out.push_back(n);
    }
    return out;
}
inline std::string listing(const std::vector<NotOnce>& v) {
    std::string s;
    for (std::size_t i = 0; i < v.size() && i < 12; ++i)
        s += "  " + std::to_string(v[i].t) + ":" + (v[i].listed.empty() ? " nobody" : v[i].listed) + "\n";
    return s + (v.size() > 12 ? "  ... " + std::to_string(v.size()) + " in all\n" : "");
}

// Looks at which `viewer` listed one of its own ids among the remote riders.
inline std::vector<std::string> ownAmongRemote(const Rider& viewer) {
    std::vector<std::string> out;
    for (const Look& l : viewer.looks)
        for (auto& [id, speed] : l.remote)
            if (viewer.isId(id)) out.push_back(std::to_string(l.t) + ": " + id);
    return out;
}

// The chat lines of `sender` as `viewer`'s screen showed them: for each line, when it first
// showed, and how many times it came (a line shown at one look as two items, or shown again
// after it had gone, came twice).
struct Arrival {
    std::string line;
    double first = -1;
    std::size_t place = 0;   // its place among the items of that look: lines that came together
    int times = 0;
};
inline std::vector<Arrival> arrivals(const std::vector<std::string>& lines, const std::string& senderName, const Rider& viewer) {
    std::vector<Arrival> out;
    for (const std::string& line : lines) {
        Arrival a{line};
        const std::string item = senderName + " : " + line;
        int before = 0;
        for (const Look& l : viewer.looks) {
            const int now = int(std::count(l.chat.begin(), l.chat.end(), item));
            if (now > before) {
                if (a.first < 0) {
                    a.first = l.t;
                    a.place = std::size_t(std::find(l.chat.begin(), l.chat.end(), item) - l.chat.begin());
                }
                a.times += now - before;
            }
            before = now;
        }
        out.push_back(a);
    }
    return out;
}

} // namespace netride
