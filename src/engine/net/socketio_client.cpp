/*
 * Splits the client between two threads: public calls run on the main thread and post work to an
 * io_context driven by one thread, where Impl holds the live connection, the retry timer and the
 * session ids. Connection reports come in through the Listener overrides and go back to the
 * MainQueue as jobs that share the Delivery record. A generation number, raised by connect() and
 * stamped on events, makes those of an earlier connection fall away. Handlers have to be set after
 * connect(), which clears them. Destruction marks the Delivery dead, aborts on the io thread, lets
 * the loop run dry and joins.
 */
#include "engine/net/socketio_client.hpp"

#include "engine/net/log_window.hpp"
#include "engine/net/socketio_address.hpp"
#include "engine/net/socketio_backoff.hpp"
#include "engine/net/socketio_connection.hpp"
#include "engine/net/socketio_packet.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <optional>
#include <random>
#include <future>
#include <thread>
#include <unordered_map>
#include <vector>

namespace engine::net {

namespace asio = boost::asio;
using nlohmann::json;

namespace {

// How long closing waits for the aborted operations to finish before it stops the loop.
constexpr std::chrono::seconds kShutdownBound{2};

// Main-thread side, shared with the jobs waiting in the MainQueue so they stay safe to run after
// the client is gone.
struct Delivery {
    Log* log = nullptr;
    bool alive = true;
    // Raised by event() on the io thread and lowered by the job on the main thread, hence atomic.
    // "connect" and "disconnect" go through postEvent() and do not count.
    std::atomic<std::size_t> queuedEvents{0};   // posted server events not yet run
    std::atomic<std::size_t> queuedBytes{0};    // and the size of the frames they came in
    std::uint64_t generation = 0;
    std::unordered_map<std::string, SocketIoClient::Handler> handlers;
    SocketIoClient::TrafficObserver traffic;

    // A server event, from its frame of `bytes`.
    void received(std::uint64_t gen, const std::string& name, json& payload, std::size_t bytes) {
        if (!alive || gen != generation) return;
        if (traffic) traffic(name, false, bytes);
        deliver(gen, name, payload);
    }

    void deliver(std::uint64_t gen, const std::string& name, json& payload) {
        // Tested again after received(), since the traffic observer may have called connect();
        // jobs from postEvent() come here directly and are tested for the first time.
        if (!alive || gen != generation) return;
        auto it = handlers.find(name);
        if (it == handlers.end()) return;
        // A copy: the handler may replace itself or reconnect while it runs.
        SocketIoClient::Handler h = it->second;
        try {
            h(payload);
        } catch (const std::exception& e) {
            log->error("socket.io: handler for \"" + name + "\" failed: " + e.what());
        } catch (...) {
            log->error("socket.io: handler for \"" + name + "\" failed");
        }
    }
};

} // namespace

struct SocketIoClient::Impl final : SocketIoConnection::Listener {
    MainQueue& queue;
    SocketIoOptions options;
    std::shared_ptr<Delivery> delivery = std::make_shared<Delivery>();
    std::string mainNsp; // namespace of the current connection, for framing emits on the main thread
    // Stays true after close(), so an emit made then is still posted and is counted as dropped on
    // the io thread.
    bool mainHasAddress = false;

    std::atomic<bool> isConnected{false};
    std::atomic<std::uint64_t> dropped{0};
    std::atomic<std::uint64_t> droppedEvents{0};
    bool overflowing = false;   // io thread: said once per stretch of dropped events
    LogWindow logWindow;        // io thread: what connections report, in few lines
    const std::chrono::steady_clock::time_point born = std::chrono::steady_clock::now();

    std::optional<asio::ssl::context> tls;
    asio::io_context ioc{1};
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(ioc);

    // io thread only from here on
    std::shared_ptr<SocketIoConnection> conn;
    // Connections saying goodbye. Their own pending operations keep them alive; the list is there
    // so shutdown() can abort them.
    std::vector<std::weak_ptr<SocketIoConnection>> leaving;
    asio::steady_timer reconnectTimer{ioc};
    SocketIoBackoff backoff;
    SocketIoAddress ioAddress;
    std::uint64_t ioGeneration = 0;
    bool closed = true;
    std::string lastFailure;
    // The session a server with connection state recovery handed out: a reconnect after a loss asks to resume
    // it (same id, same rooms); a new connect() starts afresh.
    std::string sessionPid;
    std::string sessionOffset;

