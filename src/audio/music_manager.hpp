#pragma once
// The control layer over every ride: background music, the sliding music panel and the
// resistance panel. One per run, surviving scene changes.
#include "engine/audio/music_player.hpp"
#include "engine/world/behaviour.hpp"
#include "session/resistance_panel.hpp"

#include <string>

namespace engine { class Object; class Label; class World; }

namespace audio {

class MusicManager : public engine::Behaviour, public session::ResistancePanel {
public:
    inline static MusicManager* Instance = nullptr;
    // Creates the manager on first use.
    static MusicManager& ensure(engine::World& w);

    float rotationZ = -90;
    float transformY = -220;
    engine::Object* Arrow = nullptr;
    engine::Object* nextBtn = nullptr;
    engine::Object* preBtn = nullptr;
    engine::Object* dragPanel = nullptr;
    engine::Object* dragCtrlPanel = nullptr;
    engine::Label* dragValue = nullptr;
    engine::Object* musicPanel = nullptr;
    engine::AudioListener* audioListener = nullptr;
    engine::MusicPlayer* player = nullptr;
    bool isUpNow = false;
    bool isFirst = true;
    bool isDragCtrl = false;

    void setArrowActive(bool on);
    void playBgMusic();
    void stopPlayMusic();
    void onArrowClick();
    void hideMusicPanel();
    void sendDragValueToBle(std::string_view drag);
    engine::Task stopMusicListen();

    // A telemetry reading's resistance fields (dragMode, dragValue).
    void applyResistanceReading(const std::string& dragMode, const std::string& dragValue) override;
    void hideResistancePanel() override;

    void start() override;
    void onDestroy() override;
    bool wantsUpdate() const override { return false; }
    std::string_view typeName() const override { return "MusicManager"; }
    std::span<const engine::Operation> operations() const override;
    std::span<const engine::Field> fields() const override;

private:
    void setArrowActiveText(std::string_view b);
    void nextSong();
    void preSong();
    engine::Rng rng_{1};
};

} // namespace audio
