#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

namespace zelk {

// Identifies one state of a file: a thumbnail stays valid while the file
// keeps its size and last-write time.
struct ThumbnailKey {
    std::wstring path;
    std::uint64_t size = 0;
    std::uint64_t lastWriteTime = 0;

    bool operator<(const ThumbnailKey& other) const {
        return std::tie(path, size, lastWriteTime) <
               std::tie(other.path, other.size, other.lastWriteTime);
    }
};

// Decoded thumbnails (or the knowledge that a file has none, a null value)
// by file state, least recently used dropped first once the bytes they
// hold pass the budget.
template <typename Image>
class ThumbnailCache {
public:
    explicit ThumbnailCache(std::size_t budgetBytes) : budget_(budgetBytes) {}

    // The cached value, or nothing when this file state was never stored.
    const std::shared_ptr<Image>* find(const ThumbnailKey& key) {
        auto found = index_.find(key);
        if (found == index_.end()) {
            return nullptr;
        }
        order_.splice(order_.begin(), order_, found->second);
        return &found->second->image;
    }

    // Stores a value of the given cost in bytes; an older state of the same
    // path goes, since it can never be asked for again.
    void store(const ThumbnailKey& key, std::shared_ptr<Image> image, std::size_t bytes) {
        for (auto it = index_.lower_bound(ThumbnailKey{key.path, 0, 0});
             it != index_.end() && it->first.path == key.path;) {
            auto next = std::next(it);
            drop(it);
            it = next;
        }
        order_.push_front(Slot{key, std::move(image), bytes});
        index_.emplace(key, order_.begin());
        used_ += bytes;
        while (used_ > budget_ && order_.size() > 1) {
            drop(index_.find(order_.back().key));
        }
    }

    std::size_t usedBytes() const { return used_; }
    std::size_t size() const { return order_.size(); }
    void clear() {
        index_.clear();
        order_.clear();
        used_ = 0;
    }

private:
    struct Slot {
        ThumbnailKey key;
        std::shared_ptr<Image> image;
        std::size_t bytes = 0;
    };
    using Order = std::list<Slot>;

    void drop(typename std::map<ThumbnailKey, typename Order::iterator>::iterator it) {
        used_ -= it->second->bytes;
        order_.erase(it->second);
        index_.erase(it);
    }

    std::size_t budget_;
    std::size_t used_ = 0;
    Order order_;
    std::map<ThumbnailKey, typename Order::iterator> index_;
};

}  // namespace zelk
