/*
 * Opens a websocket as a chain of asynchronous steps (resolve, connect, TLS handshake where
 * needed, upgrade), each started from the completion of the one before. Whichever step ends the
 * chain reports through finishOpen. The plain and TLS streams are different types, so they sit in
 * a variant, and the public methods reach the one in use through Impl::visit. The handlers of the
 * open hold plain pointers to Impl, so the transport must outlive them.
 */
#include "engine/net/ws_transport.hpp"

#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <chrono>
#include <optional>
#include <variant>

namespace engine::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

using PlainWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

struct WsTransport::Impl {
    asio::io_context& ioc;
    asio::ssl::context* tls;
    tcp::resolver resolver;
    // Empty until asyncOpen picks the kind. The stream lives on the heap, so the references that
    // handlers keep to it stay valid.
    std::variant<std::monostate, std::unique_ptr<PlainWs>, std::unique_ptr<TlsWs>> ws;
    SocketIoAddress address;
    OpenDone openDone;
    // Set by abort(): a step that completes after it (a resolve whose answer was already on its
    // way when it was cancelled) must not go on and open a new socket nobody will close.
    bool aborted = false;

    Impl(asio::io_context& c, asio::ssl::context* t) : ioc(c), tls(t), resolver(c) {}

    // Calls `f` with the stream, or not at all while there is none. An operation started before
    // asyncOpen therefore does nothing, and its callback never runs.
    template <class F>
    void visit(F&& f) {
        std::visit(
            [&](auto& p) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(p)>, std::monostate>) f(*p);
            },
            ws);
    }

    template <class Ws>
    void configure(Ws& s) {
        // The websocket layer has timers of its own, and a second timer on the TCP stream below
        // would interfere with them.
        beast::get_lowest_layer(s).expires_never();
        // Needs an open socket, which is why configure runs only after the connect. Without it,
        // small frames could be held back to be merged with later ones.
        beast::get_lowest_layer(s).socket().set_option(tcp::no_delay(true));
        // Liveness is judged by the Engine.IO heartbeat, so no idle timeout of the websocket's own.
        s.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        s.set_option(websocket::stream_base::decorator([](websocket::request_type& req) {
            req.set(beast::http::field::user_agent, "ride-engine-socketio");
        }));
        // The client enforces its payload cap itself, message by message, so an oversized
        // message can be skipped without failing the connection.
        s.read_message_max(0);
        // Each message goes out as a single websocket frame.
        s.auto_fragment(false);
    }

    template <class Ws>
    void upgrade(Ws& s) {
        configure(s);
        s.async_handshake(address.hostHeader(), address.target(), [this](beast::error_code ec) {
            finishOpen(ec, "upgrade");
        });
    }

    // The callback is moved out and cleared before it runs, so it is called at most once, even if
    // it calls back into the transport.
    void finishOpen(beast::error_code ec, std::string_view stage) {
        // A last step that succeeded just before abort() must not be reported as an open
        // connection.
        if (aborted && !ec) ec = asio::error::operation_aborted;
        auto done = std::move(openDone);
        openDone = nullptr;
        if (done) done(ec, stage);
    }

    void onConnected() {
        if (aborted) return finishOpen(asio::error::operation_aborted, "connect");
        if (auto* p = std::get_if<std::unique_ptr<PlainWs>>(&ws)) {
            upgrade(**p);
            return;
        }
        auto& s = *std::get<std::unique_ptr<TlsWs>>(ws);
        auto& ssl = s.next_layer();
        bool isIp = false;
        {
            boost::system::error_code ignored;
            asio::ip::make_address(address.host, ignored);
            isIp = !ignored;
        }
        // The server name extension carries host names only, so a literal IP address is not sent.
        if (!isIp) SSL_set_tlsext_host_name(ssl.native_handle(), address.host.c_str());
        ssl.set_verify_mode(asio::ssl::verify_peer);
        // A valid certificate chain alone would accept a certificate issued for some other host;
        // this also ties it to the host asked for. Both settings must be in place before the
        // handshake starts.
        ssl.set_verify_callback(asio::ssl::host_name_verification(address.host));
        ssl.async_handshake(asio::ssl::stream_base::client, [this, &s](beast::error_code ec) {
            if (ec || aborted) return finishOpen(ec ? ec : asio::error::operation_aborted, "tls");
            upgrade(s);
        });
    }
};

