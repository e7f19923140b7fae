#include "Platform/System/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

void MappedFile::releaseResidentPages(std::size_t offset, std::size_t length) const {
    const auto mapped = bytes();
    if (offset >= mapped.size() || length == 0) {
        return;
    }
    // A read fault maps the neighbouring pages of its block along with the page read (64 KiB
    // by default), so whole blocks around the range go; what another reader still needs is
    // simply read in again.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t block = std::max<std::size_t>(page, 64 * 1024);
    const std::size_t first = offset / block * block;
    const std::size_t last = offset + std::min(length, mapped.size() - offset);
    const std::size_t end = std::min(mapped.size(), (last + block - 1) / block * block);
    // The mapping is read-only, so its pages hold nothing the file does not.
    ::madvise(const_cast<std::byte*>(mapped.data()) + first, end - first, MADV_DONTNEED);
}

}  // namespace platform::system
