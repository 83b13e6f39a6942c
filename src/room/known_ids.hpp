#pragma once
// The ids of remote free-ride riders already created, in the order they came, with a hash set
// beside the list: a position list of N riders asks for every entry whether its rider is known,
// and a walk of the list per entry grew with the square of the room.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace room {

// Hashes texts and views alike, so that sets and maps keyed by id are looked up by a view
// without making a string.
struct IdHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

class KnownIds {
public:
    using const_iterator = std::vector<std::string>::const_iterator;

    bool contains(std::string_view id) const { return set_.find(id) != set_.end(); }
    // An id is listed once: a second push of the same id changes nothing.
    void push_back(std::string id) {
        if (contains(id)) return;
        set_.insert(id);
        order_.push_back(std::move(id));
    }
    void erase(std::string_view id) {
        auto it = set_.find(id);
        if (it == set_.end()) return;
        set_.erase(it);
        std::erase_if(order_, [id](const std::string& s) { return s == id; });
    }
    template <class Pred> void erase_if(Pred pred) {
        std::erase_if(order_, [&](const std::string& s) {
            if (!pred(s)) return false;
            set_.erase(set_.find(std::string_view(s)));
            return true;
        });
    }
    void clear() {
        set_.clear();
        order_.clear();
    }
    std::size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    const std::string& back() const { return order_.back(); }
    const_iterator begin() const { return order_.begin(); }
    const_iterator end() const { return order_.end(); }
    const std::vector<std::string>& list() const { return order_; }

private:
    std::unordered_set<std::string, IdHash, std::equal_to<>> set_;
    std::vector<std::string> order_;
};

} // namespace room
