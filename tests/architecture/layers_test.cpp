// The folders of src/ use only the layers below them (docs/architecture.md); within the row of
// module folders two may use each other's headers only one way round.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

// Lower numbers are lower layers. "ride" is the public C header in include/ride/.
const std::map<std::string, int> kLayer = {
    {"ride", 0},  {"engine", 0},
    {"session", 1},
    {"audio", 2}, {"diag", 2}, {"web", 2}, {"room", 2}, {"util", 2},
    {"race", 3},  {"pk", 3},   {"freeride", 3},
    {"scenes", 4},
    {"render", 5},
    {"host", 6},
    {"app", 7},
};


// One record per include line, so the same pair of folders can occur many times; `file` is
// relative to src/ and serves the failure messages.
struct Edge { std::string from, to, file; };

std::vector<Edge> includesBetweenFolders() {
    std::vector<Edge> edges;
    // Matches quoted includes that name a folder: `#include "race/x.hpp"` gives `race`.
    // Angle-bracket includes and quoted names without a folder give no edge.
    const std::regex include(R"(^\s*#\s*include\s*"([a-z_]+)/)");
    const fs::path src = fs::path(RIDE_SOURCE_DIR) / "src";
    for (const auto& e : fs::recursive_directory_iterator(src)) {
        if (!e.is_regular_file()) continue;
        const auto ext = e.path().extension();
        if (ext != ".cpp" && ext != ".hpp" && ext != ".h") continue;
        // The first component of the relative path is the folder, however deep the file lies:
        // web/a/b.cpp gives `web`.
        const std::string folder = fs::relative(e.path(), src).begin()->string();
        std::ifstream in(e.path());
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, include) && m[1] != folder)
                edges.push_back({folder, m[1], fs::relative(e.path(), src).string()});
    }
    return edges;
}

TEST(Layers, EveryFolderUsesOnlyTheLayersBelowIt) {
    const auto edges = includesBetweenFolders();
    // Without any edge the loops below would check nothing and the test would pass.
    ASSERT_FALSE(edges.empty());
    std::set<std::pair<std::string, std::string>> seen;
    // Collected before the checks, so a mutual pair is found whatever order the directory walk
    // gave.
    for (const Edge& e : edges) seen.insert({e.from, e.to});
    for (const Edge& e : edges) {
        auto from = kLayer.find(e.from), to = kLayer.find(e.to);
        ASSERT_NE(from, kLayer.end()) << "src/" << e.from << "/ has no layer: add it to the table here and to docs/architecture.md";
        ASSERT_NE(to, kLayer.end()) << e.file << " includes " << e.to << "/, which has no layer";
        // Equal layers may be used one way round: room to web passes until web to room is seen
        // too. Otherwise the user must be higher: race (3) may include audio (2), but audio
        // including race fails.
        if (from->second == to->second) {
            EXPECT_FALSE(seen.contains({e.to, e.from}))
                << e.from << "/ and " << e.to << "/ include each other (" << e.file << "): give one of them a small interface that the other implements";
        } else {
            EXPECT_GT(from->second, to->second) << e.file << " reaches up from " << e.from << "/ into " << e.to << "/";
        }
    }
}

} // namespace
