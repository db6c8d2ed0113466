#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>

#include "refusals.h"

namespace stereopair::bindings {

// Objects a front end refers to by number (an Octave handle's id, say).
// Numbers are given out in order from a random start and never twice, so a
// number tells whether its object was deleted since or never given out
// here, and a table made after another was unloaded does not take that
// one's numbers for its own. A number made up or kept too long is refused,
// never followed.
template <typename T>
class HandleTable {
public:
    // `className` is how refusals name the objects; numbers stay below `limit`
    // (2^53 where they must be exact in a double).
    explicit HandleTable(std::string className, std::uint64_t limit = std::uint64_t{1} << 62)
        : className_(std::move(className)), first_(FirstNumber(limit)), next_(first_) {}

    std::uint64_t add(std::unique_ptr<T> object) {
        const std::uint64_t number = next_++;
        objects_.emplace(number, std::move(object));
        return number;
    }

    T& find(std::uint64_t number) const {
        const auto found = objects_.find(number);
        if (found != objects_.end()) return *found->second;
        Refuse(number >= first_ && number < next_ ? Refusal::SessionDeleted : Refusal::NotASession,
               {.what = className_});
    }

    // Whether it held that number. Removing one twice is no error.
    bool remove(std::uint64_t number) { return objects_.erase(number) != 0; }
    void clear() { objects_.clear(); }
    std::size_t size() const { return objects_.size(); }
    const std::string& className() const { return className_; }

private:
    // Never 0; the room above it is far more than any process makes.
    static std::uint64_t FirstNumber(std::uint64_t limit) {
        std::uint64_t seed;
        try {
            std::random_device device;
            seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
        } catch (const std::exception&) {  // no entropy source: the clock will do
            seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        }
        return seed % (limit / 2) + 1;
    }

    std::unordered_map<std::uint64_t, std::unique_ptr<T>> objects_;
    std::string className_;
    std::uint64_t first_;
    std::uint64_t next_;
};

}  // namespace stereopair::bindings
