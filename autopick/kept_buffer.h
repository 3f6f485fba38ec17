// Within the picker's folder: work room kept from call to call (one per
// thread), grown when a trace needs more.
#pragma once

#include <cstddef>
#include <cstdlib>

template <typename T>
struct kept_buffer {
    T *data = nullptr;
    size_t size = 0;
    ~kept_buffer() { std::free(data); }

    // Room for count elements; false, with none kept, when it cannot grow.
    bool hold(size_t count) {
        if (count <= size) return true;
        std::free(data);
        data = static_cast<T *>(std::malloc(count * sizeof(T)));
        size = data ? count : 0;
        return data != nullptr;
    }
};
