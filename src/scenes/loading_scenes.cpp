/*
 * Both loading scenes draw the same screen through loadingScreen, then create a controller on a
 * separate object and give it the returned bar to drive.
 */
#include "scenes/loading_scenes.hpp"

#include "engine/ui/widgets.hpp"
#include "scenes/screen_kit.hpp"
#include "session/loading.hpp"

namespace scenes {

engine::Slider& loadingScreen(engine::World& w, const std::string& caption) {
    auto& c = canvas(w);
    // The default placement gives no useful size here; stretch is what makes the background fill
    // the canvas.
    panel(w, c, "Background", {}, engine::Color::rgb(0x10233f)).get<engine::Panel>()->stretch = true;
    label(w, c, "Title", {0.5f, 0.62f, 0, 0, 1200, 120}, caption, 64);
    auto& barObj = w.create("loadingSlider", &c);
    auto& bar = barObj.add<engine::Slider>();
    place(bar, {0.5f, 0.4f, 0, 0, 1200, 36});
    addLogout(w);
    return bar;
}

void buildLoading(engine::World& w) {
    auto& bar = loadingScreen(w, "Loading");
    auto& ctl = w.create("Loading").add<session::Loading>();
    ctl.loadingSlider = &bar;
}

void buildLoadingScene(engine::World& w) {
    auto& bar = loadingScreen(w, "Loading the race");
    auto& ctl = w.create("LoadingScene").add<session::LoadingScene>();
    ctl.loadingSlider = &bar;
}

} // namespace scenes
