#pragma once
// A real HTTP/1.1 server on 127.0.0.1 and a free port, for tests. It runs on its own thread,
// records every request it reads (method, target, headers, body) and answers from rules set
// per path: a fixed reply, or a handler. Paths without a rule get 404. A path may be held:
// its requests are recorded at once but answered only on release(), so a test can keep a
// request in flight for as long as it needs without relying on timing.
//
//   HttpTestServer srv;
//   srv.route("/api/save", 200, R"({"ok":true})");
//   ... send to srv.url("/api/save") ...
//   srv.waitForRequests(1);
//   EXPECT_EQ(srv.requests()[0].body, "a=1&b=2");
#include <utility> // first: this Boost's coroutine support uses std::exchange without including it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace test_support {

struct RecordedRequest {
    std::string method;
    std::string target; // as sent, with the query
    std::string path;   // target without the query
    std::vector<std::pair<std::string, std::string>> headers; // in the order received
    std::string body;

    // First header of that name, compared case-insensitively.
    std::optional<std::string> header(std::string_view name) const {
        for (const auto& [n, v] : headers)
            if (std::equal(n.begin(), n.end(), name.begin(), name.end(),
                           [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                       std::tolower(static_cast<unsigned char>(b)); }))
                return v;
        return std::nullopt;
    }
};

struct Reply {
    unsigned status = 200;
    std::string body;
    std::string contentType = "text/plain";
    std::vector<std::pair<std::string, std::string>> headers = {};
    bool chunked = false;                    // send the body with chunked transfer coding
    bool cutShort = false;                   // announce the full length, send half, close
    bool hangUp = false;                     // close the connection without a byte of answer
    std::chrono::milliseconds delay{0};      // wait before answering
};

class HttpTestServer {
public:
    using Handler = std::function<Reply(const RecordedRequest&)>;

    HttpTestServer() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        port_ = acceptor_.local_endpoint().port();
        boost::asio::co_spawn(io_, acceptLoop(), boost::asio::detached);
        thread_ = std::thread([this] { io_.run(); });
    }

    ~HttpTestServer() {
        io_.stop();
        thread_.join();
    }

    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    unsigned short port() const { return port_; }
    std::string url(std::string_view target = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
    }

    void route(std::string path, unsigned status, std::string body, std::string contentType = "application/json") {
        Reply r;
        r.status = status;
        r.body = std::move(body);
        r.contentType = std::move(contentType);
        route(std::move(path), std::move(r));
    }
    void route(std::string path, Reply reply) {
        route(std::move(path), Handler([reply = std::move(reply)](const RecordedRequest&) { return reply; }));
    }
    void route(std::string path, Handler handler) {
        std::lock_guard lock(mu_);
        routes_[std::move(path)] = std::move(handler);
    }

    void hold(std::string path) {
        std::lock_guard lock(mu_);
        held_[std::move(path)];
    }
    void release(const std::string& path) {
        std::vector<std::shared_ptr<boost::asio::steady_timer>> waiting;
        {
            std::lock_guard lock(mu_);
            auto it = held_.find(path);
            if (it == held_.end()) return;
            waiting = std::move(it->second);
            held_.erase(it);
        }
        // Timers belong to the server thread; an expiry in the past also lets through a wait
        // that has not started yet.
        boost::asio::post(io_, [waiting] {
            for (auto& t : waiting) t->expires_at(boost::asio::steady_timer::time_point::min());
        });
    }

    std::vector<RecordedRequest> requests() const {
        std::lock_guard lock(mu_);
        return requests_;
    }
    std::vector<RecordedRequest> requests(std::string_view path) const {
        std::vector<RecordedRequest> out;
        std::lock_guard lock(mu_);
        for (const auto& r : requests_)
            if (r.path == path) out.push_back(r);
        return out;
    }
    std::size_t requestCount() const {
        std::lock_guard lock(mu_);
        return requests_.size();
    }
    // Blocks until at least `n` requests were read; false if that took longer than `limit`
    // (a safety net against hanging, not a measurement).
    bool waitForRequests(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        std::unique_lock lock(mu_);
        return arrived_.wait_for(lock, limit, [&] { return requests_.size() >= n; });
    }

