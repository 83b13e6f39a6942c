#pragma once
// Named scene builders. Names compare without regard to letter case.
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace engine {

class World;

class SceneRegistry {
public:
    using Builder = std::function<void(World&)>;
    void add(std::string name, Builder build);
    // Returns the registered spelling and builder, or nullptr when unknown.
    const std::pair<const std::string, Builder>* find(std::string_view name) const;

private:
    std::map<std::string, std::pair<const std::string, Builder>> byLower_;
};

} // namespace engine
