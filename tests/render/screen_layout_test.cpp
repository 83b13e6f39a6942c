// Every screen of the module, in its shown states, laid out on windows of the shapes people
// use: 16:9, a phone's 19.5:9, a tablet's 4:3 (and a square and a very wide one), and embedded
// views whose edges a notch, rounded corners or a home bar cover. Labels are measured with the
// real font at the window's scale, as the renderer draws them. Nothing drawn may leave the
// window or its panel or reach into a covered edge (only backdrops cover those, and the whole
// view), no two things drawn side by side may overlap, and no text may be too small to read.
#include "audio/music_manager.hpp"
#include "engine/ui/screen_size.hpp"
#include "engine/ui/widgets.hpp"
#include "engine/view/view_hints.hpp"
#include "freeride/free_motion_init.hpp"
#include "freeride/barrage_input_ctrl.hpp"
#include "freeride/free_motion_ui_ctrl.hpp"
#include "freeride/player_race_result.hpp"
#include "pk/pk_control_camera.hpp"
#include "pk/pk_init.hpp"
#include "pk/pk_ui.hpp"
#include "race/main_canvas.hpp"
#include "race/move_player.hpp"
#include "render/screen_mapping.hpp"
#include "render/text_atlas.hpp"
#include "render/text_block.hpp"
#include "render/text_layout.hpp"
#include "session/process_records.hpp"
#include "support/module_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using engine::Object;
using engine::Rect;

// The covered edges in window pixels: left, top, right, bottom.
struct Window { int w, h; const char* name; int left = 0, top = 0, right = 0, bottom = 0; };
constexpr Window kWindows[] = {
    {1280, 720, "16:9 1280x720"},   {1920, 1080, "16:9 1920x1080"}, {2340, 1080, "19.5:9 2340x1080"},
    {1024, 768, "4:3 1024x768"},    {2048, 1536, "4:3 2048x1536"},  {1000, 1000, "1:1 1000x1000"},
    {3840, 1080, "32:9 3840x1080"},
    {2340, 1080, "19.5:9 2340x1080, the notch left, the home bar below", 132, 0, 0, 63},
    {2340, 1080, "19.5:9 2340x1080, the notch right, the home bar below", 0, 0, 132, 63},
    {1024, 768, "4:3 1024x768, covered on every side", 40, 24, 36, 20},
};

// Panels that open over the ride on purpose (questions, results, notices over the world) may
// cover what lies under them; what they hold is still checked. Barrage lines fly across
// everything, from beyond the right edge.
const std::set<std::string> kOverlays = {"exitGameToast", "endRecordPanel", "endPanelRank", "endRankPanel", "lobbyRoomPanel",
                                         "LobbyTips",     "tipsPanel",      "CutDown",      "cutDown"};
const std::set<std::string> kFlying = {"Barrage"};
// Opened by the rider on purpose over a corner of the ride: may cover part of the chat band.
const std::set<std::string> kOpenedOnPurpose = {"MusicManager/MusicPlayer(Clone)/Panel"};
// Window pixels below which text is no longer read at a glance from the saddle.
constexpr float kSmallestReadable = 12;
// Slid below the bottom edge while closed.
const std::set<std::string> kSlidesAway = {"MusicManager/MusicPlayer(Clone)/Panel"};
// Drawn across their button's caption on purpose: the chat button's "closed" stroke.
const std::set<std::string> kStrokes = {"dmCloseSprite"};

std::string pathOf(const Object& o) { return o.parent() ? pathOf(*o.parent()) + "/" + o.name : o.name; }
bool under(const Object& o, const std::set<std::string>& names) {
    for (const Object* p = &o; p; p = p->parent())
        if (names.count(p->name)) return true;
    return false;
}
const Object* overlayOf(const Object& o) {
    for (const Object* p = &o; p; p = p->parent())
        if (kOverlays.count(p->name)) return p;
    return nullptr;
}
bool overlaps(const Rect& a, const Rect& b, float slack = 0.5f) {
    return a.x + slack < b.x + b.w && b.x + slack < a.x + a.w && a.y + slack < b.y + b.h && b.y + slack < a.y + a.h;
}
bool inside(const Rect& in, const Rect& out, float slack = 0.5f) {
    return in.x >= out.x - slack && in.y >= out.y - slack && in.x + in.w <= out.x + out.w + slack && in.y + in.h <= out.y + out.h + slack;
}
std::string str(const Rect& r) {
    std::ostringstream s;
    s << "(" << r.x << "," << r.y << " " << r.w << "x" << r.h << ")";
    return s.str();
}