    std::promise<void> ranOut;   // set when the loop has no work left
    std::thread thread;

    Impl(MainQueue& q, Log& log, SocketIoOptions o)
        : queue(q), options(std::move(o)),
          backoff(options.reconnectionDelay, options.reconnectionDelayMax, options.randomizationFactor,
                  std::random_device{}()) {
        delivery->log = &log;
        thread = std::thread([this] {
            ioc.run();
            ranOut.set_value();
        });
    }

    // Bounded whatever the peer does: shutdown() aborts everything, and the aborted operations
    // end the loop as they finish (their handlers run and let go of the connections). Should
    // anything still hang on after that, the loop is stopped, so the join never waits longer.
    ~Impl() {
        delivery->alive = false;
        std::future<void> done = ranOut.get_future();
        // Posted before the guard goes: an idle loop could otherwise return first, and shutdown()
        // would not run.
        asio::post(ioc, [this] { shutdown(); });
        work.reset();
        if (done.wait_for(kShutdownBound) == std::future_status::timeout) ioc.stop();
        thread.join();
    }

    // ---- posting to the main thread
    void postEvent(std::string name, json payload) {
        // Skips the queue limits of event(), so a connect or disconnect gets through while server
        // events are being dropped.
        queue.post([d = delivery, gen = ioGeneration, name = std::move(name), payload = std::move(payload)]() mutable {
            d->deliver(gen, name, payload);
        });
    }

