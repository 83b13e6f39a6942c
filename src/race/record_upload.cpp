#include "race/main_canvas.hpp"

#include "engine/ui/widgets.hpp"
#include "engine/world/world.hpp"

namespace race {

// The web service side of the record panel: the avatar picture and the sport record.
void MainCanvas::createRankPlayerAvator(engine::Image*, const std::string&) {}

void MainCanvas::uploadRecord() { ++uploads; }

} // namespace race