private:
    using tcp = boost::asio::ip::tcp;
    template <class T> using awaitable = boost::asio::awaitable<T>;

    awaitable<void> acceptLoop() {
        for (;;) {
            boost::system::error_code ec;
            tcp::socket socket = co_await acceptor_.async_accept(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
            if (ec) co_return;
            boost::asio::co_spawn(io_, session(std::move(socket)), boost::asio::detached);
        }
    }

    awaitable<void> session(tcp::socket socket) {
        namespace http = boost::beast::http;
        boost::beast::flat_buffer buffer;
        boost::system::error_code ec;
        for (;;) {
            http::request_parser<http::string_body> parser;
            parser.body_limit(64 * 1024 * 1024);
            co_await http::async_read(socket, buffer, parser, boost::asio::redirect_error(boost::asio::use_awaitable, ec));
            if (ec) co_return;
            http::request<http::string_body> req = parser.release();

            RecordedRequest rec;
            rec.method = std::string(req.method_string());
            rec.target = std::string(req.target());
            rec.path = rec.target.substr(0, rec.target.find('?'));
            for (const auto& field : req) rec.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
            rec.body = req.body();

            Handler handler;
            std::shared_ptr<boost::asio::steady_timer> gate;
            {
                std::lock_guard lock(mu_);
                requests_.push_back(rec);
                if (auto it = routes_.find(rec.path); it != routes_.end()) handler = it->second;
                if (auto it = held_.find(rec.path); it != held_.end()) {
                    gate = std::make_shared<boost::asio::steady_timer>(io_, boost::asio::steady_timer::time_point::max());
                    it->second.push_back(gate);
                }
            }
            arrived_.notify_all();
            if (gate) co_await gate->async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));

            Reply reply;
            if (!handler) {
                reply.status = 404;
                reply.body = "no route for " + rec.path;
            } else {
                try {
                    reply = handler(rec);
                } catch (const std::exception& e) {
                    reply = Reply{};
                    reply.status = 500;
                    reply.body = e.what();
                }
            }
            if (reply.delay.count() > 0) {
                boost::asio::steady_timer wait(io_, reply.delay);
                co_await wait.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ec));
            }

            if (reply.hangUp) {
                socket.shutdown(tcp::socket::shutdown_both, ec);
                co_return;
            }
            if (reply.cutShort) {
                std::string raw = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Type: " + reply.contentType +
                                  "\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n" +
                                  reply.body.substr(0, reply.body.size() / 2);
                co_await boost::asio::async_write(socket, boost::asio::buffer(raw),
                                                  boost::asio::redirect_error(boost::asio::use_awaitable, ec));
                socket.shutdown(tcp::socket::shutdown_both, ec);
                co_return;
            }

            http::response<http::string_body> res{static_cast<http::status>(reply.status), req.version()};
            res.set(http::field::content_type, reply.contentType);
            for (const auto& [n, v] : reply.headers) res.set(n, v);
            res.keep_alive(req.keep_alive());
            res.body() = std::move(reply.body);
            if (reply.chunked)
                res.chunked(true);
            else
                res.prepare_payload();
            co_await http::async_write(socket, res, boost::asio::redirect_error(boost::asio::use_awaitable, ec));
            if (ec || !res.keep_alive()) co_return;
        }
    }

    boost::asio::io_context io_;
    tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    mutable std::mutex mu_;
    mutable std::condition_variable arrived_;
    std::map<std::string, Handler> routes_;
    std::map<std::string, std::vector<std::shared_ptr<boost::asio::steady_timer>>> held_;
    std::vector<RecordedRequest> requests_;
    std::thread thread_;
};

} // namespace test_support