    // Posts one line for the main thread's log.
    void say(std::string text, bool error) {
        queue.post([d = delivery, text = std::move(text), error] {
            if (!d->alive) return;
            error ? d->log->error(text) : d->log->log(text);
        });
    }

    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - born).count();
    }

    void sayAll(std::vector<LogWindow::Line> lines) {
        for (auto& l : lines) say(std::move(l.text), l.error);
    }

    // The counts of lines still in the window: said before the connection's end is.
    void flushLog() { sayAll(logWindow.flush(seconds())); }

    // ---- connection reports (io thread)
    void logLine(std::string_view kind, std::string text, bool error) override {
        // Three lines of one kind within ten seconds give the first at once and a count of "2
        // more" when the window ends.
        sayAll(logWindow.note(kind, std::move(text), error, seconds()));
    }

    void joined(SocketIoConnection& c, const std::string& pid) override {
        if (&c != conn.get()) return;
        // A different pid means the session was not resumed, so the offset kept from the old one
        // says nothing here. With the same pid it stays valid for the next resume.
        if (pid != sessionPid) sessionOffset.clear();
        sessionPid = pid;
        isConnected = true;
        backoff.reset();
        lastFailure.clear();
        postEvent("connect", nullptr);
    }

    void lost(SocketIoConnection& c, const std::string& reason, bool wasJoined, bool retry) override {
        if (&c != conn.get()) return;
        auto keep = std::move(conn); // the report comes from inside it
        isConnected = false;
        flushLog();
        std::string where = "socket.io " + ioAddress.hostHeader() + ioAddress.nsp + ": ";
        bool again = retry && options.reconnection && !closed;
        if (wasJoined) {
            say(where + "connection lost (" + reason + ")" + (again ? ", reconnecting" : ""), false);
            postEvent("disconnect", reason);
            backoff.reset();
        } else if (reason != lastFailure) {
            // A server that stays away fails every retry the same way: say it once.
            say(where + "connection failed (" + reason + ")" + (again ? ", retrying" : ""), true);
        }
        // Failures A, A, B are logged at the first A and at B. A loss after a join clears the
        // memory, so the next failure is said again whatever it is.
        lastFailure = wasJoined ? std::string() : reason;
        if (again) scheduleReconnect();
    }

    void event(SocketIoConnection& c, std::string name, json payload, std::string offset, std::size_t bytes) override {
        if (&c != conn.get()) return;
        if (!offset.empty()) sessionOffset = std::move(offset);
        const bool tooMany = delivery->queuedEvents.load() >= options.maxQueuedEvents;
        // With 31,900,000 bytes waiting and the default limit of 32,000,000, a frame of 100,000
        // still fits and one of 200,000 is dropped. This thread alone adds to the counts and the
        // main thread lowers them, so the limit cannot be passed between this test and the
        // additions below.
        if (tooMany || delivery->queuedBytes.load() + bytes > options.maxQueuedBytes) {
            ++droppedEvents;
            if (!overflowing)
                say("socket.io: " +
                            (tooMany ? std::to_string(options.maxQueuedEvents) + " events"
                                     : "events of " + std::to_string(delivery->queuedBytes.load()) + " bytes") +
                            " wait for the main thread; later ones are dropped until it catches up", true);
            overflowing = true;
            return;
        }
        overflowing = false;
        ++delivery->queuedEvents;
        delivery->queuedBytes += bytes;
        queue.post([d = delivery, gen = ioGeneration, name = std::move(name), payload = std::move(payload), bytes]() mutable {
            // Given back before received() tests the generation, so events of an abandoned
            // connection free their share too.
            --d->queuedEvents;
            d->queuedBytes -= bytes;
            d->received(gen, name, payload, bytes);
        });
    }

    void countDropped() override { ++dropped; }

    // ---- io-thread work
    asio::ssl::context* tlsContext() {
        if (!tls) {
            tls.emplace(asio::ssl::context::tls_client);
            boost::system::error_code ec;
            tls->set_default_verify_paths(ec);
            if (!options.caFile.empty()) {
                tls->load_verify_file(options.caFile, ec);
                if (ec) say("socket.io: cannot load CA file " + options.caFile + ": " + ec.message(), true);
            }
        }
        return &*tls;
    }

    void startAttempt(std::optional<MainQueue::Activity> activity = std::nullopt) {
        SocketIoConnection::Settings s{options.openTimeout, options.maxPayload, options.maxUnsentBytes, {}};
        // After a loss with pid "p1" and offset "7" the join carries {"offset":"7","pid":"p1"};
        // after connectTo(), which clears both, auth stays empty.
        if (!sessionPid.empty()) s.auth = json{{"pid", sessionPid}, {"offset", sessionOffset}}.dump();
        conn = std::make_shared<SocketIoConnection>(ioc, ioAddress.tls ? tlsContext() : nullptr, queue, ioAddress,
                                                    s, *this);
        conn->start(std::move(activity));
    }

    void scheduleReconnect() {
        reconnectTimer.expires_after(backoff.next());
        reconnectTimer.async_wait([this, gen = ioGeneration](boost::system::error_code ec) {
            // Cancelling does not recall a wait that has already expired: its handler then runs
            // without an error. The other three tests catch that case after a close, a new
            // connect() or an attempt already under way.
            if (ec || closed || gen != ioGeneration || conn) return;
            startAttempt();
        });
    }

    void retire() {
        std::erase_if(leaving, [](auto& w) { return w.expired(); });
        if (conn) {
            leaving.push_back(conn);
            conn->closeGracefully();
            conn.reset();
        }
        isConnected = false;
    }

    // A replaced connection gives no "disconnect": retire() silences it and posts nothing. The
    // session ids are cleared so the new connection joins afresh even at the same address.
    void connectTo(std::uint64_t gen, SocketIoAddress address, MainQueue::Activity activity) {
        reconnectTimer.cancel();
        retire();
        flushLog();
        ioGeneration = gen;
        ioAddress = std::move(address);
        sessionPid.clear();
        sessionOffset.clear();
        closed = false;
        backoff.reset();
        lastFailure.clear();
        startAttempt(std::move(activity));
    }

    void closeNow() {
        closed = true;
        reconnectTimer.cancel();
        // Asked before retire() lets go of the connection. A second close finds none and posts
        // nothing.
        bool wasJoined = conn && conn->joined();
        retire();
        flushLog();
        if (wasJoined) postEvent("disconnect", "io client disconnect");
    }

    void emitFrame(std::string frame) {
        if (conn) conn->sendEvent(std::move(frame));
        else ++dropped;
    }

    // No goodbye is sent and nothing is reported. Cancelling the timer and aborting the
    // connections makes their handlers finish, which is what lets run() return.
    void shutdown() {
        closed = true;
        reconnectTimer.cancel();
        if (conn) conn->abortSilently();
        conn.reset();
        for (auto& w : leaving)
            if (auto c = w.lock()) c->abortSilently();
        leaving.clear();
    }
};

