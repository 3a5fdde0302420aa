#pragma once

// A queue in which an item sent under a key replaces the waiting item of the same key in its place,
// so a reader that falls behind finds one of each (the latest) rather than a backlog. Items without a
// key, and an item that has already started on its way, are never replaced. Plain C++: both ends of
// the helper's socket use it.

#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace yw::web
{
template <typename Item>
class LatestValueQueue
{
public:
    // Returns the item this one replaced, if any.
    std::optional<Item> push (std::string key, Item item)
    {
        if (! key.empty())
        {
            for (auto& waiting : entries)
            {
                if (waiting.key == key && ! waiting.started)
                {
                    std::swap (waiting.item, item);
                    return item;
                }
            }
        }

        entries.push_back ({ std::move (key), std::move (item), false });
        return std::nullopt;
    }

    bool empty() const { return entries.empty(); }
    size_t size() const { return entries.size(); }

    Item& front() { return entries.front().item; }

    // The front item has started on its way: from now on it stays as it is.
    void frontStarted() { entries.front().started = true; }

    void popFront() { entries.pop_front(); }

private:
    struct Entry
    {
        std::string key;
        Item item;
        bool started;
    };

    std::deque<Entry> entries;
};
}
