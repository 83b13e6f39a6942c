/*
 * Plays the host app and its rider against a running module, from the user info at the start to
 * the summary at the end. Texts from the module are queued by a callback and answered after each
 * frame, which is how the scene code, the sensor state and the start of the ride are passed on.
 * Once the ride has begun, readings come from a rider model or a recording, and periodic looks at
 * the race tell the autopilot when to tap. Timeouts and taps run on module time, while waiting for
 * the network is bounded in wall time.
 */
#include "host/sim_host.hpp"

#include "engine/util/text.hpp"
#include "session/scene_codes.hpp"
#include "session/scene_facts.hpp"
#include "host/sim_pk.hpp"
#include "host/sim_replay.hpp"
#include "host/sim_report.hpp"
#include "host/sim_rider_model.hpp"

#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <ostream>
#include <thread>

namespace host {

std::string originOf(const std::string& url) {
    auto scheme = url.find("://");
    auto start = scheme == std::string::npos ? 0 : scheme + 3;
    auto slash = url.find('/', start);
    return slash == std::string::npos ? url : url.substr(0, slash);
}

namespace {

using Clock = std::chrono::steady_clock;

double wallSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// One simulated ride: construct, prepare(), then run() once if prepare() succeeded. The session
// hooks itself into the runtime's callbacks and keeps a reference to the options, so both must
// outlive it.
class SimSession {
public:
    SimSession(Runtime& rt, const SimOptions& o, std::ostream& out) : rt_(rt), o_(o), out_(out), start_(Clock::now()) {
        virtual_ = rt.settings().virtualTime;
        // Texts are only queued here, since they can arrive in the middle of a frame or a call;
        // handleTexts answers them once control is back in the session.
        rt_.onHostText = [this](std::string_view t) { texts_.emplace_back(t); };
        previousSceneHook_ = rt_.world().onSceneActivated;
        // The earlier hook is still called, so another listener keeps seeing scene changes. The
        // loading scene is not stored, which leaves scene_ at the last real scene for the summary.
        rt_.world().onSceneActivated = [this, previous = previousSceneHook_](const std::string& s) {
            if (previous) previous(s);
            if (!engine::text::iequals(s, "loading")) scene_ = s;
            if (rt_.settings().printLog) event("scene " + s);
        };
        logReceiver_ = rt_.world().log().addReceiver([this](std::string_view t, engine::LogLevel level, std::string_view detail) {
            std::string line(t);
            if (!detail.empty()) line += " (" + std::string(detail) + ")";
            if (level == engine::LogLevel::Error) {
                ++errors_;
                // An error counts against the upload when it mentions the sport record and falls
                // between the final ranking and the way back to the app. Other errors are still
                // printed.
                if (finishedAt_ >= 0 && !backToApp_ && line.find("sport record") != std::string::npos) uploadErrors_.push_back(line);
                event("module error: " + line);
            } else if (rt_.settings().printLog) {
                event("log: " + line);
            }
        });
    }
    // The runtime outlives the session: nothing of it may call back in here afterwards.
    ~SimSession() {
        rt_.world().log().removeReceiver(logReceiver_);
        rt_.world().onSceneActivated = previousSceneHook_;
        rt_.onHostText = nullptr;
    }

    // Checks the options and builds either the replay or the rider model, never both. False means
    // the reason has been printed and run() must not be called.
    bool prepare() {
        if (!o_.replayFile.empty()) {
            std::string err;
            auto r = Replay::load(o_.replayFile, &err);
            if (!r) return fail("--replay: " + err);
            replay_ = std::make_unique<Replay>(std::move(*r));
        } else {
            RiderSettings rs;
            if (!o_.profile.empty()) {
                std::string err;
                auto p = SpeedProfile::parse(o_.profile, &err);
                if (!p) return fail("--profile: " + err);
                rs.profile = std::move(*p);
            }
            rs.machine = machineForScene(o_.sceneCode);
            rs.imperial = o_.imperial;
            rs.dragLevel = o_.dragLevel;
            model_ = std::make_unique<RiderModel>(std::move(rs), rt_.world().makeRng("sim.rider"));
        }
        // Written as a negation so that NaN is refused too. The period between readings is 1
        // divided by this rate.
        if (!(o_.readingsPerSecond > 0)) return fail("--rate must be above 0");
        if (const auto* code = session::findSceneCode(o_.sceneCode);
            code && session::sceneFacts(code->scene).kind == session::RideKind::Lobby)
            pk_ = std::make_unique<PkPilot>(rt_, [this](const std::string& e) { event(e); }, o_.recordPanelAfter + o_.backAfter);
        // The three values are sent as one comma-separated text. Going through avatar() means a
        // default picture address is checked as well.
        for (auto* f : {&o_.account, &o_.nick, &avatar()})
            if (f->find(',') != std::string::npos)
                return fail("the user info '" + *f + "' holds a comma, which would shift the fields that follow it");
        return true;
    }

