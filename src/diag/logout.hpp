#pragma once
// Mirrors the log: every message into "outLog.txt" in the data folder, errors on screen in red.
#include "engine/core/log.hpp"
#include "engine/world/behaviour.hpp"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace diag {

class Logout : public engine::Cloneable<Logout> {
public:
    // Process-wide: they outlive scene changes.
    inline static std::deque<std::string> mLines;       // on screen, oldest first, at most 21
    inline static std::deque<std::string> mWriteTxt;    // waiting for the file
    inline static std::size_t droppedMessages = 0;      // messages given up: while the file failed, or past its cap
    static constexpr std::size_t kMaxLines = 21;
    static constexpr std::size_t kMaxPending = 2000;
    // One run's file holds at most this much (a flood of failures must not fill the disk); past
    // it one line says the rest is left out, and later messages only reach the screen.
    static constexpr std::size_t kMaxFileBytes = 4'000'000;

    std::filesystem::path outpath;
    std::filesystem::path previousPath() const;   // the scene before's file, kept one generation

    static void Log(const std::vector<std::string>& objs);
    void HandleLog(std::string_view logString, std::string_view stackTrace, engine::LogLevel type);

    void start() override;
    void update(float) override;
    void onDestroy() override;
    std::string_view typeName() const override { return "Logout"; }
    std::span<const engine::Field> fields() const override;

private:
    void flushToFile();
    void reportFile(bool writable);
    int receiver_ = 0;
    // While the file cannot be written that is said once (and once more when it can again); the
    // saying itself never takes a place in the pending list, which is for the real messages.
    bool writeFailing_ = false;
    bool reporting_ = false;
    bool fileFull_ = false;
};

} // namespace diag
