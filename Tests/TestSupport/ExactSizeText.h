#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace testsupport {

// Text copied into a heap buffer of exactly its size, with nothing after it: where a string
// keeps a terminating zero and spare room behind its text, a read past the end of this one
// leaves its allocation, which the sanitizer build and valgrind report.
class ExactSizeText {
  public:
    explicit ExactSizeText(std::string_view text)
        : bytes_(std::make_unique<char[]>(text.size())), size_(text.size()) {
        if (size_ > 0) {
            std::memcpy(bytes_.get(), text.data(), size_);
        }
    }

    std::string_view view() const { return {bytes_.get(), size_}; }

  private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

}  // namespace testsupport
