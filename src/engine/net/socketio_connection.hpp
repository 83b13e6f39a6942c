#pragma once
// One connection attempt of the Socket.IO client and, once it succeeds, the live session: the
// websocket, the Engine.IO heartbeat, the namespace join and the write queue. Lives on the
// client's io thread only; reports to its Listener until it is detached.
#include "engine/core/main_queue.hpp"
#include "engine/net/socketio_address.hpp"
#include "engine/net/ws_transport.hpp"

#include <boost/asio/steady_timer.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine::net {

class SocketIoConnection : public std::enable_shared_from_this<SocketIoConnection> {
public:
    struct Listener {
        // `pid` is the session id a server with connection state recovery hands out (empty otherwise).
        virtual void joined(SocketIoConnection& c, const std::string& pid) = 0;
        // The connection is gone. `retry` is false when the server ended the session on purpose.
        virtual void lost(SocketIoConnection& c, const std::string& reason, bool wasJoined, bool retry) = 0;
        // `offset`: the last argument of the event when it is a string and a session id was handed out: where
        // a recovered session would resume.
        // `bytes`: the size of the frame it came in, for bounding what waits.
        virtual void event(SocketIoConnection& c, std::string name, nlohmann::json payload, std::string offset,
                           std::size_t bytes) = 0;
        // `kind` names what went wrong, without the detail of this one time: lines of a kind
        // that keep coming are counted, not each said.
        virtual void logLine(std::string_view kind, std::string text, bool error) = 0;
        virtual void countDropped() = 0;
        // Whether events of this name are worth decoding; one the listener has no use for is dropped unread
        // (a load tool's thousands of riders would otherwise parse every broadcast in full).
        virtual bool wants(std::string_view /*event*/) { return true; }
    protected:
        ~Listener() = default;
    };

    struct Settings {
        std::chrono::milliseconds openTimeout;
        std::size_t maxPayload;
        // Output the peer has not taken yet, at most (see SocketIoOptions::maxUnsentBytes).
        std::size_t maxUnsent;
        // JSON text of the namespace join's auth object (a session to recover), or empty.
        std::string auth;
    };

    SocketIoConnection(boost::asio::io_context& ioc, boost::asio::ssl::context* tls, MainQueue& queue,
                       SocketIoAddress address, Settings settings, Listener& listener);

    // `activity` carries the caller's token when the attempt was asked for on the main thread,
    // so the queue never looks idle between the request and the attempt.
    void start(std::optional<MainQueue::Activity> activity = std::nullopt);
    bool joined() const { return state_ == State::Joined; }
    // Queues a complete frame; dropped and counted unless joined.
    void sendEvent(std::string frame);
    // Leaves the namespace politely, then closes; reports nothing more.
    void closeGracefully();
    // Drops the connection at once; reports nothing more.
    void abortSilently();

private:
    enum class State { Opening, EngineOpen, Joined, Closing, Dead };

    void readNext();
    void onRead(boost::beast::error_code ec);
    void handleFrame(std::string_view frame);
    void handleMessage(std::string_view frame);
    void armWatchdog();
    void send(std::string frame);
    void queue(std::string frame);
    void writeNext();
    void startClose();
    void fail(const std::string& reason, bool retry = true);
    // An error of `kind` (see Listener::logLine), with the detail of this one.
    void log(std::string_view kind, std::string_view detail = {});
    std::string context() const;

    MainQueue& queue_;
    SocketIoAddress address_;
    Settings settings_;
    Listener* listener_;
    WsTransport ws_;
    boost::beast::flat_buffer in_;
    boost::asio::steady_timer openTimer_;
    boost::asio::steady_timer watchdog_;
    std::chrono::milliseconds deadAfter_{};
    std::size_t serverMaxPayload_ = 0;
    bool hasSession_ = false;
    std::deque<std::string> out_;
    std::size_t unsent_ = 0;   // what out_ holds, counted as frameCost() each
    bool writing_ = false;
    bool skipping_ = false;
    std::size_t skipped_ = 0;
    State state_ = State::Opening;
    std::optional<MainQueue::Activity> activity_;
};

} // namespace engine::net
