#pragma once
// A small network of the test's own: one network namespace per host, joined by a bridge in a
// namespace of its own (the "switch"). A host's link may carry delay and jitter (a VDE hub and
// wirefilter between two taps: this kernel has no netem), random loss and outages (nftables
// rules of the bridge family in the switch, so the hosts' own stacks stay as they are and a
// cut looks to them like a radio that went quiet, not like a refusal). Every namespace, device
// and daemon is removed when the object goes, and namespaces a killed test process left
// behind are removed by the next one.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace netlab {

// Why this machine cannot run the tests (not root, a tool missing, no namespaces), or nothing.
inline std::optional<std::string> unavailable() {
    if (::geteuid() != 0) return "needs root to make network namespaces";
    for (const char* tool : {"ip", "nft", "vde_switch", "wirefilter", "setsid", "node"})
        if (std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0)
            return std::string("needs ") + tool + " (./run setup installs nftables, vde-switch and vde-wirefilter)";
    const std::string probe = "ridenet-probe-" + std::to_string(::getpid());
    const bool made = std::system(("ip netns add " + probe + " >/dev/null 2>&1").c_str()) == 0;
    std::system(("ip netns del " + probe + " >/dev/null 2>&1").c_str());
    if (!made) return "network namespaces are unavailable here (ip netns add failed)";
    return std::nullopt;
}

// How a host's link behaves: one-way delay and its jitter (both directions), loss in percent.
struct Link {
    int delayMs = 0;
    int jitterMs = 0;
    int lossPercent = 0;
};

struct HostSpec {
    std::string name;   // short: it names devices, which hold 15 characters
    Link link;
};

// This thread's network namespace for as long as the object lives: processes this thread forks
// meanwhile start in it, as `ip netns exec` would start them.
class InNamespace {
public:
    explicit InNamespace(const std::string& ns) {
        saved_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        if (saved_ < 0 || fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
            if (fd >= 0) ::close(fd);
            if (saved_ >= 0) ::close(saved_);
            throw std::runtime_error("cannot enter network namespace " + ns);
        }
        ::close(fd);
    }
    InNamespace(const InNamespace&) = delete;
    InNamespace& operator=(const InNamespace&) = delete;
    ~InNamespace() {
        ::setns(saved_, CLONE_NEWNET);
        ::close(saved_);
    }

private:
    int saved_ = -1;
};

class TestNet {
public:
    // Hosts get 10.213.0.1, .2, ... in the order given. The range is private and lives only in
    // these namespaces: nothing outside them can be reached from inside.
    TestNet(const std::string& dir, std::vector<HostSpec> hosts) : dir_(dir), hosts_(std::move(hosts)) {
        static int nets = 0;
        prefix_ = "ridenet-" + std::to_string(::getpid()) + "-" + std::to_string(++nets);
        std::filesystem::create_directories(dir_);
        removeLeftovers();
        try {
            build();
        } catch (...) {
            teardown();
            throw;
        }
    }
    TestNet(const TestNet&) = delete;
    TestNet& operator=(const TestNet&) = delete;
    ~TestNet() { teardown(); }

    std::string ns(const std::string& host) const { return prefix_ + "-" + host; }
    std::string address(const std::string& host) const { return "10.213.0." + std::to_string(index(host) + 1); }

    // The host's link carries nothing either way until heal(): established connections stay
    // open on both ends and retransmit, as over a radio that went quiet.
    void cut(const std::string& host) {
        nft("add table bridge cut_" + host + "\n"
            "add chain bridge cut_" + host + " links { type filter hook forward priority -10; }\n"
            "add rule bridge cut_" + host + " links iifname \"h-" + host + "\" drop\n"
            "add rule bridge cut_" + host + " links oifname \"h-" + host + "\" drop\n");
    }
    void heal(const std::string& host) { nft("delete table bridge cut_" + host + "\n"); }

