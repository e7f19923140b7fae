#pragma once

// Float32 arrays made once per shape and handed back by every later call, for stand-in models
// that answer at no cost whatever length of audio they are given. Calls may come from several
// threads at once.

#include <map>
#include <memory>
#include <mutex>

#include "Platform/ML/MLMultiArray.h"

namespace bench {

class KeptArrays {
  public:
    // The array of `shape`, made (zeroed, then filled by `fill` where given) on first use.
    std::shared_ptr<platform::ml::MLMultiArray> of(
        const platform::ml::MLShape& shape, void (*fill)(platform::ml::MLMultiArray&) = nullptr) {
        std::lock_guard lock(mutex_);
        auto& kept = arrays_[shape];
        if (!kept) {
            kept = platform::ml::MLMultiArray::make(shape,
                                                    platform::ml::MLMultiArrayDataType::float32);
            if (fill) {
                fill(*kept);
            }
        }
        return kept;
    }

  private:
    std::mutex mutex_;
    std::map<platform::ml::MLShape, std::shared_ptr<platform::ml::MLMultiArray>> arrays_;
};

}  // namespace bench