    // Steps frames until the module goes back to the app, the runtime asks to quit or the
    // autopilot gives up. Returns 1 after giving up and 0 otherwise, even when the ride was
    // stopped early.
    int run() {
        auto& w = rt_.world();
        w.flush();  // the loading screen opens at time 0
        deliver("AppToOrvo", "obtainUserInfo", o_.account + "," + o_.nick + "," + avatar());
        while (!rt_.quitRequested && !backToApp_) {
            // A free ride starts only when the room answers, and the lobby and a shared head-to-head
            // race wait on the room server: those frames follow the wall clock, even in virtual time.
            frame(!virtual_ || (view_.freeRide && rideStart_ < 0) || (pk_ && pk_->wantsWallClock()));
            afterFrame();
            if (gaveUp_) break;
        }
        // Requests may still be pending when the module leaves, so they get a last chance to
        // finish before the upload outcome is worked out.
        if (backToApp_) settleNetwork("after the way back");
        view_ = race_;
        clearProgress();
        Summary s;
        s.scene = scene_;
        s.sceneCode = o_.sceneCode;
        s.race = race_;
        s.lastLine = lastLine_;
        s.readings = readings_;
        s.upload = uploadOutcome();
        if (backToApp_) s.ending = "backToApp";
        else if (gaveUp_) s.ending = "gave up: " + gaveUpWhy_;
        else if (rt_.quitAfter > 0 && w.time() >= rt_.quitAfter) s.ending = "stopped by --quit-after " + engine::text::number(rt_.quitAfter) + " before the ride was over";
        else s.ending = "the window was closed before the ride was over";
        out_ << summaryText(s);
        out_.flush();
        return gaveUp_ ? 1 : 0;
    }

private:
    // Worked out at first use and then kept, so the text checked in prepare() is the one that
    // run() sends.
    const std::string& avatar() {
        if (avatar_.empty()) avatar_ = o_.avatar.empty() ? originOf(rt_.settings().deployment.webBaseUrl) + "/avatars/3.jpg" : o_.avatar;
        return avatar_;
    }

    bool fail(const std::string& e) {
        std::cerr << "ride: " << e << "\n";
        return false;
    }

    double now() const { return rt_.world().time(); }

    // One frame. Paced by the wall clock unless the run is in virtual time and not waiting on
    // the network; a paced frame in virtual time still steps exactly one frame.
    void frame(bool paced) {
        if (paced) {
            auto slot = std::chrono::duration<double>(1.0 / double(rt_.settings().fps));
            // A slot already in the past is moved up to now, so a slow frame is not followed by a
            // burst. At 60 fps, after a 50 ms frame the next starts at once and the one after it
            // about 17 ms later.
            nextSlot_ = std::max(nextSlot_, Clock::now());
            std::this_thread::sleep_until(nextSlot_);
            nextSlot_ += std::chrono::duration_cast<Clock::duration>(slot);
        }
        if (virtual_) {
            rt_.frame(rt_.frameTicks());
            return;
        }
        // Here the step is the wall time gone by since start_, so a late frame covers more module
        // time. The virtual branch above ignores elapsed time.
        rt_.frameToWallClock(start_);
    }

    // The order matters: texts come first so that a gameBegin from this frame sets the reading
    // schedule before telemetry is fed, and the look comes before the autopilot so that it acts on
    // a fresh view when one is due.
    void afterFrame() {
        handleTexts();
        feedTelemetry();
        if (now() >= nextLook_) {
            look();
            nextLook_ = now() + 0.25;
        }
        if (o_.autopilot) pk_ ? headToHeadAutopilot() : autopilot();
        progress();
    }