    // Every TCP connection of the host is reset, both ends, until keepConnections(): a
    // roaming phone or a rebooted router, where the link stays and its connections do not.
    void resetConnections(const std::string& host) {
        nft("add table inet resets\n"
            "add chain inet resets outgoing { type filter hook output priority 0; }\n"
            "add chain inet resets incoming { type filter hook input priority 0; }\n"
            "add rule inet resets outgoing oifname \"eth0\" meta l4proto tcp reject with tcp reset\n"
            "add rule inet resets incoming iifname \"eth0\" meta l4proto tcp reject with tcp reset\n",
            ns(host));
    }
    void keepConnections(const std::string& host) { nft("delete table inet resets\n", ns(host)); }

    // The log of every command and daemon, for a failure message.
    std::string log() const {
        std::ifstream f(dir_ / "net.log");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

private:
    std::string sw() const { return prefix_ + "-sw"; }
    std::size_t index(const std::string& host) const {
        for (std::size_t i = 0; i < hosts_.size(); ++i)
            if (hosts_[i].name == host) return i;
        throw std::invalid_argument("no host " + host);
    }

    void sh(const std::string& cmd) const {
        const std::string logFile = (dir_ / "net.log").string();
        { std::ofstream(logFile, std::ios::app) << "+ " << cmd << "\n"; }
        if (std::system(("(" + cmd + ") >>" + logFile + " 2>&1").c_str()) != 0)
            throw std::runtime_error("network set-up failed: " + cmd + "\n" + log());
    }
    // Rules of the switch unless another namespace is named.
    void nft(const std::string& script, const std::string& where = {}) const {
        static int n = 0;
        const auto file = dir_ / ("rules" + std::to_string(++n) + ".nft");
        std::ofstream(file) << script;
        sh("ip netns exec " + (where.empty() ? sw() : where) + " nft -f " + file.string());
    }

    void build() {
        sh("ip netns add " + sw());
        made_.push_back(sw());
        sh("ip -n " + sw() + " link set lo up && ip -n " + sw() + " link add br0 type bridge && ip -n " + sw() + " link set br0 up");
        for (std::size_t i = 0; i < hosts_.size(); ++i) {
            const std::string& h = hosts_[i].name;
            const std::string n = ns(h), s = "ip -n " + sw() + " ";
            sh("ip netns add " + n);
            made_.push_back(n);
            sh("ip -n " + n + " link set lo up && " + s + "link add h-" + h + " type veth peer name eth0 netns " + n +
               " && ip -n " + n + " addr add " + address(h) + "/24 dev eth0 && ip -n " + n + " link set eth0 up");
            const Link& l = hosts_[i].link;
            if (l.delayMs <= 0 && l.jitterMs <= 0) {
                sh(s + "link set h-" + h + " master br0 up");
            } else {
                // host -- br-h -- tap a (VDE hub) == wirefilter == tap b -- br0
                sh(s + "link add br-" + h + " type bridge && " + s + "link set br-" + h + " up && " + s + "link set h-" + h +
                   " master br-" + h + " up && " + s + "tuntap add dev ta-" + h + " mode tap && " + s + "link set ta-" + h +
                   " master br-" + h + " up && " + s + "tuntap add dev tb-" + h + " mode tap && " + s + "link set tb-" + h +
                   " master br0 up");
                const std::string sock = (dir_ / ("hub-" + h)).string(), logFile = (dir_ / ("daemons-" + h + ".log")).string();
                sh("ip netns exec " + sw() + " vde_switch --daemon --hub --tap ta-" + h + " --sock " + sock + " --pidfile " + sock +
                   ".pid </dev/null >" + logFile + " 2>&1");
                daemonPidFiles_.push_back(sock + ".pid");
                // wirefilter reads commands from standard input and ends at its end: a pipe that
                // never closes keeps it. Never through dpipe, which damages packets.
                std::string filter = "-d " + std::to_string(l.delayMs) + "+" + std::to_string(l.jitterMs);
                sh("ip netns exec " + sw() + " setsid -f sh -c 'echo $$ >" + sock + ".filter; sleep infinity | wirefilter -v " + sock +
                   ":tap://tb-" + h + " " + filter + "' </dev/null >>" + logFile + " 2>&1");
                groupPidFiles_.push_back(sock + ".filter");
            }
            if (l.lossPercent > 0) {
                const std::string t = "loss_" + h, p = std::to_string(l.lossPercent);
                nft("add table bridge " + t + "\nadd chain bridge " + t + " links { type filter hook forward priority 0; }\n"
                    "add rule bridge " + t + " links iifname \"h-" + h + "\" numgen random mod 100 < " + p + " drop\n"
                    "add rule bridge " + t + " links oifname \"h-" + h + "\" numgen random mod 100 < " + p + " drop\n");
            }
        }
        waitForLinks();
    }

    // The hub and the filter come up a moment after their commands return: until every host
    // answers on its link the network is not the one the test asked for.
    void waitForLinks() const {
        const std::string first = hosts_.front().name;
        for (std::size_t i = 1; i < hosts_.size(); ++i) {
            bool up = false;
            const std::string cmd = "ip netns exec " + ns(hosts_[i].name) + " node -e \"const s=require('net').connect(9," +
                                    "'" + address(first) + "');s.on('error',e=>process.exit(e.code==='ECONNREFUSED'?0:1));" +
                                    "s.on('connect',()=>process.exit(0));setTimeout(()=>process.exit(1),3000)\" >/dev/null 2>&1";
            for (int attempt = 0; attempt < 10 && !up; ++attempt) up = std::system(cmd.c_str()) == 0;
            if (!up) throw std::runtime_error("host " + hosts_[i].name + " cannot reach " + first + " on the test network\n" + log());
        }
    }

    static std::optional<pid_t> readPid(const std::filesystem::path& file) {
        std::ifstream f(file);
        long pid = 0;
        if (f >> pid && pid > 1) return pid_t(pid);
        return std::nullopt;
    }

    void teardown() {
        for (auto& f : groupPidFiles_)
            if (auto pid = readPid(f)) ::kill(-*pid, SIGKILL);
        for (auto& f : daemonPidFiles_)
            if (auto pid = readPid(f)) ::kill(*pid, SIGKILL);
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) removeNamespace(*it);
        made_.clear();
    }