// What the screen pass draws, and where, for one window.
class Layout {
public:
    Layout(render::TextAtlas& atlas, engine::World& w, const Window& win) : atlas_(atlas), world_(w) {
        const render::ScreenMapping view{win.w, win.h, win.left, win.top, win.right, win.bottom};
        scale_ = view.scale();
        w.service<engine::ScreenSize>() = view.screen();
        screen_ = engine::screenRect(w);
        safe_ = engine::safeRect(w);
    }

    // Every fault on the screen, one line each.
    std::vector<std::string> faults() {
        faults_.clear();
        // Every canvas shows on the one screen, the lasting holders' (music, resistance) too.
        std::vector<const Object*> top;
        std::function<void(const Object&)> canvases = [&](const Object& o) {
            if (!shown(o)) return;
            if (o.get<engine::Canvas>()) collect(o, top);
            for (std::size_t i = 0; i < o.childCount(); ++i) canvases(*o.child(i));
        };
        for (std::size_t i = 0; i < world_.rootCount(); ++i)
            if (const Object* r = world_.root(i)) canvases(*r);
        checkGroup(top, nullptr);
        checkChatBand(top);
        return faults_;
    }
    // The safe area's height on the screen the chat lines started on.
    static constexpr float linesSafeHeight = 1080;
    // Names of everything drawn, for the states to show that they show what they claim.
    const std::multiset<std::string>& drawn() const { return drawn_; }

private:
    static bool shown(const Object& o) { return o.activeSelf() && !o.gone(); }
    // A panel filling its parent lies behind everything else in it; on a canvas it covers the
    // whole view, the covered edges too.
    static bool backdrop(const Object& o) {
        const auto* w = o.get<engine::Widget>();
        return w && w->stretch;
    }

    // Whether the object itself puts something on the screen (a plain group does not).
    static bool draws(const Object& o) {
        for (auto& c : o.components()) {
            if (!c->enabled) continue;
            const engine::Behaviour* b = c.get();
            if (auto* l = dynamic_cast<const engine::Label*>(b)) { if (!l->text.empty()) return true; }
            else if (auto* p = dynamic_cast<const engine::Panel*>(b)) { if (p->color.a > 0) return true; }
            else if (auto* bt = dynamic_cast<const engine::Button*>(b)) { if (bt->color.a > 0) return true; }
            else if (dynamic_cast<const engine::Image*>(b) || dynamic_cast<const engine::InputField*>(b) ||
                     dynamic_cast<const engine::Slider*>(b) || dynamic_cast<const engine::MinimapView*>(b)) return true;
            else if (auto* w = dynamic_cast<const engine::Widget*>(b); w && w->takesPointer && !o.get<engine::Canvas>()) return true;
        }
        return false;
    }

    // The shown children of `o` that draw, looking through plain groups; lists stop where the
    // screen pass stops drawing them.
    void collect(const Object& o, std::vector<const Object*>& out) {
        const auto* list = o.get<engine::ListLayout>();
        const Rect r = engine::layoutRect(o);
        // A list in an order of its own shows the children it names, in that order.
        const std::size_t n = list && list->ordered ? list->order.size() : o.childCount();
        for (std::size_t i = 0; i < n; ++i) {
            const Object* c = list && list->ordered ? world_.byId(list->order[i]) : o.child(i);
            if (!c || c->parent() != &o || !shown(*c) || c->get<engine::Canvas>()) continue;
            if (list && engine::layoutRect(*c).y < r.y - 0.5f) break;
            if (draws(*c)) out.push_back(c);
            else collect(*c, out);
        }
    }

