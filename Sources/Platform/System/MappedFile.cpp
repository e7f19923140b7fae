#include "Platform/System/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "Platform/Files/FileError.h"

namespace platform::system {

class MappedFile::Mapping {
  public:
    Mapping(void* address, std::size_t size) : address_(address), size_(size) {}
    ~Mapping() {
        if (size_ > 0) {
            ::munmap(address_, size_);
        }
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    std::span<const std::byte> bytes() const {
        return {static_cast<const std::byte*>(address_), size_};
    }

  private:
    void* address_;
    std::size_t size_;
};

namespace {

[[noreturn]] void fail(const std::filesystem::path& path) {
    throw files::fileError(std::error_code(errno, std::generic_category()), path,
                           files::FileAccess::reading);
}

// Closes the descriptor when the mapping is made (a mapping outlives its descriptor).
struct Descriptor {
    int value;
    ~Descriptor() {
        if (value >= 0) {
            ::close(value);
        }
    }
};

}  // namespace

MappedFile MappedFile::map(const std::filesystem::path& path) {
    const Descriptor descriptor{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (descriptor.value < 0) {
        fail(path);
    }
    struct stat status {};
    if (::fstat(descriptor.value, &status) != 0) {
        fail(path);
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    if (size == 0) {
        return MappedFile(std::make_shared<const Mapping>(nullptr, 0));
    }
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor.value, 0);
    if (address == MAP_FAILED) {
        fail(path);
    }
    return MappedFile(std::make_shared<const Mapping>(address, size));
}

std::span<const std::byte> MappedFile::bytes() const {
    return mapping_->bytes();
}

}  // namespace platform::system