WsTransport::WsTransport(asio::io_context& ioc, asio::ssl::context* tls)
    : impl_(std::make_unique<Impl>(ioc, tls)) {}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
WsTransport::~WsTransport() = default;

void WsTransport::asyncOpen(const SocketIoAddress& address, OpenDone done) {
    auto& m = *impl_;
    // Kept as a copy, since the TLS and upgrade steps read it long after this call has returned.
    m.address = address;
    m.openDone = std::move(done);
    if (address.tls) {
        // This failure is reported before asyncOpen returns, unlike those of the later steps.
        if (!m.tls) return m.finishOpen(asio::error::no_protocol_option, "tls");
        m.ws = std::make_unique<TlsWs>(m.ioc, *m.tls);
    } else {
        m.ws = std::make_unique<PlainWs>(m.ioc);
    }
    m.resolver.async_resolve(address.host, address.port, [&m](beast::error_code ec, tcp::resolver::results_type r) {
        if (ec || m.aborted) return m.finishOpen(ec ? ec : asio::error::operation_aborted, "resolve");
        m.visit([&](auto& s) {
            // Tries the resolved endpoints in turn until one accepts.
            beast::get_lowest_layer(s).async_connect(r, [&m](beast::error_code ec2, const tcp::endpoint&) {
                if (ec2) return m.finishOpen(ec2, "connect");
                m.onConnected();
            });
        });
    });
}

// One call may deliver only part of a message; messageDone() tells whether the message is
// complete.
void WsTransport::asyncReadSome(beast::flat_buffer& buffer, std::size_t limit, ReadDone done) {
    impl_->visit([&](auto& s) { s.async_read_some(buffer, limit, std::move(done)); });
}

bool WsTransport::messageDone() const {
    // Without a stream there is no message under way, so the answer is true; gotText() answers
    // false.
    bool r = true;
    impl_->visit([&](auto& s) { r = s.is_message_done(); });
    return r;
}

bool WsTransport::gotText() const {
    bool r = false;
    impl_->visit([&](auto& s) { r = s.got_text(); });
    return r;
}

void WsTransport::asyncWriteText(const std::string& frame, Done done) {
    impl_->visit([&](auto& s) {
        s.text(true);
        s.async_write(asio::buffer(frame), [done = std::move(done)](beast::error_code ec, std::size_t) { done(ec); });
    });
}

void WsTransport::asyncClose(std::chrono::milliseconds timeout, Done done) {
    impl_->visit([&](auto& s) {
        auto opt = websocket::stream_base::timeout::suggested(beast::role_type::client);
        // In Beast this limit covers the closing handshake too, so it replaces the suggested value
        // for the wait on the peer's close frame.
        opt.handshake_timeout = timeout;
        s.set_option(opt);
        s.async_close(websocket::close_code::normal, std::move(done));
    });
}

// Does not call the open callback itself: the pending step completes and reports the error. The
// flag is never reset, so a transport that was aborted cannot be opened again.
void WsTransport::abort() {
    auto& m = *impl_;
    m.aborted = true;
    m.resolver.cancel();
    m.visit([](auto& s) {
        // Goes straight to the TCP socket, skipping the TLS and websocket goodbyes. Errors are
        // ignored because the socket may not be connected yet, or may already be closed.
        auto& sock = beast::get_lowest_layer(s).socket();
        boost::system::error_code ignored;
        sock.shutdown(tcp::socket::shutdown_both, ignored);
        sock.close(ignored);
    });
}

} // namespace engine::net