    void deliver(std::string_view target, std::string_view op, const std::string& arg) {
        if (auto err = rt_.call(target, op, arg)) event("could not call " + std::string(target) + "." + std::string(op) + ": " + *err);
        // The call flushes the world, so the module's reply may already be queued; it is answered
        // now rather than a frame later.
        handleTexts();
    }

    void handleTexts() {
        while (!texts_.empty()) {
            // The text is taken off the queue before it is handled, because hostText can deliver a
            // call, which enters this loop again. Otherwise the inner loop would handle the same
            // text a second time.
            std::string t = std::move(texts_.front());
            texts_.pop_front();
            hostText(t);
        }
    }

    void hostText(const std::string& t) {
        if (t == "loadSceneType") {
            if (codeSent_ >= 0) return;  // one code per ride: the module ignores later ones
            codeSent_ = now();
            event("module: loadSceneType -> obtainSceneType " + o_.sceneCode);
            deliver("AppToOrvo", "obtainSceneType", o_.sceneCode);
        } else if (t == "tellMeBleState" || t == "connectToBle") {
            event("module: " + t + " -> obtainBleState True");
            deliver("AppToOrvo", "obtainBleState", "True");
        } else if (t == "gameBegin") {
            // A repeated gameBegin keeps the first start time. The first model reading is due one
            // period later, for instance 0.5 s after the start at 2 readings a second.
            if (rideStart_ < 0) {
                rideStart_ = now();
                nextReading_ = rideStart_ + 1 / o_.readingsPerSecond;
            }
            event("module: gameBegin, the ride starts" + std::string(replay_ ? " (replaying " + o_.replayFile + ")" : ""));
        } else if (t.rfind("changeDrag@", 0) == 0) {
            // The prefix "changeDrag@" is 11 characters long, so the number starts at index 11.
            // For the model, "changeDrag@250" is clamped to level 100; a replay has no model and
            // the level is merely printed.
            auto level = engine::text::parseInt(std::string_view(t).substr(11));
            if (!level) return event("module: " + t + " names no resistance level; the machine keeps its level");
            if (model_) model_->setDragLevel(int(std::clamp(*level, 0LL, 100LL)));
            event("module: " + t + " -> resistance level " + std::to_string(model_ ? model_->dragLevel() : int(*level)));
        } else if (t == "backToApp") {
            backToApp_ = true;
            event("module: backToApp");
        } else {
            event("module: " + t);
        }
    }

    void send(const std::string& line) {
        lastLine_ = line;
        ++readings_;
        deliver("AppToOrvo", "obtainBleData", line);
    }

    void feedTelemetry() {
        if (rideStart_ < 0) return;
        if (replay_) {
            // Recorded lines are timed from the start of the ride, not of the run, so time spent
            // loading does not use up the recording.
            for (auto* r : replay_->due(now() - rideStart_)) send(r->line);
            if (replay_->finished() && !replayEnded_) {
                replayEnded_ = true;
                event("the recording ends here (" + std::to_string(readings_) + " readings)");
            }
            return;
        }
        double period = 1 / o_.readingsPerSecond;
        // One frame may owe several readings: at 4 a second, a step of half a second sends two.
        // Adding the period to the due time, not to now(), keeps the rate from drifting, and the
        // small tolerance stops rounding from pushing a reading into the next frame.
        while (now() + 1e-9 >= nextReading_) {
            model_->advance(period);
            send(model_->telemetryLine());
            nextReading_ += period;
        }
    }

    // Refreshes what the autopilot and the summary know. race_ is replaced while a race is
    // showing, or by the pilot's exit view, so the last result survives after the race scene is
    // gone.
    void look() {
        RaceView v = pk_ ? pk_->view() : readRace(rt_);
        if (v.inRace) race_ = v;
        else if (pk_ && pk_->exitView()) race_ = *pk_->exitView();
        view_ = v;
        // A line per lap, so that a run too fast to watch still tells how the race went.
        if (v.started && v.crossings > lapsSeen_) {
            lapsSeen_ = v.crossings;
            // The lap printed is the one just begun: with 3 crossings needed, the first prints
            // "lap 2/3" and the third prints nothing because the race is over. Several crossings
            // between two looks give one line.
            if (!v.crossingsNeeded || v.crossings < v.crossingsNeeded)
                event("lap " + std::to_string(v.crossings + 1) + (v.crossingsNeeded ? "/" + std::to_string(v.crossingsNeeded) : "") +
                      ": rank " + (v.rank ? std::to_string(v.rank) : std::string("-")) + ", " + v.distance + " " +
                      engine::text::lower(v.distanceUnit));
        }
        // Recorded once; the time of this look starts the delays before the autopilot's taps.
        if (v.complete && finishedAt_ < 0) {
            finishedAt_ = now();
            event("final ranking: place " + (v.rank ? std::to_string(v.rank) : std::string("?")) + " of " + std::to_string(v.riders));
        }
    }

