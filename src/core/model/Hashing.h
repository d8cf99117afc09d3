/*
 * Builds one hash from several values: hashAll picks a hashOf overload for each and folds the
 * results together with combine. Types without an overload of their own go to std::hash.
 */
#pragma once
// Hashes of the model records, consistent with their defaulted equality: every field
// that equality compares goes into the hash.
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Date.h"

namespace nimbra::hashing {

// Mixing in the shifted seed makes order count, so swapping two values normally changes the hash.
inline void combine(std::size_t& seed, std::size_t h) {
    seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

inline std::size_t hashOf(const Date& d) { return std::hash<double>()(d.secondsSince1970); }
// Declared ahead of the bodies so that nested types, such as an optional holding a vector, find
// the right overload.
template <typename T>
std::size_t hashOf(const std::optional<T>& v);
template <typename T>
std::size_t hashOf(const std::vector<T>& v);

template <typename T>
std::size_t hashOf(const T& v) {
    return std::hash<T>()(v);
}

template <typename T>
std::size_t hashOf(const std::optional<T>& v) {
    if (!v) return 0x51ed27;
    std::size_t seed = 1;
    combine(seed, hashOf(*v));
    return seed;
}

template <typename T>
std::size_t hashOf(const std::vector<T>& v) {
    std::size_t seed = v.size();
    for (const auto& e : v) combine(seed, hashOf(e));
    return seed;
}

template <typename... Ts>
std::size_t hashAll(const Ts&... values) {
    std::size_t seed = 0;
    (combine(seed, hashOf(values)), ...);
    return seed;
}

}  // namespace nimbra::hashing