    // The band the chat lines fly in (the insets of the barrage's ClipChildren from the safe
    // area): nothing else drawn may lie in it, but for what opens over the ride on purpose, and
    // every line keeps to it, in a lane no other line shares at the same place.
    void checkChatBand(const std::vector<const Object*>& top) {
        const Object* barrage = nullptr;
        std::function<void(const Object&)> find = [&](const Object& o) {
            if (o.get<engine::ClipChildren>() && shown(o)) barrage = &o;
            for (std::size_t i = 0; i < o.childCount() && !barrage; ++i) find(*o.child(i));
        };
        for (std::size_t i = 0; i < world_.rootCount() && !barrage; ++i)
            if (const Object* r = world_.root(i)) find(*r);
        if (!barrage) return;
        const auto& c = *barrage->get<engine::ClipChildren>();
        const Rect band{safe_.x + c.left, safe_.y + c.bottom, safe_.w - c.left - c.right, safe_.h - c.bottom - c.top};
        if (band.w < 200 || band.h < 80) fault("the chat band " + str(band) + " leaves no room for a line");
        for (const Object* o : top) {
            if (under(*o, kFlying) || overlayOf(*o) || kOpenedOnPurpose.count(pathOf(*o))) continue;
            if (overlaps(extent(*o), band)) fault(pathOf(*o) + " " + str(extent(*o)) + " lies in the chat band " + str(band));
        }
        // A line keeps the height it took on the screen it started on: lanes are checked on
        // screens whose safe area is as high as the one the lines started on.
        if (std::abs(safe_.h - linesSafeHeight) > 0.5f) return;
        std::vector<Rect> lines;
        for (std::size_t i = 0; i < barrage->childCount(); ++i) {
            const Object& line = *barrage->child(i);
            if (!shown(line) || !line.get<engine::Panel>()) continue;
            const Rect r = engine::layoutRect(line);
            if (r.y < band.y - 0.5f || r.y + r.h > band.y + band.h + 0.5f) fault("a chat line " + str(r) + " flies outside its band " + str(band));
            for (const Rect& other : lines)
                if (overlaps(r, other)) fault("chat lines " + str(r) + " and " + str(other) + " cover each other");
            lines.push_back(r);
        }
    }
    // The children a drawn object shows as its own (the minimap draws its icons as markers).
    void collectInner(const Object& o, std::vector<const Object*>& out) {
        if (!o.get<engine::MinimapView>()) collect(o, out);
    }

    // Where a label's ink lands: its text laid out (broken or cut) and placed in the label's
    // rectangle as the painter places it, each glyph's bitmap measured at the window's pixel size.
    Rect extent(const Object& o) {
        const Rect r = engine::layoutRect(o);
        const auto* l = o.get<engine::Label>();
        if (!l || l->text.empty()) return r;
        const int px = int(std::lround(l->fontSize * scale_));
        render::TextBlock block;
        maker_.make(atlas_, l->text, px, r.w * scale_, l->wrap, block);
        const float lineH = atlas_.lineHeight(block.px), asc = atlas_.ascender(block.px);
        const float top = (r.h * scale_ + lineH * float(block.lines.size())) / 2;
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (std::size_t li = 0; li < block.lines.size(); ++li) {
            const auto& line = block.lines[li];
            const float x = l->align == engine::TextAlign::Left ? 0
                          : l->align == engine::TextAlign::Right ? r.w * scale_ - line.width
                          : (r.w * scale_ - line.width) / 2;
            const float baseline = top - float(li) * lineH - asc;
            for (std::uint32_t i = line.first; i < line.first + line.count; ++i) {
                const render::PlacedGlyph& p = block.glyphs[i];
                const render::Glyph& g = atlas_.glyph(p.font, p.index, block.px);
                if (g.width > 0 && g.height > 0) {
                    x0 = std::min(x0, x + p.x + float(g.left));
                    x1 = std::max(x1, x + p.x + float(g.left + g.width));
                    y1 = std::max(y1, baseline + p.y + float(g.top));
                    y0 = std::min(y0, baseline + p.y + float(g.top - g.height));
                }
            }
        }
        if (x1 < x0) return {r.x + r.w / 2, r.y + r.h / 2, 0, 0};   // blanks only
        return {r.x + x0 / scale_, r.y + y0 / scale_, (x1 - x0) / scale_, (y1 - y0) / scale_};
    }

