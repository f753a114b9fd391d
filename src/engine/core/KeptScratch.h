#pragma once

#include <cstddef>
#include <deque>

namespace engine {

// Working storage a routine keeps from call to call, so that its lists allocate only while they
// grow. A call made while another is under way (a callback that comes back in) takes the storage
// of its own depth, so neither sees the other's. The routine empties what it takes before use, and
// whatever it leaves there stays until the next call at that depth.
template <class T>
class KeptScratch {
public:
    class Use {
    public:
        explicit Use(KeptScratch& s) : scratch(s), item(s.Take()) {}
        ~Use() { --scratch.depth; }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        T& operator*() const { return item; }
        T* operator->() const { return &item; }

    private:
        KeptScratch& scratch;
        T& item;
    };

private:
    T& Take() {
        if (depth == items.size()) items.emplace_back();
        return items[depth++];
    }
    std::deque<T> items;  // one for each depth reached so far (a deque keeps them in place)
    size_t depth = 0;
};

}  // namespace engine
