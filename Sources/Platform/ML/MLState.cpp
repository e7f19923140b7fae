#include "Platform/ML/MLState.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/ML/CheckedLayoutArithmetic.h"
#include "Platform/ML/MLModelError.h"
#include "Platform/ML/MLMultiArrayLayout.h"
#include "Platform/System/PageMemory.h"

namespace platform::ml {

namespace {

// From this size on, a state's buffers share one stretch of whole pages (platform PageMemory),
// zero already: a language model's caches run to tens or hundreds of megabytes, made afresh
// for every request and filled whole, and in pages of 4 KiB each would cost a page fault.
constexpr std::int64_t pageBackedBytes = std::int64_t{1} << 20;
// Where each buffer starts within the stretch.
constexpr std::int64_t bufferAlignment = 64;

struct BufferLayout {
    std::string name;
    MLStateConstraint constraint;
    MLShape strides;
    std::int64_t offset;
};

// Where each buffer lies in one stretch, and the stretch's length; none for a state too small
// to share one, or whose shapes make no buffer (those fail as MLMultiArray::make words it).
std::optional<std::pair<std::vector<BufferLayout>, std::int64_t>> sharedLayout(
    const std::map<std::string, MLFeatureDescription>& stateDescriptions) {
    std::vector<BufferLayout> layouts;
    std::int64_t totalBytes = 0;
    try {
        for (const auto& [name, description] : stateDescriptions) {
            const auto& constraint = *description.stateConstraint;
            const auto& shape = constraint.bufferShape;
            if (shape.empty() || std::ranges::any_of(shape, [](auto size) { return size < 0; })) {
                return std::nullopt;
            }
            auto strides = rowMajorStrides(shape);
            const auto bytes =
                checkedMultiply(std::max<std::int64_t>(storageElementCount(shape, strides), 1),
                                static_cast<std::int64_t>(elementSize(constraint.dataType)));
            const auto offset =
                checkedAdd(totalBytes, bufferAlignment - 1) / bufferAlignment * bufferAlignment;
            layouts.push_back({name, constraint, std::move(strides), offset});
            totalBytes = checkedAdd(offset, bytes);
        }
    } catch (const MLModelError&) {
        return std::nullopt;
    }
    if (totalBytes < pageBackedBytes) {
        return std::nullopt;
    }
    return std::pair{std::move(layouts), totalBytes};
}

}  // namespace

MLState::MLState(const std::map<std::string, MLFeatureDescription>& stateDescriptions) {
    for (const auto& [name, description] : stateDescriptions) {
        if (!description.stateConstraint) {
            throw MLModelError::invalidState("state '" + name + "' has no buffer description");
        }
    }
    if (auto layout = sharedLayout(stateDescriptions)) {
        auto& [layouts, totalBytes] = *layout;
        void* pages = nullptr;
        try {
            pages = system::allocatePages(static_cast<std::size_t>(totalBytes));
        } catch (const std::bad_alloc&) {
            // Each buffer on its own then, failing as MLMultiArray::make words it.
        }
        if (pages != nullptr) {
            const std::shared_ptr<void> stretch(pages, [bytes = totalBytes](void* start) {
                system::releasePages(start, static_cast<std::size_t>(bytes));
            });
            for (auto& buffer : layouts) {
                buffers_.emplace(buffer.name,
                                 MLMultiArray::wrapping(
                                     static_cast<std::byte*>(pages) + buffer.offset,
                                     buffer.constraint.bufferShape, buffer.constraint.dataType,
                                     std::move(buffer.strides), [stretch](void*) {}));
            }
            return;
        }
    }
    for (const auto& [name, description] : stateDescriptions) {
        buffers_.emplace(name, MLMultiArray::make(description.stateConstraint->bufferShape,
                                                  description.stateConstraint->dataType));
    }
}

std::set<std::string> MLState::stateNames() const {
    std::set<std::string> names;
    for (const auto& [name, buffer] : buffers_) {
        names.insert(name);
    }
    return names;
}

std::shared_ptr<MLMultiArray> MLState::multiArray(const std::string& stateName) const {
    const auto found = buffers_.find(stateName);
    if (found == buffers_.end()) {
        throw MLModelError::invalidState("no state named '" + stateName + "'");
    }
    return found->second;
}

}  // namespace platform::ml
