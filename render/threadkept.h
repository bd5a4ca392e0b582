#pragma once

// A few values made from their keys and kept by each thread that asks, the most recently used first: for the tables
// every band of every frame asks for again (the render threads draw the same pictures at the same places).

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace threadkept {

// The value make() gives for key, made on this thread's first ask (or when it was dropped, beyond the count most
// recently used). Each call site keeps its own values. The reference holds until this thread's next call there.
template <std::size_t Count, typename Key, typename Make>
const std::invoke_result_t<Make> &find(const Key &key, Make &&make)
{
    using Value = std::invoke_result_t<Make>;
    thread_local std::vector<std::pair<Key, Value>> kept;
    const auto hit = std::find_if(kept.begin(), kept.end(), [&](const auto &entry) { return entry.first == key; });
    if (hit != kept.end()) {
        std::rotate(kept.begin(), hit, hit + 1);
        return kept.front().second;
    }
    if (kept.size() >= Count)
        kept.pop_back();
    kept.insert(kept.begin(), {key, make()});
    return kept.front().second;
}

} // namespace threadkept