    // Kills what still runs in a namespace of ours (a process a failed test left), then deletes
    // it; its devices go with it.
    static void removeNamespace(const std::string& ns) {
        if (FILE* p = ::popen(("ip netns pids " + ns + " 2>/dev/null").c_str(), "r")) {
            long pid;
            while (std::fscanf(p, "%ld", &pid) == 1)
                if (pid > 1) ::kill(pid_t(pid), SIGKILL);
            ::pclose(p);
        }
        std::system(("ip netns del " + ns + " >/dev/null 2>&1").c_str());
    }

    // Namespaces of test processes that are gone (killed before they could clean up).
    static void removeLeftovers() {
        FILE* p = ::popen("ip netns list 2>/dev/null", "r");
        if (!p) return;
        std::vector<std::string> stale;
        char line[256];
        while (std::fgets(line, sizeof line, p)) {
            std::string name(line);
            name = name.substr(0, name.find_first_of(" \n"));
            if (name.rfind("ridenet-", 0) != 0) continue;
            const long owner = std::atol(name.c_str() + 8);
            if (owner > 1 && owner != ::getpid() && ::kill(pid_t(owner), 0) != 0) stale.push_back(name);
        }
        ::pclose(p);
        for (auto& n : stale) removeNamespace(n);
    }

    std::filesystem::path dir_;
    std::vector<HostSpec> hosts_;
    std::string prefix_;
    std::vector<std::string> made_;
    std::vector<std::string> daemonPidFiles_, groupPidFiles_;
};

} // namespace netlab
