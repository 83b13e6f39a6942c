/*
 * Carries one websocket through the states Opening, EngineOpen, Joined, Closing and Dead. onRead()
 * gathers a message, handleFrame() deals with the Engine.IO layer and handleMessage() with the
 * Socket.IO packet inside, handing events and the join to the listener. Output goes through out_,
 * drained by one write at a time. A loss goes through fail(), which reports it once;
 * closeGracefully() and abortSilently() clear the listener first and report nothing. Pending
 * operations hold shared_from_this(), so a shared_ptr must own the object before start().
 */
#include "engine/net/socketio_connection.hpp"

#include "engine/net/json_read.hpp"
#include "engine/net/socketio_packet.hpp"

#include <boost/beast/websocket/error.hpp>

namespace engine::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
using nlohmann::json;

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::chrono::milliseconds kCloseTimeout{1000};

// A queued frame's share of memory: its bytes and the string holding them (a pong is one byte).
std::size_t frameCost(const std::string& frame) { return frame.size() + sizeof(std::string); }

// The usual ways a peer goes away share one text, so handlers and the repeated-failure test in
// lost() see the same reason.
std::string lossReason(const beast::error_code& ec) {
    if (ec == beast::websocket::error::closed || ec == asio::error::eof || ec == asio::error::connection_reset ||
        ec == asio::error::broken_pipe)
        return "transport close";
    return "transport error (" + ec.message() + ")";
}

} // namespace

SocketIoConnection::SocketIoConnection(asio::io_context& ioc, asio::ssl::context* tls, MainQueue& queue,
                                       SocketIoAddress address, Settings settings, Listener& listener)
    : queue_(queue), address_(std::move(address)), settings_(settings), listener_(&listener),
      ws_(ioc, tls), openTimer_(ioc), watchdog_(ioc) {}

std::string SocketIoConnection::context() const {
    return "socket.io " + address_.hostHeader() + address_.nsp;
}

void SocketIoConnection::log(std::string_view kind, std::string_view detail) {
    if (!listener_) return;
    // The key leaves the detail out: lines that differ in size or excerpt count as one kind, while
    // another address counts apart.
    std::string key = context() + ": " + std::string(kind);
    listener_->logLine(key, key + std::string(detail), true);
}

void SocketIoConnection::start(std::optional<MainQueue::Activity> activity) {
    if (activity) activity_.emplace(std::move(*activity));
    else activity_.emplace(queue_);
    // One limit spans Opening and EngineOpen, up to the namespace ack. The state test covers an
    // expiry that was already due when the join cancelled the timer.
    openTimer_.expires_after(settings_.openTimeout);
    openTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec && (self->state_ == State::Opening || self->state_ == State::EngineOpen)) self->fail("timeout");
    });
    ws_.asyncOpen(address_, [self = shared_from_this()](beast::error_code ec, std::string_view stage) {
        if (self->state_ != State::Opening) return;
        if (ec) return self->fail(std::string(stage) + ": " + ec.message());
        self->readNext();
    });
}

