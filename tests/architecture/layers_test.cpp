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

const fs::path kSrc = fs::path(RIDE_SOURCE_DIR) / "src";
const fs::path kInclude = fs::path(RIDE_SOURCE_DIR) / "include";

// The folder of src/ (or "ride" for the public header) that an include line in `file` reaches,
// found as the compiler finds it: a quoted name next to the file first, then on the include path
// (src/ and include/), in any spelling ("../../session/x.hpp", <session/x.hpp>, "./x.hpp").
// Empty for a system header or a line that includes nothing.
std::string folderReached(const fs::path& file, const std::string& line) {
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::smatch m;
    if (!std::regex_search(line, m, include)) return {};
    std::vector<fs::path> candidates;
    if (m[1] == "\"") candidates.push_back(file.parent_path() / m[2].str());
    candidates.push_back(kSrc / m[2].str());
    candidates.push_back(kInclude / m[2].str());
    for (const fs::path& c : candidates) {
        std::error_code ec;
        const fs::path found = fs::weakly_canonical(c, ec);
        if (ec || !fs::is_regular_file(found)) continue;
        if (const auto in = fs::relative(found, fs::weakly_canonical(kInclude)); !in.empty() && *in.begin() == "ride") return "ride";
        const auto rel = fs::relative(found, fs::weakly_canonical(kSrc));
        if (rel.empty() || *rel.begin() == "..") return {};
        return rel.begin()->string();
    }
    return {};
}

std::vector<Edge> includesBetweenFolders() {
    std::vector<Edge> edges;
    for (const auto& e : fs::recursive_directory_iterator(kSrc)) {
        if (!e.is_regular_file()) continue;
        const auto ext = e.path().extension();
        if (ext != ".cpp" && ext != ".hpp" && ext != ".h") continue;
        const std::string folder = fs::relative(e.path(), kSrc).begin()->string();
        std::ifstream in(e.path());
        for (std::string line; std::getline(in, line);)
            if (const std::string to = folderReached(e.path(), line); !to.empty() && to != folder)
                edges.push_back({folder, to, fs::relative(e.path(), kSrc).string()});
    }
    return edges;
}

// Every way of spelling an include of the same header reaches the same folder.
TEST(Layers, IncludesAreResolvedInEverySpelling) {
    const fs::path file = kSrc / "freeride" / "ranking.cpp";
    struct Case { const char* line; const char* folder; };
    for (const Case& c : {Case{"#include \"session/scene_codes.hpp\"", "session"},
                          Case{"#include <session/scene_codes.hpp>", "session"},
                          Case{"#include \"../session/scene_codes.hpp\"", "session"},
                          Case{"#include \"../../src/session/scene_codes.hpp\"", "session"},
                          Case{"  #  include \"./free_motion_init.hpp\"", "freeride"},
                          Case{"#include \"free_motion_init.hpp\"", "freeride"},
                          Case{"#include \"ride/ride_module.h\"", "ride"},
                          Case{"#include <vector>", ""},
                          Case{"#include \"no/such/header.hpp\"", ""},
                          Case{"// #include \"session/scene_codes.hpp\"", ""}})
        EXPECT_EQ(folderReached(file, c.line), c.folder) << c.line;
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
