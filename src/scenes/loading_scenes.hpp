#pragma once
namespace engine { class World; }

namespace scenes {

void buildLoading(engine::World& w);
void buildLoadingScene(engine::World& w);

} // namespace scenes