void SocketIoConnection::readNext() {
    ws_.asyncReadSome(in_, kReadChunk,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
}

void SocketIoConnection::onRead(beast::error_code ec) {
    // fail() and the close paths leave a read pending; its late result ends here and no new read
    // is begun.
    if (state_ == State::Dead || state_ == State::Closing) return;
    if (ec) return fail(lossReason(ec));
    // Oversized messages are skipped piece by piece, so memory stays bounded and the link stays up.
    if (skipping_ || in_.size() > settings_.maxPayload) {
        skipping_ = true;
        // With a limit of 1,000,000, a message of 2,500,000 bytes is cleared away piece by piece
        // while skipped_ adds up to 2,500,000. skipping_ stays set so a small last piece is not
        // taken for a message of its own.
        skipped_ += in_.size();
        in_.clear();
    }
    if (ws_.messageDone()) {
        if (skipping_) {
            log("skipped a message", " of " + std::to_string(skipped_) + " bytes (limit " +
                std::to_string(settings_.maxPayload) + ")");
            skipping_ = false;
            skipped_ = 0;
        } else if (ws_.gotText()) {
            auto data = in_.cdata();
            handleFrame(std::string_view(static_cast<const char*>(data.data()), data.size()));
        } // Binary frames carry attachments of binary events, which this client does not take.
        in_.clear();
    }
    // Tested again because handling the frame may have called fail().
    if (state_ == State::Dead || state_ == State::Closing) return;
    readNext();
}

void SocketIoConnection::handleFrame(std::string_view frame) {
    if (frame.empty()) return log("empty engine.io frame");
    switch (static_cast<EnginePacket>(frame[0])) {
    case EnginePacket::Open: {
        if (state_ != State::Opening) return log("unexpected open packet", ": " + frameExcerpt(frame));
        std::string why;
        auto open = parseEngineOpen(frame.substr(1), why);
        if (!open) {
            log("bad open packet", " (" + why + "): " + frameExcerpt(frame));
            return fail("bad open packet");
        }
        auto parsed = readJson(frame.substr(1));
        if (auto it = parsed.find("maxPayload"); it != parsed.end() && it->is_number_unsigned())
            serverMaxPayload_ = it->get<std::size_t>();
        // A pingInterval of 25000 and a pingTimeout of 20000 give 45000 ms without a ping before
        // the link counts as dead. Set before armWatchdog(), which reads it.
        deadAfter_ = open->pingInterval + open->pingTimeout;
        state_ = State::EngineOpen;
        armWatchdog();
        send(sioConnectFrame(address_.nsp, settings_.auth));
        return;
    }
    case EnginePacket::Close:
        return fail("transport close");
    case EnginePacket::Ping:
        // The server pings, we answer at once; only its pings feed the watchdog, so our own
        // traffic can never hide a dead link.
        send("3");
        // Before the open packet deadAfter_ is not known yet; the open timer guards that stage.
        if (state_ != State::Opening) armWatchdog();
        return;
    case EnginePacket::Pong:
    case EnginePacket::Upgrade:
    case EnginePacket::Noop:
        return;
    case EnginePacket::Message:
        if (state_ == State::Opening) return log("message before the open packet", ": " + frameExcerpt(frame));
        return handleMessage(frame);
    }
    log("unknown engine.io packet type", ": " + frameExcerpt(frame));
}

void SocketIoConnection::handleMessage(std::string_view frame) {
    if (state_ == State::Joined && listener_) {
        // An unwanted event is let go by its name before the full decode. Limited to Joined, so
        // the handshake and its errors take the full path.
        if (auto name = peekEventName(frame.substr(1)); name && !listener_->wants(*name)) return;
    }
    std::string why;
    auto p = decodeSioPacket(frame.substr(1), why);
    if (!p) return log("bad socket.io packet", " (" + why + "): " + frameExcerpt(frame));
    if (p->nsp != address_.nsp) return log("packet for a namespace not joined", ": " + frameExcerpt(frame));

    switch (p->type) {
    case SioPacket::Connect: {
        if (state_ == State::Joined) return log("second namespace ack", ": " + frameExcerpt(frame));
        auto sid = p->data.find("sid");
        if (sid == p->data.end() || !sid->is_string()) {
            // Without an id this is not a Socket.IO 5 server; joining it would go wrong later.
            log("namespace ack without a sid", ": " + frameExcerpt(frame));
            return fail("namespace ack without a sid", false);
        }
        state_ = State::Joined;
        openTimer_.cancel();
        std::string pid;
        if (auto it = p->data.find("pid"); it != p->data.end() && it->is_string()) pid = it->get<std::string>();
        // An empty pid means no session to resume, and then a trailing string in an event is an
        // ordinary argument.
        hasSession_ = !pid.empty();
        if (listener_) listener_->joined(*this, pid);
        // Released after joined() has run, so the queue does not look idle before "connect" is
        // posted.
        activity_.reset();
        return;
    }
    case SioPacket::Disconnect:
        if (state_ != State::Joined) return log("namespace disconnect before the join", ": " + frameExcerpt(frame));
        return fail("io server disconnect", false);
    case SioPacket::Event: {
        if (state_ != State::Joined) return log("event before the namespace ack", ": " + frameExcerpt(frame));
        auto& args = p->data;
        std::string name = args[0].is_string() ? args[0].get<std::string>() : args[0].dump();
        // The client's own events are never the server's to raise, as in the reference client.
        if (isReservedEventName(name)) return log("reserved event name from the server, dropped", ": " + frameExcerpt(frame));
        std::string offset;
        // With a session, ["chat",{},"x1"] gives the offset "x1". ["chat","hi"] has two entries,
        // so "hi" stays the payload.
        if (hasSession_ && args.size() > 2 && args.back().is_string()) offset = args.back().get<std::string>();
        json payload = args.size() > 1 ? std::move(args[1]) : json();
        if (listener_) listener_->event(*this, std::move(name), std::move(payload), std::move(offset), frame.size());
        return;
    }
    case SioPacket::Ack:
        return; // this client never asks for acks
    case SioPacket::ConnectError: {
        std::string message = p->data.value("message", std::string("(no message)"));
        log("namespace join refused", ": " + message);
        // Handed on before fail(), which clears the listener.
        if (listener_) listener_->event(*this, "connect_error", p->data, {}, frame.size());
        return fail("namespace join refused", false);
    }
    case SioPacket::BinaryEvent:
    case SioPacket::BinaryAck:
        return log("binary packets are not supported, dropped", ": " + frameExcerpt(frame));
    }
}

void SocketIoConnection::armWatchdog() {
    // Setting a new expiry cancels the wait before it, whose handler gets an error and does
    // nothing; so each ping moves the deadline.
    watchdog_.expires_after(deadAfter_);
    watchdog_.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec && self->state_ != State::Dead && self->state_ != State::Closing) self->fail("ping timeout");
    });
}

