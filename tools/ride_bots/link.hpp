#pragma once
// One rider's link to a namespace: the project's Socket.IO connection, driven on the event loop of the rider's
// shard instead of a thread of its own, so thousands of riders share a few threads and one socket each. It
// reconnects after a loss with the reference client's backoff and resumes the session when the server offers
// that. Every call, and every handler, runs on that loop's thread.
#include "engine/core/main_queue.hpp"
#include "engine/net/socketio_address.hpp"
#include "engine/net/socketio_backoff.hpp"
#include "engine/net/socketio_connection.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace bots {

class Link final : engine::net::SocketIoConnection::Listener {
public:
    using Handler = std::function<void(const nlohmann::json&)>;
    // Error lines of this link, said once per kind of trouble by the shard.
    using Say = std::function<void(std::string_view kind, const std::string& text)>;

    // `activity` only counts work in flight for the connection; nobody drains it.
    Link(boost::asio::io_context& ioc, engine::MainQueue& activity, engine::net::SocketIoAddress address, Say say,
         std::uint64_t seed);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    void open();
    // "connect" (null) and "disconnect" (the reason) as well as the server's events; one handler per name.
    // Events without a handler are dropped unread.
    void on(std::string event, Handler handler);
    void off(const std::string& event) { handlers_.erase(event); }
    // Dropped unless the namespace is joined, as the module's own client does.
    void emit(std::string_view event, const nlohmann::json& payload = nullptr);
    void emitOrdered(std::string_view event, const nlohmann::ordered_json& payload);
    // Leaves the namespace politely; no reconnection after it.
    void close();
    // Drops the socket at once; no reconnection after it.
    void abort();
    bool up() const { return conn_ && conn_->joined(); }

private:
    void joined(engine::net::SocketIoConnection& c, const std::string& pid) override;
    void lost(engine::net::SocketIoConnection& c, const std::string& reason, bool wasJoined, bool retry) override;
    void event(engine::net::SocketIoConnection& c, std::string name, nlohmann::json payload, std::string offset,
               std::size_t bytes) override;
    void logLine(std::string_view kind, std::string text, bool error) override;
    void countDropped() override {}
    bool wants(std::string_view event) override;
    void attempt();
    void deliver(const std::string& name, const nlohmann::json& payload);

    boost::asio::io_context& ioc_;
    engine::MainQueue& activity_;
    engine::net::SocketIoAddress address_;
    Say say_;
    engine::net::SocketIoBackoff backoff_;
    boost::asio::steady_timer retry_;
    std::shared_ptr<engine::net::SocketIoConnection> conn_;
    std::unordered_map<std::string, Handler> handlers_;
    // The session a server with connection state recovery handed out: a reconnect asks to resume it.
    std::string pid_, offset_;
    std::string lastFailure_;
    bool closed_ = true;
};

} // namespace bots
