#pragma once
// One client websocket, plain (ws) or over TLS (wss), from Boost.Beast. Not thread-safe: the
// owner drives it from its io thread, with at most one read and one write outstanding.
#include "engine/net/socketio_address.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine::net {

class WsTransport {
public:
    using ErrorCode = boost::beast::error_code;
    // `stage` names the step that failed ("resolve", "connect", "tls", "upgrade").
    using OpenDone = std::function<void(ErrorCode, std::string_view stage)>;
    using ReadDone = std::function<void(ErrorCode, std::size_t)>;
    using Done = std::function<void(ErrorCode)>;

    // `tls` is null for ws://; it must outlive the transport.
    WsTransport(boost::asio::io_context& ioc, boost::asio::ssl::context* tls);
    ~WsTransport();
    WsTransport(const WsTransport&) = delete;
    WsTransport& operator=(const WsTransport&) = delete;

    void asyncOpen(const SocketIoAddress& address, OpenDone done);
    // Reads the next piece of the current message into `buffer`, at most `limit` bytes.
    void asyncReadSome(boost::beast::flat_buffer& buffer, std::size_t limit, ReadDone done);
    bool messageDone() const;
    bool gotText() const;
    // `frame` must stay alive until `done` runs.
    void asyncWriteText(const std::string& frame, Done done);
    // The closing handshake, bounded by `timeout`.
    void asyncClose(std::chrono::milliseconds timeout, Done done);
    // Drops the connection at once; pending operations complete with an error, and an open under
    // way stops at its next step (a resolve answered just before it opens no socket).
    void abort();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace engine::net
