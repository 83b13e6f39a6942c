/*
 * Runs the background music and the resistance display from one shared object. ensure creates it,
 * and start instantiates the player template and looks up the parts that the other methods act on.
 * Resistance readings arrive through applyResistanceReading and land in the dragValue label;
 * ButtonPressed steps that same label and sends its level out through sendDragValueToBle to the
 * session bridge. isDragCtrl arbitrates between the two: while it is set, readings leave the label
 * alone.
 */
#include "audio/music_manager.hpp"

#include "audio/button_pressed.hpp"
#include "engine/anim/tween.hpp"
#include "engine/ui/published_fields.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/util/text.hpp"
#include "engine/world/world.hpp"
#include "session/app_to_orvo.hpp"

#include <vector>

namespace audio {

using engine::Object;

// The first call builds the object and points both Instance variables at it; later calls return
// that same one until onDestroy clears them.
MusicManager& MusicManager::ensure(engine::World& w) {
    if (Instance) return *Instance;
    Object& holder = w.create("MusicManager");
    w.keepAcrossScenes(holder);
    Instance = &holder.add<MusicManager>();
    ResistancePanel::Instance = Instance;
    return *Instance;
}

void MusicManager::onDestroy() {
    // Compared with this first, so that destroying one manager cannot clear a pointer that already
    // names another.
    if (Instance == this) Instance = nullptr;
    if (ResistancePanel::Instance == this) ResistancePanel::Instance = nullptr;
}

void MusicManager::start() {
    rng_ = world().makeRng("music");
    const Object* templ = world().loadTemplate("Prefabs/MusicPlayer");
    // Without the template the method ends before any part below is looked up, so the other
    // methods test each pointer before they use it.
    if (!templ) {
        world().log().error("music player template \"Prefabs/MusicPlayer\" is missing");
        return;
    }
    Object& inst = world().instantiate(*templ);
    audioListener = inst.get<engine::AudioListener>();
    player = inst.get<engine::MusicPlayer>();
    if (Object* holder = world().findByName("MusicManager")) {
        inst.setParent(holder, false);
    } else {
        world().log().log("parent");
    }
    nextBtn = inst.find("Panel/nextSong");
    preBtn = inst.find("Panel/preSong");
    dragPanel = inst.find("DragPanel");
    if (Object* l = inst.find("DragPanel/dragValue")) dragValue = l->get<engine::Label>();
    dragCtrlPanel = inst.find("DragPanel/dragCtrl");
    musicPanel = inst.findDeep("Panel");
    Arrow = inst.find("ArrowButton/Arrow");
}

void MusicManager::setArrowActive(bool on) {
    if (nextBtn) nextBtn->setActive(on);
    if (preBtn) preBtn->setActive(on);
}

void MusicManager::setArrowActiveText(std::string_view b) {
    auto v = engine::text::parseBool(b);
    if (!v) throw std::invalid_argument("setArrowActive takes true or false, not '" + std::string(b) + "'");
    setArrowActive(*v);
}

void MusicManager::playBgMusic() {
    if (!player) return;
    if (isFirst) {
        // Cleared before the attempt, so a start that throws is not tried again here: later calls
        // can only resume a player that is interrupted and not playing.
        isFirst = false;
        try {
            player->startRandomTrack(rng_);
        } catch (const std::exception&) {
            world().log().log("eee");
        }
        return;
    }
    if (!player->isPlaying() && player->isInterrupted()) player->play();
}

void MusicManager::stopPlayMusic() {
    if (isFirst || !player || !player->isPlaying()) return;
    if (!player->isInterrupted()) player->pause();
}

void MusicManager::onArrowClick() {
    if (audioListener) {
        audioListener->enabled = false;
        if (player) player->output().setMuted(true);
    }
    startTask(stopMusicListen());
    isUpNow = !isUpNow;
    // Flipping the signs lets the same code open and close the panel: a rotationZ of 90 would turn
    // to -90 on one click and back to 90 on the next.
    rotationZ = -rotationZ;
    transformY = -transformY;
    if (Arrow) engine::Tween::rotateLocal(*Arrow, {0, 0, rotationZ}, 1);
    if (musicPanel) {
        engine::Vec3 p = musicPanel->localPosition();
        engine::Tween::moveLocal(*musicPanel, {p.x, transformY, p.z}, 1);
    }
}

engine::Task MusicManager::stopMusicListen() {
    // The same 1 as both tweens in onArrowClick, so the sound muted there returns as the panel's
    // move ends.
    co_await engine::wait(1);
    if (audioListener) {
        audioListener->enabled = true;
        if (player) player->output().setMuted(false);
    }
}

void MusicManager::hideMusicPanel() {
    // onArrowClick is a toggle and clears isUpNow here, so a second call does nothing instead of
    // raising the panel again.
    if (isUpNow) onArrowClick();
}

void MusicManager::sendDragValueToBle(std::string_view drag) {
    if (auto* bridge = session::AppToOrvo::Instance) bridge->tellBleChangeDrag(drag);
}

void MusicManager::applyResistanceReading(const std::string& mode, const std::string& value) {
    if (mode != "0") {
        if (dragPanel) dragPanel->setActive(true);
        // A reading must not overwrite the level a held button is stepping, since the button's
        // next step starts from this text.
        if (!isDragCtrl && dragValue) dragValue->text = value;
    }
    // Mode "14" passes both tests and shows the panel with its controls; other modes do not hide
    // controls already shown, which is left to hideResistancePanel.
    if (mode == "14" && dragCtrlPanel) dragCtrlPanel->setActive(true);
}

void MusicManager::hideResistancePanel() {
    // A hidden button never hears its release: let go of whatever is held, or the next ride
    // would climb by itself and ignore the machine's readings.
    std::vector<ButtonPressed*> buttons;
    if (dragPanel) dragPanel->getAllInChildren<ButtonPressed>(buttons);
    // pointerExit rather than pointerUp, because pointerUp would also send the button's level to
    // the bridge.
    for (ButtonPressed* b : buttons)
        if (b->isDown) b->pointerExit();
    // pointerExit clears only the button's own isDown, so the shared flag has to be reset here for
    // applyResistanceReading to write the label again.
    isDragCtrl = false;
    if (dragPanel) dragPanel->setActive(false);
    if (dragCtrlPanel) dragCtrlPanel->setActive(false);
}

void MusicManager::nextSong() { if (player) player->next(+1); }
void MusicManager::preSong() { if (player) player->next(-1); }

std::span<const engine::Operation> MusicManager::operations() const {
    using engine::op;
    static constexpr engine::Operation ops[] = {
        op<&MusicManager::setArrowActiveText>("setArrowActive"),
        op<&MusicManager::playBgMusic>("playBgMusic"),
        op<&MusicManager::stopPlayMusic>("stopPlayMusic"),
        op<&MusicManager::onArrowClick>("onArrowClick"),
        op<&MusicManager::hideMusicPanel>("hideMusicPanel"),
        op<&MusicManager::sendDragValueToBle>("sendDragValueToBle"),
        op<&MusicManager::nextSong>("nextSong"),
        op<&MusicManager::preSong>("preSong"),
    };
    return ops;
}

std::span<const engine::Field> MusicManager::fields() const {
    using engine::field;
    static constexpr engine::Field fs[] = {
        field<&MusicManager::rotationZ>("rotationZ"),
        field<&MusicManager::transformY>("transformY"),
        field<&MusicManager::isUpNow>("isUpNow"),
        field<&MusicManager::isFirst>("isFirst"),
        field<&MusicManager::isDragCtrl>("isDragCtrl"),
        engine::fieldOf<MusicManager>("isPlaying", [](const MusicManager& self) {
             auto& m = self;
             return engine::fieldText(m.player && m.player->isPlaying());
         }),
        engine::labelField<&MusicManager::dragValue>("dragValue"),
        engine::fieldOf<MusicManager>("track", [](const MusicManager& self) {
             auto& m = self;
             return engine::fieldText(m.player ? m.player->currentTrack() : -1);
         }),
    };
    return fs;
}

} // namespace audio