    void checkGroup(const std::vector<const Object*>& items, const Object* parent) {
        std::vector<Rect> ext;
        for (const Object* o : items) ext.push_back(extent(*o));
        const Rect parentRect = parent ? engine::layoutRect(*parent) : screen_;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Object& o = *items[i];
            drawn_.insert(o.name);
            if (under(o, kFlying)) continue;
            const std::string path = pathOf(o);
            if (const auto* l = o.get<engine::Label>(); l && l->fontSize * scale_ < kSmallestReadable)
                fault(path + " is drawn " + std::to_string(l->fontSize * scale_) + " pixels high, too small to read");
            const bool away = kSlidesAway.count(path) && !overlaps(ext[i], screen_, 0);
            if (backdrop(o) && !parent && !inside(screen_, ext[i], 0))
                fault(path + " " + str(ext[i]) + " is a backdrop that does not cover the whole view " + str(screen_));
            const Rect& room = backdrop(o) ? screen_ : safe_;
            if (!away && !inside(ext[i], room))
                fault(path + " " + str(ext[i]) + (backdrop(o) ? " leaves the window " : " leaves the safe area ") + str(room));
            if (!away && parent && !inside(ext[i], parentRect))
                fault(path + " " + str(ext[i]) + " leaves its panel " + str(parentRect));
            for (std::size_t j = i + 1; j < items.size(); ++j) {
                const Object& p = *items[j];
                if (under(p, kFlying) || overlayOf(o) != overlayOf(p) || backdrop(o) || backdrop(p)) continue;
                if (kStrokes.count(o.name) || kStrokes.count(p.name)) continue;
                if (overlaps(ext[i], ext[j]))
                    fault(path + " " + str(ext[i]) + " overlaps " + pathOf(p) + " " + str(ext[j]));
            }
            std::vector<const Object*> inner;
            collectInner(o, inner);
            if (!inner.empty() && !away) checkGroup(inner, &o);
        }
    }

    void fault(std::string f) { faults_.push_back(std::move(f)); }

    render::TextAtlas& atlas_;
    render::TextBlockMaker maker_;
    engine::World& world_;
    float scale_ = 1;
    Rect screen_, safe_;
    std::vector<std::string> faults_;
    std::multiset<std::string> drawn_;
};

// The longest readings a machine plausibly sends: speed, calories, distance, cadence, heart rate,
// units, strokes, seconds (99:59:59), resistance mode and level.
constexpr const char* kBusyReading = "88.88,8888.8,888.88,188,188,0,88888,359999,1,24";
// The reading of the fault report: speed and distance side by side read "14.30.03".
constexpr const char* kReportedReading = "14.30,12,0.03,70,0,0,0,0,0,0";

class ScreenLayout : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        atlas_ = std::make_unique<render::TextAtlas>();
        std::string error;
        if (!atlas_->open(RIDE_FONT_FILE, error)) atlas_.reset();
    }
    static void TearDownTestSuite() { atlas_.reset(); }
    void SetUp() override {
        if (!atlas_) GTEST_SKIP() << "no font at " RIDE_FONT_FILE;
    }

    void start(const char* user = "42,Alexandra Nightingale,http://127.0.0.1:9/a.jpg") {
        host::Settings s = test::ModuleRun::defaults();
        s.deployment.roomServerUrl = "ws://127.0.0.1:9";   // nobody listens: the rooms are played by the test
        s.deployment.webBaseUrl = "http://127.0.0.1:9/velto/api";
        m_.reset();
        m_ = std::make_unique<test::ModuleRun>(std::move(s));
        m_->call("AppToOrvo", "obtainUserInfo", user);
    }
    void openCode(const char* code, const std::function<bool()>& ready) {
        m_->call("AppToOrvo", "obtainSceneType", code);
        for (int i = 0; i < 1200 && !ready(); ++i) m_->frames(1);
        ASSERT_TRUE(ready()) << "scene " << code << " did not open";
    }
    void reading(const char* r) { m_->call("AppToOrvo", "obtainBleData", r); m_->frames(2); }

    // Checks the screen as it stands at every window shape; `shows` names what the state
    // must be drawing (a name given twice: at least twice).
    void check(const std::string& state, const std::vector<std::string>& shows = {}) {
        m_->frames(2);   // lists arrange themselves on the next frame
        for (const Window& win : kWindows) {
            atlas_->beginFrame();
            Layout layout(*atlas_, m_->world(), win);
            std::string all;
            for (auto& f : layout.faults()) all += "\n  " + f;
            EXPECT_TRUE(all.empty()) << state << " at " << win.name << ":" << all;
            for (const std::string& name : std::set<std::string>(shows.begin(), shows.end()))
                EXPECT_GE(layout.drawn().count(name), std::size_t(std::count(shows.begin(), shows.end(), name)))
                    << state << " at " << win.name << " does not show " << name;
        }
    }
    void musicPanelOpen() {
        m_->call("MusicManager", "onArrowClick");
        m_->seconds(1.5);
    }

    std::unique_ptr<test::ModuleRun> m_;
    static inline std::unique_ptr<render::TextAtlas> atlas_;
};

TEST_F(ScreenLayout, TheLoadingScreens) {
    start();
    check("the loading screen");
    m_->world().loadScene("loadingScene");
    m_->frames(2);
    check("the in-module loading screen");
    m_->world().loadScene("AppLoading");
    m_->frames(2);
    check("the free ride's loading screen");
}

