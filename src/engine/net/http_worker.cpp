/*
 * Runs the transfers on one thread around a libcurl multi handle. Other threads only add to two
 * lists under the mutex and wake the loop; each pass takes both lists, starts jobs, applies
 * cancels, drives the transfers and reports those that ended. Once `stop_` is seen, whatever is
 * queued or running goes unreported.
 */
#include "engine/net/http_worker.hpp"

#include "engine/net/curl_on_demand.hpp"
#include "engine/net/http_transfer.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace engine::net {

namespace {

// Only bounds how long an idle loop sleeps; new work and shutdown wake the loop at once.
constexpr int kPollMs = 1000;

// The easy handle must be removed from the multi handle before an entry is erased, because
// destroying the transfer cleans that handle up.
struct Running {
    RequestId id;
    std::unique_ptr<HttpTransfer> transfer;
    ActivityToken activity;
};

} // namespace

HttpWorker::HttpWorker(Finished finished) : finished_(std::move(finished)) {
    // Reference-counted by libcurl, so several clients may coexist.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        const std::string why = curlUnavailable();
        throw std::runtime_error(why.empty() ? "libcurl failed to start" : why);
    }
    multi_ = curl_multi_init();
    if (!multi_) {
        // The destructor does not run when the constructor throws, so the global init is undone
        // here.
        curl_global_cleanup();
        throw std::runtime_error("libcurl failed to create a multi handle");
    }
    // Started last: run() uses `multi_` at once, and a throw above leaves no thread to join.
    thread_ = std::thread([this] { run(); });
}

HttpWorker::~HttpWorker() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    curl_multi_wakeup(multi_);
    // The loop uses the multi handle until it exits, so the join comes before the cleanup.
    thread_.join();
    curl_multi_cleanup(multi_);
    curl_global_cleanup();
}

void HttpWorker::submit(RequestId id, HttpRequest request, ActivityToken activity) {
    {
        std::lock_guard lock(mu_);
        incoming_.push_back({id, std::move(request), std::move(activity)});
    }
    curl_multi_wakeup(multi_);
}

void HttpWorker::cancel(RequestId id) {
    {
        std::lock_guard lock(mu_);
        cancels_.push_back(id);
    }
    curl_multi_wakeup(multi_);
}

void HttpWorker::run() {
    std::vector<Running> running;
    auto drop = [&](std::vector<Running>::iterator it) {
        curl_multi_remove_handle(multi_, it->transfer->handle());
        it->transfer->abandon();
        running.erase(it);
    };
    for (;;) {
        std::vector<Job> jobs;
        std::vector<RequestId> cancels;
        {
            std::lock_guard lock(mu_);
            if (stop_) break;
            // Swapping keeps the lock short, so submit and cancel never wait for network work.
            jobs.swap(incoming_);
            cancels.swap(cancels_);
        }
        for (Job& job : jobs) {
            auto transfer = std::make_unique<HttpTransfer>(std::move(job.request));
            std::string error;
            if (!transfer->prepare(error) || curl_multi_add_handle(multi_, transfer->handle()) != CURLM_OK) {
                transfer->abandon();
                HttpResponse failed;
                failed.networkError = true;
                failed.error = error.empty() ? "cannot start the transfer" : error;
                finished_(job.id, std::move(failed), std::move(job.activity));
                continue;
            }
            running.push_back({job.id, std::move(transfer), std::move(job.activity)});
        }
        // Cancels come after the new jobs: if 7 is submitted and cancelled during one poll, both
        // lists arrive together, and 7 must be in `running` to be found. An id that has already
        // finished matches nothing.
        for (RequestId id : cancels) {
            auto it = std::find_if(running.begin(), running.end(), [id](const Running& r) { return r.id == id; });
            if (it != running.end()) drop(it);
        }

        int active = 0;
        curl_multi_perform(multi_, &active);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            auto it = std::find_if(running.begin(), running.end(),
                                   [easy = msg->easy_handle](const Running& r) { return r.transfer->handle() == easy; });
            if (it == running.end()) continue;
            const CURLcode result = msg->data.result; // msg is invalid once the handle is removed
            curl_multi_remove_handle(multi_, it->transfer->handle());
            HttpResponse response = it->transfer->finish(result);
            // Id and token are taken out first, since the erase destroys the entry `it` points to.
            RequestId id = it->id;
            ActivityToken activity = std::move(it->activity);
            running.erase(it);
            finished_(id, std::move(response), std::move(activity));
        }
        // A wakeup sent while the loop is busy is not lost: it makes this poll return at once.
        curl_multi_poll(multi_, nullptr, 0, kPollMs, nullptr);
    }
    while (!running.empty()) drop(running.begin());
}

} // namespace engine::net
