#pragma once
// The rider's part in the lobby and the head-to-head race, for the simulated host: taps the
// first room that admits riders, waits through the waiting room and the race, leaves for the
// lobby once the results are up, and goes back to the host from there.
#include "host/runtime.hpp"
#include "host/sim_report.hpp"

#include <functional>
#include <optional>
#include <string>

namespace host {

class PkPilot {
public:
    using Say = std::function<void(const std::string&)>;
    // `resultsFor`: seconds the results stay up before the rider leaves for the lobby.
    PkPilot(Runtime& rt, Say say, double resultsFor) : rt_(rt), say_(std::move(say)), resultsFor_(resultsFor) {}

    // One look after a frame; makes the taps that are due.
    void step(double now);
    // The room server is part of what happens next: frames must follow the wall clock.
    bool wantsWallClock() const;
    // The race as the screen shows it.
    RaceView view() const;
    bool leftForHost() const { return leftForHost_; }
    // The race as it stood when the rider left it, its upload counted; null before that.
    const RaceView* exitView() const { return leftRace_ ? &atExit_ : nullptr; }

private:
    std::string get(std::string_view target, std::string_view field) const;
    void tap(const std::string& why, std::string_view target, std::string_view op, std::string_view arg = {});
    void pickRoom(double now);

    Runtime& rt_;
    Say say_;
    double resultsFor_;
    int lobbyVisits_ = 0;
    bool inLobby_ = false;
    std::string tappedRoom_;
    double tappedAt_ = -1;
    double resultsAt_ = -1;
    bool leftRace_ = false, leftForHost_ = false;
    int roomTries_ = 0;
    RaceView atExit_;
};

} // namespace host