TEST_F(ScreenLayout, TheTrackRaceScreenInEveryState) {
    struct Race { const char* code; const char* what; };
    for (const Race r : {Race{"1", "bike race"}, Race{"7", "boat race"}}) {
        SCOPED_TRACE(r.what);
        start();
        openCode(r.code, [] { return race::MainCanvas::Instance && race::movePlayer::instance && race::movePlayer::instance->isStart; });
        race::MainCanvas& mc = *race::MainCanvas::Instance;
        reading(kReportedReading);
        check(std::string(r.what) + " with the reported reading", {"playerSpeed", "distance", "row1", "row5", "Minimap"});
        reading(kBusyReading);
        m_->seconds(1);
        check(std::string(r.what) + " with the longest readings, heart rate and resistance", {"heartRateValue", "DragPanel"});
        reading("88.88,8888.8,888.88,188,188,0,88888,359999,14,24");
        check(std::string(r.what) + " with the resistance buttons", {"minus", "plus"});
        mc.showExitGame();
        check(std::string(r.what) + ", the exit question", {"toastTitle", "confirmBtn"});
        mc.hideExitGame();
        musicPanelOpen();
        check(std::string(r.what) + ", the music panel open", {"songTitle", "preSong"});
        mc.gameEndRank(race::movePlayer::instance->rankingList);
        mc.hideAllElements();
        mc.showGameEndPank();
        check(std::string(r.what) + ", the final ranking", {"endPanelRank", "recordBtn"});
        mc.showRecordPanal();
        check(std::string(r.what) + ", the record panel", {"endPanelPlayerName", "value3", "backBtn"});
    }
}

TEST_F(ScreenLayout, TheFreeRideScreenInEveryState) {
    for (const char* code : {"6", "10"}) {
        SCOPED_TRACE(code);
        // The boat room's user has a name in three scripts with an emoji, for the record panel.
        start(code[0] == '6' ? "42,Alexandra Nightingale,http://127.0.0.1:9/a.jpg"
                             : "42,\U0001F6B4 Ann سارة 骑手小王 Nightingale,http://127.0.0.1:9/a.jpg");
        openCode(code, [] { return freeride::FreeMotionInit::Instance && freeride::FreeMotionUICtrl::Instance; });
        auto& init = *freeride::FreeMotionInit::Instance;
        auto& ui = *freeride::FreeMotionUICtrl::Instance;
        session::RaceConfig::socketId = "me";
        init.gameModelStart();
        // Long names, and names in every script riders pick (emoji, Arabic, Chinese, mixed).
        const char* const names[] = {"Maximilian Fairweather", "欧阳娜娜骑行俱乐部", "\U0001F6B4 Ann", "سارة",
                                     "骑手小王", "Ann 骑手 سارة \U0001F44D Fairweather", "שרה כהן", "\U0001F44D\U0001F3FD\U0001F6B4\u200d\u2640\ufe0f"};
        for (int i = 0; i < 8; ++i) {
            const std::string id = "r" + std::to_string(i);
            room::Json rec = {{"socketId", id},        {"gameModel", code[0] == '6' ? "0" : "1"}, {"currentPoint", "3"},
                              {"playerPath", "0"},     {"nickName", names[i]},
                              {"watchType", "0"},      {"avator", "http://127.0.0.1:9/x.jpg"}};
            init.PlayerSocketId.push_back(id);
            init.InstantiationRealPlayer(rec);
        }
        m_->seconds(2);
        reading(kReportedReading);
        check(std::string(code) + ": riding with the reported reading", {"Minimap"});
        reading(kBusyReading);
        m_->seconds(1.5);
        check(std::string(code) + ": riding with the longest readings, a full ranking, heart rate and resistance",
              {"heartRateValue", "DragPanel", "NickName", "NickName", "NickName", "NickName", "NickName", "ChatInput", "Minimap"});
        // The rows shown are the ranked entries by their numbers, from the top.
        {
            const auto& list = *init.RankContent->get<engine::ListLayout>();
            ASSERT_TRUE(list.ordered);
            EXPECT_GE(list.order.size(), 5u);
            int last = 0;
            float lastY = 1e9f;
            for (std::uint32_t id : list.order) {
                const Object* o = m_->world().byId(id);
                ASSERT_NE(o, nullptr);
                const int number = std::stoi(o->get<freeride::PlayerRaceResult>()->index->text);
                const float y = engine::layoutRect(*o).y;
                EXPECT_GT(number, last) << code << ": rows out of rank order";
                EXPECT_LT(y, lastY) << code << ": row " << number << " is not below the one before";
                last = number;
                lastY = y;
            }
        }
        // A burst of chat, long lines and short, Chinese and Latin: every line in a lane of its
        // band, none over another, and nothing else in the band.
        auto& chat = *freeride::BarrageInputCtrl::Instance;
        m_->world().service<engine::ScreenSize>() = engine::ScreenSize::forWindow(1920, 1080);
        for (int i = 0; i < 9; ++i) {
            chat.CreateItem(i % 3 ? "今天骑得真开心 great ride " + std::to_string(i) : std::string("hi"));
            m_->seconds(0.15);
        }
        m_->seconds(1);
        EXPECT_EQ(chat.parent->childCount(), 9u);
        check(std::string(code) + ": chat lines in the air");
        ui.tagDmBtn();
        check(std::string(code) + ": the chat closed");
        ui.tagDmBtn();
        musicPanelOpen();
        check(std::string(code) + ": the music panel open");
        ui.showExitGame();
        check(std::string(code) + ": the exit question", {"toastTitle"});
        ui.hideExitGame();
        ui.showEndRecord();
        check(std::string(code) + ": the record panel", {"recordNickName", "value1"});
    }
}

