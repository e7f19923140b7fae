#pragma once

#include <algorithm>
#include <any>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/ML/MLModel.h"

namespace sonavex {

// The shape every synthesis model store shares. A store declares its slots, the parts one load
// fills from its folder (models, and a vocabulary, tokenizer or constants beside them), and is
// ready only when every declared slot holds its part. What a store loads on first use (a frame
// bucket's model, a vocoder, a voice) is kept by key. The folder the parts came from outlives
// unload, so what loads on first use loads again while the slots report nothing.
//
// A part is kept as the shared pointer it was put in with and found by that type again; a slot
// asked for with another type reads as empty. Takes no lock: a store keeps it inside its actor.
template <typename Slot, typename BucketKey = std::int64_t,
          typename Bucket = std::shared_ptr<platform::ml::MLModel>>
class ModelStoreSlots {
  public:
    // Parts a load fills before any is kept, then kept all at once (keepAll).
    class Parts {
      public:
        // A null part fills nothing.
        template <typename Part>
        void put(Slot slot, std::shared_ptr<Part> part) {
            if (part) {
                parts_.insert_or_assign(slot, std::move(part));
            }
        }

      private:
        friend class ModelStoreSlots;
        std::map<Slot, std::any> parts_;
    };

    // The slots, in the order a load fills them.
    explicit ModelStoreSlots(std::vector<Slot> declared) : declared_(std::move(declared)) {}

    const std::vector<Slot>& declared() const { return declared_; }

    // Whether every declared slot holds its part.
    bool ready() const {
        return std::all_of(declared_.begin(), declared_.end(),
                           [&](const Slot& slot) { return parts_.contains(slot); });
    }

    // The slot's part; null while the slot is empty.
    template <typename Part>
    std::shared_ptr<Part> find(const Slot& slot) const {
        const auto found = parts_.find(slot);
        if (found == parts_.end()) {
            return nullptr;
        }
        const auto* part = std::any_cast<std::shared_ptr<Part>>(&found->second);
        return part ? *part : nullptr;
    }

    // The slot's part; while it is empty, what `notLoaded()` returns is thrown.
    template <typename Part, typename NotLoaded>
    std::shared_ptr<Part> require(const Slot& slot, const NotLoaded& notLoaded) const {
        if (auto part = find<Part>(slot)) {
            return part;
        }
        throw notLoaded();
    }

    // Fills one slot at once; a null part empties it.
    template <typename Part>
    void keep(const Slot& slot, std::shared_ptr<Part> part) {
        if (!part) {
            parts_.erase(slot);
            return;
        }
        parts_.insert_or_assign(slot, std::move(part));
    }

    // Fills every slot `parts` holds, together.
    void keepAll(Parts parts) {
        for (auto& [slot, part] : parts.parts_) {
            parts_.insert_or_assign(slot, std::move(part));
        }
    }

    // What is kept under the key; none when nothing is.
    std::optional<Bucket> findBucket(const BucketKey& key) const {
        const auto found = buckets_.find(key);
        if (found == buckets_.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    // Keeps `bucket` under the key, in place of what was kept there.
    void keepBucket(const BucketKey& key, Bucket bucket) {
        buckets_.insert_or_assign(key, std::move(bucket));
    }

    // What is kept under the key, else what `load()` gives, then kept; a failed load keeps
    // nothing.
    template <typename Load>
    Bucket bucket(const BucketKey& key, const Load& load) {
        if (auto found = findBucket(key)) {
            return *std::move(found);
        }
        Bucket loaded = load();
        buckets_.emplace(key, loaded);
        return loaded;
    }

    // The folder the parts came from; none before a load found it.
    const std::optional<std::filesystem::path>& folder() const { return folder_; }
    void setFolder(std::filesystem::path folder) { folder_ = std::move(folder); }
    void forgetFolder() { folder_.reset(); }

    // Empties every slot and drops what was kept by key; the folder stays.
    void unload() {
        parts_.clear();
        buckets_.clear();
    }

  private:
    std::vector<Slot> declared_;
    std::map<Slot, std::any> parts_;
    std::map<BucketKey, Bucket> buckets_;
    std::optional<std::filesystem::path> folder_;
};

}  // namespace sonavex
