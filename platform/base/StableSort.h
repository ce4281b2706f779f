// StableSort: std::stable_sort's order (equal elements keep their order) without
// its temporary buffer. libstdc++ 12 takes that buffer through
// std::get_temporary_buffer, deprecated since C++17, and clang 19 reports the use
// inside the library's own header against the code that sorts; the sanitizer
// builds make every warning an error.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <numeric>
#include <utility>
#include <vector>

template <class RandomIt, class Less>
void StableSort(RandomIt first, RandomIt last, Less less) {
    const auto count = static_cast<std::size_t>(last - first);
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto at = [first](std::size_t i) -> decltype(auto) {
        return *(first + static_cast<std::iter_difference_t<RandomIt>>(i));
    };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (less(at(a), at(b)))
            return true;
        if (less(at(b), at(a)))
            return false;
        return a < b;   // equal elements: the order they came in
    });
    std::vector<std::iter_value_t<RandomIt>> sorted;
    sorted.reserve(count);
    for (const std::size_t i : order)
        sorted.push_back(std::move(at(i)));
    std::move(sorted.begin(), sorted.end(), first);
}