    // Walks an ordinary ride through its stages, each marked by a time that stays -1 until
    // reached: code sent, ride started, finished, record panel opened. Both limits end the run
    // through giveUp, and the ride limit stops applying once the way back has been tapped.
    void autopilot() {
        double t = now();
        if (rideStart_ < 0) {
            if (codeSent_ >= 0 && t - codeSent_ > o_.startWithin)
                giveUp("the ride did not start within " + engine::text::number(o_.startWithin) + " s of module time");
            return;
        }
        if (!left_ && t - rideStart_ > o_.rideWithin) {
            giveUp("the ride did not end within " + clockText((long long)o_.rideWithin) + " of module time");
            return;
        }
        if (view_.freeRide) return freeRidePilot(t);
        if (finishedAt_ < 0) return;
        if (panelAt_ < 0) {
            if (t < finishedAt_ + o_.recordPanelAfter) return;
            panelAt_ = t;
            event("tap: the record panel (MainCanvas showRecordPanal)");
            deliver("MainCanvas", "showRecordPanal", "");
            return;
        }
        if (!left_ && t >= panelAt_ + o_.backAfter) {
            // The upload is settled and the race looked at again before the tap, because leaving
            // takes the race view away. Frames stepped while settling do not run the autopilot, so
            // this branch cannot be entered twice.
            settleNetwork("for the record upload");
            look();
            left_ = true;
            event("tap: back to the host app (MainCanvas goBackToApp)");
            deliver("MainCanvas", "goBackToApp", "");
        }
    }

    // The lobby and the head-to-head race: the pilot taps a room, then, once the results are
    // up, the way back to the lobby and from there to the host.
    void headToHeadAutopilot() {
        double t = now();
        if (rideStart_ < 0 && codeSent_ >= 0 && t - codeSent_ > o_.startWithin) {
            giveUp("the race did not start within " + engine::text::number(o_.startWithin) + " s of module time");
            return;
        }
        // The ride limit holds until the pilot has left for the host, so time spent on the results
        // and back in the lobby counts towards it.
        if (rideStart_ >= 0 && !pk_->leftForHost() && t - rideStart_ > o_.rideWithin) {
            giveUp("the race did not end within " + clockText((long long)o_.rideWithin) + " of module time");
            return;
        }
        pk_->step(t);
    }

    // A free ride has no finish: the rider leaves when the speed profile is over, confirms the
    // exit question, looks at the end record panel, and goes back.
    void freeRidePilot(double t) {
        if (finishedAt_ < 0) {
            // The exit is requested once. The wait for finishedAt_ then spans later frames, until
            // a look finds the ride complete.
            if (t - rideStart_ < freeRideSeconds() || exitAsked_) return;
            exitAsked_ = true;
            event("tap: leave the free ride (FreeMotionUICtrl showExitGame, then exitRace)");
            deliver("FreeMotionUICtrl", "showExitGame", "");
            deliver("FreeMotionUICtrl", "exitRace", "");
            return;
        }
        if (!left_ && t >= finishedAt_ + o_.backAfter) {
            settleNetwork("for the record upload");
            look();
            left_ = true;
            event("tap: back to the host app (FreeMotionUICtrl goBackToLobby)");
            deliver("FreeMotionUICtrl", "goBackToLobby", "");
        }
    }
    double freeRideSeconds() const {
        // A recording has no length known here, so the ride counts as endless until its last line
        // is sent; then 0 makes the exit due at once.
        if (replay_) return replay_->finished() ? 0 : 1e18;
        return model_ ? model_->settings().profile.totalSeconds() : 0;
    }

