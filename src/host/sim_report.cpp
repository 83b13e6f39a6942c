/*
 * Collects the state of a ride from the module's fields and words it for the progress line and the
 * closing summary. Reading comes first: the kind of ride is settled, then a RaceView is filled.
 * The text functions work from that view and the facts passed to them, without asking the module
 * again. Absent fields arrive as 0 or empty text, so the wording has to cope with both.
 */
#include "host/sim_report.hpp"

#include "engine/util/text.hpp"

#include <sstream>

namespace host {

namespace {
// An absent field and one that is not a number both give 0, so callers cannot tell either from a
// real zero.
int intOf(const std::optional<std::string>& s) {
    auto v = s ? engine::text::parseInt(*s) : std::nullopt;
    return v ? int(*v) : 0;
}

// Speed and unit as the machine last reported them.
std::string speedOf(const std::string& line) {
    auto f = engine::text::split(line, ',');
    // The unit flag is the sixth field, so a shorter line, such as the empty one before the first
    // reading, shows a dash.
    if (f.size() < 6) return "-";
    return std::string(f[0]) + (f[5] == "1" ? " mph" : " km/h");
}
}

// Empty pieces count towards the place too, and the first marked row wins. "Ann,Bob*,Cid" returns
// 2 and appends Ann, Bob and Cid, the mark removed; names may be null and is not cleared first.
int markedPlace(const std::string& rows, std::vector<std::string>* names) {
    int place = 0, i = 0;
    for (std::string_view r : engine::text::split(rows, ',')) {
        ++i;
        bool mine = !r.empty() && r.back() == '*';
        if (mine) { r.remove_suffix(1); if (!place) place = i; }
        if (names) names->emplace_back(r);
    }
    return place;
}

// A free ride: the ranking of everybody in the room and the ride's own clock.
static RaceView readFreeRide(Runtime& rt) {
    RaceView v;
    v.inRace = v.freeRide = true;
    // The ride counts as started once the module names the user's own rider.
    v.started = !rt.get("FreeMotionInit", "ownRider", nullptr).value_or("").empty();
    v.complete = rt.get("FreeMotionUICtrl", "gameIsOver", nullptr).value_or("") == "true";
    v.rank = intOf(rt.get("FreeMotionInit", "selfRank", nullptr));
    v.riders = intOf(rt.get("FreeMotionInit", "rankCount", nullptr));
    const std::string names = rt.get("FreeMotionInit", "rankNames", nullptr).value_or("");
    for (auto n : engine::text::split(names, ','))
        if (!n.empty()) v.ranking.emplace_back(n);
    v.distance = rt.get("FreeMotionUICtrl", "distance", nullptr).value_or("");
    v.distanceUnit = rt.get("FreeMotionUICtrl", "kmUnit", nullptr).value_or("");
    v.seconds = intOf(rt.get("FreeMotionUICtrl", "timeSpend", nullptr));
    v.turns = rt.get("FreeMotionUICtrl", "Turns", nullptr).value_or("");
    v.uploads = intOf(rt.get("FreeMotionUICtrl", "uploads", nullptr));
    return v;
}

RaceView readRace(Runtime& rt) {
    // Only the presence of the field matters here, not its value: it tells that the free ride's
    // controller answers. The free ride is tried before the track race.
    if (rt.get("FreeMotionUICtrl", "uploads", nullptr)) return readFreeRide(rt);
    RaceView v;
    auto started = rt.get("movePlayer", "isStart", nullptr);
    // Both controllers must answer; with just one of them the view goes back untouched, inRace
    // still false.
    if (!started || !rt.get("MainCanvas", "uploads", nullptr)) return v;
    v.inRace = true;
    v.started = *started == "true";
    v.complete = rt.get("movePlayer", "isCompleteGame", nullptr).value_or("") == "true";
    v.crossings = intOf(rt.get("movePlayer", "selfRounds", nullptr));
    // This field holds the name of another object, and the number of crossings needed is read from
    // that one. While it is empty the number stays 0, which progressText treats as unknown.
    if (auto p = rt.get("movePlayer", "player", nullptr); p && !p->empty())
        v.crossingsNeeded = intOf(rt.get(*p, "shouldRounds", nullptr));
    std::vector<std::string> names;
    std::string rows = rt.get("MainCanvas", v.complete ? "finalRanking" : "liveRanking", nullptr).value_or("");
    v.rank = markedPlace(rows, &names);
    for (auto& n : names) if (!n.empty()) ++v.riders;
    // The order of names comes from a different field than the marked rows above, so its length
    // need not match riders.
    auto order = rt.get("movePlayer", "ranking", nullptr).value_or("");
    for (auto n : engine::text::split(order, ',')) if (!n.empty()) v.ranking.emplace_back(n);
    v.distance = rt.get("MainCanvas", "distance", nullptr).value_or("");
    v.distanceUnit = rt.get("MainCanvas", "kmUnit", nullptr).value_or("");
    v.seconds = intOf(rt.get("MainCanvas", "totalSecond", nullptr));
    v.turns = rt.get("MainCanvas", "Turns", nullptr).value_or("");
    v.uploads = intOf(rt.get("MainCanvas", "uploads", nullptr));
    return v;
}

std::string clockText(long long s) {
    if (s < 0) s = 0;
    // The minutes are padded only for the form with hours: 3723 s gives 1:02:03, while 245 s gives
    // 4:05.
    std::string m = engine::text::twoDigits(s / 60 % 60), sec = engine::text::twoDigits(s % 60);
    if (s >= 3600) return std::to_string(s / 3600) + ":" + m + ":" + sec;
    return std::to_string(s / 60) + ":" + sec;
}

std::string progressText(const RaceView& v, const std::string& lastLine, double rideSeconds) {
    std::ostringstream o;
    if (!v.inRace) return "waiting for the ride to open";
    if (v.freeRide) {
        if (!v.started) return "waiting for the room";
        o << "free ride  rank " << (v.rank ? std::to_string(v.rank) : "-") << "/" << v.riders << "  " << speedOf(lastLine) << "  "
          << clockText((long long)rideSeconds);
        if (!v.distance.empty()) o << "  " << v.distance << " " << engine::text::lower(v.distanceUnit);
        return o.str();
    }
    // A finished race gets past this even if its started flag is off, so the last line does not
    // fall back to the countdown.
    if (!v.started && !v.complete) return "countdown";
    // The lap being ridden is one more than the crossings made. With 3 needed, 0 crossings show
    // lap 1 and 2 show lap 3; the third crossing stays at 3 instead of showing lap 4.
    int lap = v.crossingsNeeded ? std::min(v.crossings + 1, v.crossingsNeeded) : v.crossings + 1;
    o << "lap " << lap;
    if (v.crossingsNeeded) o << "/" << v.crossingsNeeded;
    // Until the ranking has rows, the field is shown as 5 riders.
    o << "  rank " << (v.rank ? std::to_string(v.rank) : "-") << "/" << (v.riders ? v.riders : 5);
    o << "  " << speedOf(lastLine) << "  " << clockText((long long)rideSeconds);
    if (!v.distance.empty()) o << "  " << v.distance << " " << engine::text::lower(v.distanceUnit);
    if (v.complete) o << "  finished";
    return o.str();
}

std::string uploadOutcome(const UploadFacts& f) {
    // Zero uploads is explained first, so errors or a timeout are not mentioned when no record was
    // sent.
    if (f.uploads == 0 && f.freeRide) return f.raceComplete ? "none (under half a unit: not saved)" : "none (the ride was not left)";
    if (f.uploads == 0) return f.raceComplete ? "none (the record panel was not opened)" : "none (the race did not finish)";
    std::string n = std::to_string(f.uploads) + " record" + (f.uploads == 1 ? "" : "s");
    // Errors take precedence over a timeout. Only the first is quoted: three errors give its text
    // and "+2 more errors in the log".
    if (!f.errors.empty()) {
        std::string s = "failed (" + n + "): " + f.errors.front();
        if (f.errors.size() > 1) s += " (+" + std::to_string(f.errors.size() - 1) + " more errors in the log)";
        return s;
    }
    if (f.networkTimedOut) return n + " sent, no answer within " + engine::text::number(f.networkWait) + " s";
    return n + " sent, no failure logged";
}

std::string summaryText(const Summary& s) {
    std::ostringstream o;
    const RaceView& v = s.race;
    o << "ride summary\n";
    o << "  ended:     " << s.ending << "\n";
    o << "  scene:     " << (s.scene.empty() ? "-" : s.scene) << " (code " << s.sceneCode << ")\n";
    o << "  duration:  " << (v.inRace ? clockText(v.seconds) : "-") << "\n";
    std::string dist = v.distance.empty() ? "-" : v.distance + " " + engine::text::lower(v.distanceUnit);
    o << "  distance:  " << dist << "\n";
    if (!v.turns.empty() && v.turns != "0") o << "  strokes:   " << v.turns << "\n";
    std::string rank = "-";
    // A place is printed only for a completed ride. When riders is 0, the length of the ranking
    // stands in for it.
    if (v.complete && v.rank) rank = std::to_string(v.rank) + " of " + std::to_string(v.riders ? v.riders : int(v.ranking.size()));
    else if (v.inRace) rank = "not final (the race did not finish)";
    o << "  rank:      " << rank << "\n";
    if (!v.ranking.empty()) {
        o << "  ranking:   ";
        for (std::size_t i = 0; i < v.ranking.size(); ++i) o << (i ? ", " : "") << i + 1 << ". " << v.ranking[i];
        o << "\n";
    }
    o << "  readings:  " << s.readings << " sent\n";
    o << "  upload:    " << (s.upload.empty() ? "none" : s.upload) << "\n";
    return o.str();
}

} // namespace host
