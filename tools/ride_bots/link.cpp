#include "link.hpp"

#include "engine/net/socketio_packet.hpp"

#include <chrono>

namespace bots {

using nlohmann::json;
using engine::net::SocketIoConnection;

namespace {

// The module's own client settings: the same open bound, payload cap and unsent bound.
constexpr std::chrono::milliseconds kOpenTimeout{20000};
constexpr std::size_t kMaxPayload = 1'000'000;
constexpr std::size_t kMaxUnsent = 4'000'000;
constexpr std::chrono::milliseconds kRetryBase{1000}, kRetryMax{5000};

} // namespace

Link::Link(boost::asio::io_context& ioc, engine::MainQueue& activity, engine::net::SocketIoAddress address, Say say,
           std::uint64_t seed)
    : ioc_(ioc), activity_(activity), address_(std::move(address)), say_(std::move(say)),
      backoff_(kRetryBase, kRetryMax, 0.5, seed), retry_(ioc) {}

Link::~Link() { abort(); }

void Link::open() {
    closed_ = false;
    pid_.clear();
    offset_.clear();
    backoff_.reset();
    attempt();
}

void Link::attempt() {
    SocketIoConnection::Settings s{kOpenTimeout, kMaxPayload, kMaxUnsent, {}};
    if (!pid_.empty()) s.auth = json{{"pid", pid_}, {"offset", offset_}}.dump();
    Listener& self = *this;
    conn_ = std::make_shared<SocketIoConnection>(ioc_, nullptr, activity_, address_, s, self);
    conn_->start();
}

void Link::on(std::string event, Handler handler) { handlers_[std::move(event)] = std::move(handler); }

void Link::emit(std::string_view event, const json& payload) {
    if (up()) conn_->sendEvent(engine::net::sioEventFrame(address_.nsp, event, payload));
}

void Link::emitOrdered(std::string_view event, const nlohmann::ordered_json& payload) {
    if (up()) conn_->sendEvent(engine::net::sioEventFrameOrdered(address_.nsp, event, payload));
}

void Link::close() {
    closed_ = true;
    retry_.cancel();
    if (conn_) conn_->closeGracefully();
    conn_.reset();
}

void Link::abort() {
    closed_ = true;
    retry_.cancel();
    if (conn_) conn_->abortSilently();
    conn_.reset();
}

bool Link::wants(std::string_view event) {
    // Heterogeneous lookup would need a transparent hash; the names are short.
    return handlers_.count(std::string(event)) > 0;
}

void Link::deliver(const std::string& name, const json& payload) {
    auto it = handlers_.find(name);
    if (it == handlers_.end()) return;
    // A copy: the handler may remove itself while it runs.
    Handler h = it->second;
    try {
        h(payload);
    } catch (const std::exception& e) {
        // A payload of the wrong shape is the server's fault, worth a line; the rider goes on.
        say_("handler " + name, "\"" + name + "\" handler failed: " + e.what());
    }
}

void Link::joined(SocketIoConnection& c, const std::string& pid) {
    if (&c != conn_.get()) return;
    if (pid != pid_) offset_.clear();
    pid_ = pid;
    backoff_.reset();
    lastFailure_.clear();
    deliver("connect", nullptr);
}

void Link::lost(SocketIoConnection& c, const std::string& reason, bool wasJoined, bool retry) {
    if (&c != conn_.get()) return;
    auto keep = std::move(conn_); // the report comes from inside it
    if (wasJoined) {
        backoff_.reset();
        deliver("disconnect", reason);
    } else if (reason != lastFailure_) {
        // A server that stays away fails every retry the same way: said once.
        say_("connection failed", "connection failed (" + reason + ")");
    }
    lastFailure_ = wasJoined ? std::string() : reason;
    // A rider whose session the server ended on purpose (or whose join it refused) comes back as a new one,
    // as a person would open the ride again: a load run must not lose riders for good.
    if (!retry) {
        pid_.clear();
        offset_.clear();
    }
    if (closed_) return;
    retry_.expires_after(backoff_.next());
    // Checks the outcome before touching the link: a cancelled wait may run after the link is gone.
    retry_.async_wait([this](boost::system::error_code ec) {
        if (ec) return;
        if (!closed_ && !conn_) attempt();
    });
}

void Link::event(SocketIoConnection& c, std::string name, json payload, std::string offset, std::size_t) {
    if (&c != conn_.get()) return;
    if (!offset.empty()) offset_ = std::move(offset);
    deliver(name, payload);
}

void Link::logLine(std::string_view kind, std::string text, bool error) {
    if (error) say_(kind, text);
}

} // namespace bots