    void giveUp(const std::string& why) {
        gaveUp_ = true;
        gaveUpWhy_ = why;
        event("giving up: " + why);
    }

    // Network requests run on their own threads in real time: until none is pending, within a
    // bound, step frames paced by the wall clock, or in virtual time only take the completions
    // in, so that module time stands still however long the network takes and a seeded run
    // repeats exactly.
    void settleNetwork(const char* what) {
        // The queue counts as idle when no request is pending. The wait also ends after
        // networkWait seconds of wall time or when a quit is requested, so a hanging server cannot
        // hold the run for good.
        auto& q = rt_.world().mainQueue();
        // Whether the answer is in yet is wall time; a virtual-time run says it waits either way,
        // so that its output repeats exactly.
        if (q.idle() && !virtual_) return;
        event(std::string("waiting ") + what);
        auto begin = Clock::now();
        while (!q.idle() && wallSince(begin) < o_.networkWait && !rt_.quitRequested) {
            if (virtual_) {
                // With no completion to take in, the thread sleeps 1 ms instead of spinning. The
                // flush then runs work the completions deferred, without moving module time.
                if (q.drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                rt_.world().flush();
            } else {
                frame(true);
            }
            handleTexts();
            progress();
        }
        if (!q.idle()) {
            networkTimedOut_ = true;
            event("the network was still busy after " + engine::text::number(o_.networkWait) + " s; going on");
        }
    }

    std::string uploadOutcome() const {
        return host::uploadOutcome({race_.complete, race_.uploads, uploadErrors_, networkTimedOut_, o_.networkWait, race_.freeRide});
    }

    // --- what the person at the terminal sees

    void event(const std::string& text) {
        // The progress line has no line break, so it is wiped first; otherwise the event would be
        // printed onto its end in a shared terminal.
        clearProgress();
        char t[32];
        std::snprintf(t, sizeof t, "%8.1f s  ", now());
        out_ << t << text << "\n";
        out_.flush();
    }

    void progress() {
        if (!o_.progress) return;
        // Redrawn at most every 0.2 s of wall time, since a virtual-time run can pass through many
        // frames in that span. A line wiped by an event is redrawn without waiting.
        if (progressShown_ && wallSince(lastProgress_) < 0.2) return;
        lastProgress_ = Clock::now();
        std::string line = progressText(view_, lastLine_, view_.seconds);
        std::cerr << "\r" << line << "\033[K" << std::flush;
        progressShown_ = true;
    }

    void clearProgress() {
        if (!progressShown_) return;
        std::cerr << "\r\033[K" << std::flush;
        progressShown_ = false;
    }

    Runtime& rt_;
    const SimOptions& o_;
    std::ostream& out_;
    Clock::time_point start_, nextSlot_{}, lastProgress_{};
    bool virtual_ = false;
    int logReceiver_ = 0;
    std::function<void(const std::string&)> previousSceneHook_;
    std::string avatar_;
    std::unique_ptr<RiderModel> model_;
    std::unique_ptr<Replay> replay_;
    std::unique_ptr<PkPilot> pk_;   // the lobby's scene code only
    std::deque<std::string> texts_;
    std::string scene_, lastLine_;
    long long readings_ = 0;
    int lapsSeen_ = 0;
    int errors_ = 0;
    std::vector<std::string> uploadErrors_;
    RaceView view_, race_;   // the latest look, and the latest look at a race
    // Module times in seconds; -1 means the event has not happened yet, so tests against 0 tell
    // the stages apart.
    double codeSent_ = -1, rideStart_ = -1, nextReading_ = 0, nextLook_ = 0;
    double finishedAt_ = -1, panelAt_ = -1;
    bool exitAsked_ = false;
    bool left_ = false, backToApp_ = false, replayEnded_ = false, gaveUp_ = false, networkTimedOut_ = false;
    bool progressShown_ = false;
    std::string gaveUpWhy_;
};

} // namespace

// Returns 2 when the options are refused, before any frame has run; otherwise the result of run().
int runSimHost(Runtime& rt, const SimOptions& opts, std::ostream& out) {
    SimSession s(rt, opts, out);
    if (!s.prepare()) return 2;
    return s.run();
}

} // namespace host