void SocketIoConnection::sendEvent(std::string frame) {
    if (state_ != State::Joined) {
        if (listener_) listener_->countDropped();
        return;
    }
    if (serverMaxPayload_ != 0 && frame.size() > serverMaxPayload_) {
        // The server would drop the whole connection over it.
        log("emit over the server's size limit, dropped",
            " (" + std::to_string(frame.size()) + " bytes, limit " + std::to_string(serverMaxPayload_) + "): " +
                frameExcerpt(frame));
        if (listener_) listener_->countDropped();
        return;
    }
    send(std::move(frame));
}

// Where std::string takes 32 bytes, a pong costs 33, so a bound of 4,000,000 lets 121,212 of them
// wait and refuses the next. Counting the one byte alone would let the real memory grow far past
// the bound.
void SocketIoConnection::send(std::string frame) {
    // A peer that stops reading while its pings keep the heartbeat happy would have every pong
    // and emit wait here without end: past the bound the link counts as dead and is made anew.
    if (unsent_ + frameCost(frame) > settings_.maxUnsent) {
        log("the server stopped taking what is sent",
            ": " + std::to_string(unsent_) + " bytes wait (limit " + std::to_string(settings_.maxUnsent) + ")");
        return fail("transport error (send queue full)");
    }
    queue(std::move(frame));
    if (!writing_) writeNext();
}

void SocketIoConnection::queue(std::string frame) {
    // No bound is tested here, so closeGracefully() can add the goodbye even to a full queue.
    unsent_ += frameCost(frame);
    out_.push_back(std::move(frame));
}

void SocketIoConnection::writeNext() {
    writing_ = true;
    ws_.asyncWriteText(out_.front(), [self = shared_from_this()](beast::error_code ec) {
        self->writing_ = false;
        if (self->state_ == State::Dead) return;
        // In Closing, fail() returns at once, and the timer set by closeGracefully() ends the
        // connection.
        if (ec) return self->fail(lossReason(ec));
        self->unsent_ -= frameCost(self->out_.front());
        self->out_.pop_front();
        if (!self->out_.empty()) return self->writeNext();
        if (self->state_ == State::Closing) self->startClose();
    });
}

void SocketIoConnection::closeGracefully() {
    listener_ = nullptr;
    if (state_ == State::Dead || state_ == State::Closing) return;
    bool wasJoined = state_ == State::Joined;
    bool wasOpen = state_ != State::Opening;
    state_ = State::Closing;
    watchdog_.cancel();
    // Before the open packet there is no session to take leave of, so the connection ends at once.
    if (!wasOpen) {
        state_ = State::Dead;
        openTimer_.cancel();
        ws_.abort();
        activity_.reset();
        return;
    }
    // The join released the Activity; a new one marks the goodbye as work under way until
    // abortSilently().
    if (!activity_) activity_.emplace(queue_);
    // Bound the whole goodbye: a peer that stops reading must not keep us around.
    openTimer_.expires_after(2 * kCloseTimeout);
    openTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec) self->abortSilently();
    });
    if (wasJoined) {
        // Emits made before close() still go out, ahead of the goodbye.
        queue(sioDisconnectFrame(address_.nsp));
        // A write under way picks up the queue when it finishes; starting a second would break the
        // one-at-a-time rule.
        if (!writing_) writeNext();
    } else if (!writing_) {
        startClose();
    }
}

void SocketIoConnection::startClose() {
    // The result does not matter. Should the timer come first, the later of the two finds Dead and
    // returns.
    ws_.asyncClose(kCloseTimeout, [self = shared_from_this()](beast::error_code) { self->abortSilently(); });
}

void SocketIoConnection::abortSilently() {
    listener_ = nullptr;
    // Unlike fail() this also acts in Closing, as it is how a goodbye ends.
    if (state_ == State::Dead) return;
    state_ = State::Dead;
    openTimer_.cancel();
    watchdog_.cancel();
    ws_.abort();
    activity_.reset();
}

void SocketIoConnection::fail(const std::string& reason, bool retry) {
    // The first reason wins: errors from the operations aborted below find Dead and are not
    // reported.
    if (state_ == State::Dead || state_ == State::Closing) return;
    bool wasJoined = state_ == State::Joined;
    state_ = State::Dead;
    openTimer_.cancel();
    watchdog_.cancel();
    ws_.abort();
    // The owner lets go of its reference in lost(); the one held by a running or pending handler
    // keeps the object alive for the lines after.
    if (listener_) listener_->lost(*this, reason, wasJoined, retry);
    listener_ = nullptr;
    // Released after the outcome is posted, so "idle" never shows between the two.
    activity_.reset();
}

} // namespace engine::net
