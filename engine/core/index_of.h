#pragma once

#include <cstddef>

namespace engine {

// The position of the first item whose `field` equals `key`, or -1: the look-up of parts by
// name or id in the engine's asset tables, which keep their parts in file order.
template <class Items, class Item, class Field, class Key>
int IndexOfField(const Items& items, Field Item::*field, const Key& key) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].*field == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace engine
