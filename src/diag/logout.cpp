#include "diag/logout.hpp"

#include "engine/world/world.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace diag {

namespace {
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}
} // namespace

void Logout::Log(const std::vector<std::string>& objs) {
    std::string joined;
    for (std::size_t i = 0; i < objs.size(); ++i) {
        if (i) joined += ", ";
        joined += objs[i];
    }
    if (mLines.size() >= kMaxLines) mLines.pop_front();
    mLines.push_back(std::move(joined));
}

void Logout::HandleLog(std::string_view logString, std::string_view stackTrace, engine::LogLevel type) {
    if (fileFull_) ++droppedMessages;
    else if (!reporting_ || !writeFailing_) mWriteTxt.emplace_back(logString);
    // While the file cannot be written the list would grow by a message a frame: keep the
    // newest and count the rest.
    while (mWriteTxt.size() > kMaxPending) {
        mWriteTxt.pop_front();
        ++droppedMessages;
    }
    if (type == engine::LogLevel::Error) {
        Log({std::string(logString)});
        Log({std::string(stackTrace)});
    }
}

void Logout::start() {
    outpath = world().dataDir / "outLog.txt";
    std::error_code ec;
    std::filesystem::create_directories(world().dataDir, ec);
    fileFull_ = false;
    receiver_ = world().log().addReceiver([this](std::string_view t, engine::LogLevel l, std::string_view d) { HandleLog(t, d, l); });
    // Each scene starts a fresh file, but the last one is kept one generation, so what the
    // previous ride did (its upload result above all) can still be read after it ended.
    if (std::filesystem::exists(outpath, ec)) {
        std::filesystem::rename(outpath, previousPath(), ec);
        if (ec) {
            world().log().error("cannot keep the previous log file as " + previousPath().string() + ": " + ec.message());
            std::filesystem::remove(outpath, ec);
        }
    }
}

std::filesystem::path Logout::previousPath() const {
    return std::filesystem::path(outpath).replace_filename("outLog.1.txt");
}

void Logout::onDestroy() {
    if (receiver_) world().log().removeReceiver(receiver_);
    receiver_ = 0;
}

void Logout::update(float) { flushToFile(); }

void Logout::flushToFile() {
    if (mWriteTxt.empty()) return;
    // The file is opened for each message, so a message is never half in the file and half
    // waiting: what is written leaves the list, what failed stays for the next frame. Plain
    // descriptors, not stdio streams: a line written costs the frame no allocation.
    const std::size_t n = mWriteTxt.size();
    for (std::size_t i = 0; i < n && !mWriteTxt.empty(); ++i) {
        const int fd = ::open(outpath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        struct stat st {};
        bool ok = fd >= 0 && ::fstat(fd, &st) == 0;
        if (ok && st.st_size == 0) ok = writeAll(fd, "\xEF\xBB\xBF");
        const std::string& msg = mWriteTxt.front();
        const std::size_t size = std::size_t(st.st_size) + (st.st_size == 0 ? 3 : 0);
        const bool full = size + msg.size() + 1 > kMaxFileBytes;
        if (ok && !full) ok = writeAll(fd, msg) && writeAll(fd, "\n");
        if (ok && full)
            ok = writeAll(fd, "the log file reached " + std::to_string(size) +
                                  " bytes; the rest of this run's messages are left out of it\n");
        if (fd >= 0 && ::close(fd) != 0) ok = false;
        if (!ok) return reportFile(false);
        reportFile(true);
        if (full) {
            fileFull_ = true;
            droppedMessages += mWriteTxt.size();
            mWriteTxt.clear();
            return;
        }
        mWriteTxt.pop_front();
    }
}

void Logout::reportFile(bool writable) {
    if (writable != writeFailing_) return;   // nothing changed
    writeFailing_ = !writable;
    reporting_ = true;
    if (writable) world().log().log("the log file " + outpath.string() + " can be written again");
    else world().log().error("cannot write the log file " + outpath.string());
    reporting_ = false;
}

std::span<const engine::Field> Logout::fields() const {
    static constexpr engine::Field fs[] = {
        {"outpath", [](const engine::Behaviour& b) { return static_cast<const Logout&>(b).outpath.string(); }},
        {"lines", [](const engine::Behaviour&) { return std::to_string(mLines.size()); }},
        {"pending", [](const engine::Behaviour&) { return std::to_string(mWriteTxt.size()); }},
        {"dropped", [](const engine::Behaviour&) { return std::to_string(droppedMessages); }},
    };
    return fs;
}

} // namespace diag