TEST_F(ScreenLayout, TheLobbyAndTheWaitingRoom) {
    start();
    openCode("11", [] { return pk::pkControlCamera::Instance != nullptr; });
    check("the lobby");
    auto& waiting = *pk::pkControlCamera::Instance;
    waiting.showLobbyRoomPanel();
    for (int i = 0; i < 5; ++i)
        waiting.InstantiationPlayerSheet({{"nickName", i % 2 ? "Maximilian Fairweather" : "欧阳娜娜骑行俱乐部"},
                                          {"socketId", "s" + std::to_string(i)},
                                          {"accountId", "1"},
                                          {"avatar", "http://127.0.0.1:9/x.jpg"}});
    check("the waiting room with five riders", {"lobbyRoomPanel", "nickName", "nickName", "nickName", "nickName"});
}

TEST_F(ScreenLayout, TheHeadToHeadRaceAndItsResults) {
    start();
    session::ConfigP::loadSceneName = "bikePkRoom";
    m_->world().loadScene("bikePkRoom");
    m_->frames(2);
    ASSERT_NE(pk::pkInit::Instance, nullptr);
    auto& init = *pk::pkInit::Instance;
    session::RaceConfig::socketId = "s0";
    for (int i = 0; i < 5; ++i)
        init.InstantiationPlayer({{"socketId", "s" + std::to_string(i)}, {"isNpc", i > 2 ? "True" : "False"},
                                  {"nickName", i % 2 ? "Maximilian Fairweather" : "欧阳娜娜骑行俱乐部"},
                                  {"accountId", "1"}, {"avatar", "http://127.0.0.1:9/x.jpg"}});
    m_->seconds(1);
    // Before the start the race takes no readings: its labels are filled as a reading would.
    auto& ui = *pk::pkUI::Instance;
    ui.playerSpeed->text = "14.30";
    ui.distance->text = "0.03";
    check("the head-to-head race with the reported reading", {"playerSpeed", "distance", "Minimap"});
    for (auto [l, t] : {std::pair{ui.playerSpeed, "88.88"}, {ui.distance, "888.88"}, {ui.calorie, "8888.8"}, {ui.cadence, "188"},
                        {ui.heartRateValue, "188"}, {ui.time, "99:59"}, {ui.secondText, "59"}})
        l->text = t;
    ui.heartRate->setActive(true);
    check("the head-to-head race with the longest readings", {"heartRateValue", "nickName", "nickName", "nickName", "nickName", "nickName"});
    musicPanelOpen();
    check("the head-to-head race, the music panel open", {"songTitle", "Minimap"});
    ui.tipsPanel->setActive(true);
    check("the head-to-head race, the user finished", {"tipsPanel"});
    for (int i = 0; i < 5; ++i)
        init.arrivedPeopleInfo.push_back({i % 2 ? "Maximilian Fairweather" : "欧阳娜娜骑行俱乐部", "http://127.0.0.1:9/x.jpg",
                                          "s" + std::to_string(i), std::to_string(3599 - i)});
    init.showEndPanel();
    check("the head-to-head results", {"endRankPanel", "spendTime", "spendTime", "spendTime", "spendTime", "spendTime"});
}

} // namespace