SocketIoClient::SocketIoClient(MainQueue& queue, Log& log, SocketIoOptions options)
    : impl_(std::make_unique<Impl>(queue, log, std::move(options))) {}

SocketIoClient::~SocketIoClient() = default;

void SocketIoClient::setAddress(std::string url) { url_ = std::move(url); }

void SocketIoClient::connect() {
    auto& d = *impl_->delivery;
    // Raised first, so events already queued are stale from here on. Handlers added right after
    // this call are in time: events of the new connection wait in the MainQueue for the main
    // thread. The traffic observer is kept.
    ++d.generation;
    d.handlers.clear();
    std::string why;
    auto address = parseSocketIoAddress(url_, why);
    if (!address) {
        impl_->mainHasAddress = false;
        d.log->error("socket.io: cannot connect to \"" + url_ + "\": " + why);
        // The old connection still has to go. Its "disconnect" carries the old generation and is
        // not delivered.
        asio::post(impl_->ioc, [impl = impl_.get()] { impl->closeNow(); });
        return;
    }
    impl_->mainNsp = address->nsp;
    impl_->mainHasAddress = true;
    // The raw pointer holds because ~Impl joins the io thread before the members go. The Activity
    // is made now, so the attempt counts as under way before the io thread gets to it.
    asio::post(impl_->ioc, [impl = impl_.get(), gen = d.generation, a = std::move(*address),
                            activity = MainQueue::Activity(impl_->queue)]() mutable {
        impl->connectTo(gen, std::move(a), std::move(activity));
    });
}

void SocketIoClient::on(std::string event, Handler handler) {
    impl_->delivery->handlers[std::move(event)] = std::move(handler);
}

std::size_t SocketIoClient::handlerCount() const { return impl_->delivery->handlers.size(); }

void SocketIoClient::onTraffic(TrafficObserver observer) { impl_->delivery->traffic = std::move(observer); }

void SocketIoClient::emit(std::string_view event, const json& payload) {
    if (mayEmit(event)) postFrame(event, sioEventFrame(impl_->mainNsp, event, payload));
}

void SocketIoClient::emitOrdered(std::string_view event, const nlohmann::ordered_json& payload) {
    if (mayEmit(event)) postFrame(event, sioEventFrameOrdered(impl_->mainNsp, event, payload));
}

// A reserved name is logged but not counted; a missing address is counted but not logged.
bool SocketIoClient::mayEmit(std::string_view event) {
    if (isReservedEventName(event)) {
        impl_->delivery->log->error("socket.io: refused to emit the reserved event name \"" + std::string(event) + "\"");
        return false;
    }
    if (!impl_->mainHasAddress) {
        ++impl_->dropped;
        return false;
    }
    return true;
}

void SocketIoClient::postFrame(std::string_view event, std::string frame) {
    if (auto& traffic = impl_->delivery->traffic) traffic(event, true, frame.size());
    // Posts run in order, so an emit made before connect() or close() reaches the connection it
    // was meant for.
    asio::post(impl_->ioc, [impl = impl_.get(), frame = std::move(frame)]() mutable { impl->emitFrame(std::move(frame)); });
}

// Keeps the generation and the handlers, so the "disconnect" posted by closeNow() still finds its
// handler.
void SocketIoClient::close() {
    asio::post(impl_->ioc, [impl = impl_.get()] { impl->closeNow(); });
}

bool SocketIoClient::connected() const { return impl_->isConnected.load(); }

std::uint64_t SocketIoClient::droppedEvents() const { return impl_->droppedEvents.load(); }

std::uint64_t SocketIoClient::droppedEmits() const { return impl_->dropped.load(); }

} // namespace engine::net
