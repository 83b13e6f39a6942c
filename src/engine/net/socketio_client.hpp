#pragma once
// A Socket.IO client (Engine.IO 4 / Socket.IO 5 over a websocket) for one namespace at a time.
// Network work runs on a thread of its own; every event, "connect" and "disconnect" is posted to
// the MainQueue and handed to its handler on the main thread, one at a time, in arrival order.
// All public calls are main-thread calls and return at once.
#include "engine/core/log.hpp"
#include "engine/core/main_queue.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine::net {

struct SocketIoOptions {
    // Reconnection after a lost connection (not after close(), a server-side namespace
    // disconnect or a refused namespace join), with the reference client's backoff.
    bool reconnection = true;
    std::chrono::milliseconds reconnectionDelay{1000};
    std::chrono::milliseconds reconnectionDelayMax{5000};
    double randomizationFactor = 0.5;
    // Limit for one attempt: TCP connect, TLS, upgrade, open packet and namespace join.
    std::chrono::milliseconds openTimeout{20000};
    // Largest incoming message; bigger ones are skipped (and logged), the connection stays up.
    std::size_t maxPayload = 1'000'000;
    // Room events waiting for the main thread at most; more are dropped and counted, so a flood
    // while no frames run (a host that does not step) cannot grow memory without bound.
    std::size_t maxQueuedEvents = 10'000;
    // The same for their size: ten thousand events of the largest size would be gigabytes.
    std::size_t maxQueuedBytes = 32'000'000;
    // Output the server has not taken yet, at most (pongs and emits, each counted with its
    // string's size). A server that stops reading while it keeps pinging passes the heartbeat:
    // past this bound the link counts as dead and reconnects.
    std::size_t maxUnsentBytes = 4'000'000;
    // Extra trust anchor (PEM file) for wss, on top of the system's; empty for none.
    std::string caFile;
};

class SocketIoClient {
public:
    // The handler gets the event's first argument (null when there is none). "connect" gets
    // null, "disconnect" the reason as a string ("transport close", "ping timeout",
    // "io server disconnect", "io client disconnect", ...), "connect_error" the server's
    // {"message":...} object. The payload is the handler's to move from (a task that keeps part
    // of it takes it without a copy).
    using Handler = std::function<void(nlohmann::json& payload)>;
    // Told, on the main thread, of every event that goes out (as it is emitted) and of every
    // server event as it is handed on (with a handler or not), with the size of its frame; not
    // of "connect" and "disconnect", which are no frames of the server's.
    using TrafficObserver = std::function<void(std::string_view event, bool outgoing, std::size_t frameBytes)>;

    SocketIoClient(MainQueue& queue, Log& log, SocketIoOptions options = {});
    ~SocketIoClient();
    SocketIoClient(const SocketIoClient&) = delete;
    SocketIoClient& operator=(const SocketIoClient&) = delete;

    // "ws://host:port/namespace" (wss, http and https too). Used by the next connect().
    void setAddress(std::string url);
    const std::string& address() const { return url_; }

    // Drops any current connection and its handlers, then opens a new one. Events of an
    // earlier connection still queued are not delivered.
    void connect();
    // One handler per name: a second on() for the same name replaces the first.
    void on(std::string event, Handler handler);
    std::size_t handlerCount() const;
    void onTraffic(TrafficObserver observer);

    // Sent when the namespace is joined; otherwise dropped and counted. Reserved names
    // ("connect", "disconnect", ...) are refused and logged.
    void emit(std::string_view event, const nlohmann::json& payload = nullptr);
    // The same, with the payload's members sent in the order they were added.
    void emitOrdered(std::string_view event, const nlohmann::ordered_json& payload);
    // Leaves the namespace and closes the websocket; no reconnection after it.
    void close();

    // True while the namespace is joined (the io thread's view: it decides whether an emit goes out).
    bool connected() const;
    std::uint64_t droppedEmits() const;
    // Server events dropped because maxQueuedEvents (or maxQueuedBytes) were already waiting.
    std::uint64_t droppedEvents() const;

private:
    // Whether an emit of `event` can go out; counts or logs it when not.
    bool mayEmit(std::string_view event);
    void postFrame(std::string_view event, std::string frame);
    struct Impl;
    std::string url_;
    std::unique_ptr<Impl> impl_;
};

} // namespace engine::net
