#pragma once
// A bare websocket server on a loopback port, for peers that misbehave on purpose. Each accepted
// connection runs `script` on a thread of its own; stop() unblocks and joins them all.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <sys/socket.h>

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ride_test {

class RawWsServer {
public:
    using Ws = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;
    using Script = std::function<void(Ws& ws, int connectionIndex)>;

    // `receiveBuffer`: the accepted sockets' kernel receive buffer in bytes (0: the default),
    // set before the accept so a peer that stops reading fills up soon.
    explicit RawWsServer(Script script, int receiveBuffer = 0)
        : script_(std::move(script)), acceptor_(ioc_) {
        const boost::asio::ip::tcp::endpoint at{boost::asio::ip::make_address("127.0.0.1"), 0};
        acceptor_.open(at.protocol());
        if (receiveBuffer > 0) acceptor_.set_option(boost::asio::socket_base::receive_buffer_size(receiveBuffer));
        acceptor_.bind(at);
        acceptor_.listen();
        port_ = acceptor_.local_endpoint().port();
        acceptThread_ = std::thread([this] { acceptLoop(); });
    }
    ~RawWsServer() { stop(); }

    int port() const { return port_; }

    void stop() {
        {
            std::lock_guard lock(mu_);
            if (stopped_) return;
            stopped_ = true;
            // Plain shutdown(2) wakes the blocked threads; the sockets themselves stay theirs.
            ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
            for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
        }
        acceptThread_.join();
        for (auto& t : workers_) t.join();
    }

    // Reads and throws away frames until the client closes or stop() runs.
    static void drain(Ws& ws) {
        boost::beast::flat_buffer buf;
        boost::beast::error_code ec;
        while (!ec) {
            ws.read(buf, ec);
            buf.clear();
        }
    }

private:
    void acceptLoop() {
        for (int index = 0;; ++index) {
            boost::beast::error_code ec;
            boost::asio::ip::tcp::socket sock(ioc_);
            acceptor_.accept(sock, ec);
            std::lock_guard lock(mu_);
            if (ec || stopped_) return;
            fds_.push_back(sock.native_handle());
            // Kept until stop(), so no descriptor is closed (and reused) while stop() may touch it.
            auto ws = std::make_shared<Ws>(std::move(sock));
            conns_.push_back(ws);
            workers_.emplace_back([this, ws, index] {
                boost::beast::error_code e;
                ws->accept(e);
                if (e) return;
                try {
                    script_(*ws, index);
                } catch (const std::exception&) {
                    // The client went away mid-script; that is its right.
                }
            });
        }
    }

    Script script_;
    boost::asio::io_context ioc_;
    boost::asio::ip::tcp::acceptor acceptor_;
    int port_ = 0;
    std::mutex mu_;
    bool stopped_ = false;
    std::vector<int> fds_;
    std::vector<std::shared_ptr<Ws>> conns_;
    std::vector<std::thread> workers_;
    std::thread acceptThread_;
};

// A text frame from the server's side.
inline void sendText(RawWsServer::Ws& ws, const std::string& s) {
    ws.text(true);
    ws.write(boost::asio::buffer(s));
}

// Plays the server's half of the Engine.IO and Socket.IO handshake on namespace `nsp`: the open
// packet, the client's join, the namespace ack. With `checkJoin`, a join for anything but `nsp`
// without a payload throws before the ack.
inline void handshake(RawWsServer::Ws& ws, const std::string& nsp, int pingInterval, int pingTimeout, bool checkJoin) {
    sendText(ws, R"(0{"sid":"rawsid","upgrades":[],"pingInterval":)" + std::to_string(pingInterval) +
                     R"(,"pingTimeout":)" + std::to_string(pingTimeout) + R"(,"maxPayload":1000000})");
    boost::beast::flat_buffer buf;
    ws.read(buf);
    const std::string join = boost::beast::buffers_to_string(buf.data());
    if (checkJoin && join != "40" + nsp + ",") throw std::runtime_error("unexpected join " + join);
    sendText(ws, "40" + nsp + R"(,{"sid":"rawsocket"})");
}

} // namespace ride_test
