#pragma once
#include <QByteArrayView>
#include <mpv/client.h>

namespace MpvNode {
// The value under `key` in a libmpv node map; null when `map` is no map or
// has no such key.
inline const mpv_node *member(const mpv_node &map, const char *key)
{
    if (map.format != MPV_FORMAT_NODE_MAP)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i)
        if (qstrcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    return nullptr;
}
} // namespace MpvNode
