/*
 * Synthesizes short tunes and keeps the playback state of the chosen one. The player sets its own
 * flags and forwards each change to output(), which looks the device up on every call, so a device
 * plugged in later gets the next command but not the earlier ones.
 */
#include "engine/audio/music_player.hpp"

#include "engine/world/world.hpp"

#include <cmath>
#include <stdexcept>

namespace engine {

const std::vector<MusicTrack>& builtInTracks() {
    static const std::vector<MusicTrack> tracks = {
        {"Morning Spin", {0, 4, 7, 12, 7, 4, 0, -5, 0, 4, 7, 9, 7, 4, 2, 0}, 112},
        {"Harbour Row", {-5, 0, 3, 7, 3, 0, -2, 2, 5, 2, -2, -5, 0, 3, 0, -5}, 84},
        {"Hill Climb", {0, 2, 4, 5, 7, 9, 11, 12, 11, 9, 7, 5, 4, 2, 0, 0}, 128},
        {"Cool Down", {7, 4, 0, 4, 7, 12, 7, 4, 5, 2, -3, 2, 5, 9, 5, 2}, 72},
    };
    return tracks;
}

std::vector<std::int16_t> synthesize(const MusicTrack& t, int rate) {
    std::vector<std::int16_t> out;
    if (t.bpm <= 0 || rate <= 0) return out;
    // Samples per note: at rate 44100 and 112 bpm, 44100 * 60 / 112 = 23625.
    const int beat = rate * 60 / t.bpm;
    out.reserve(std::size_t(beat) * t.notes.size());
    for (int n : t.notes) {
        // Twelve semitones double the pitch: note 0 is 440 Hz, note 12 is 880 Hz.
        double f = 440.0 * std::pow(2.0, n / 12.0);
        for (int i = 0; i < beat; ++i) {
            double env = std::exp(-3.0 * i / beat);   // plucked decay per beat
            double s = std::sin(2 * M_PI * f * i / rate) * 0.6 + std::sin(4 * M_PI * f * i / rate) * 0.2;
            // The two sines sum to at most 0.8, so samples stay within 7200 and fit 16 bits.
            out.push_back(std::int16_t(s * env * 9000));
        }
    }
    return out;
}

AudioOutput& MusicPlayer::output() {
    const auto& device = world().service<AudioRoute>().device;
    return device ? *device : static_cast<AudioOutput&>(silent_);
}

void MusicPlayer::startRandomTrack(Rng& rng) {
    const auto& tracks = builtInTracks();
    if (tracks.empty()) throw std::runtime_error("no music tracks");
    current_ = rng.range(0, int(tracks.size()));
    output().play(tracks[std::size_t(current_)]);
    playing_ = true;
    interrupted_ = false;
}

void MusicPlayer::pause() {
    if (!playing_) return;
    output().pause();
    playing_ = false;
    interrupted_ = true;
}

void MusicPlayer::play() {
    // No track was ever chosen, so there is nothing to resume.
    if (current_ < 0) return;
    output().resume();
    playing_ = true;
    interrupted_ = false;
}

void MusicPlayer::next(int step) {
    const auto& tracks = builtInTracks();
    int n = int(tracks.size());
    // Adding n keeps a backward step from going negative: with 4 tracks, 0 - 1 + 4 = 3, the last
    // one.
    current_ = ((current_ < 0 ? 0 : current_) + step % n + n) % n;
    output().play(tracks[std::size_t(current_)]);
    playing_ = true;
    interrupted_ = false;
}

} // namespace engine
