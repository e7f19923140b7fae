#include "Platform/Crypto/Digest.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <vector>

#include "Platform/Files/FileHandle.h"

namespace platform::crypto {

namespace {

constexpr std::size_t kFileChunkSize = 1 << 20;

struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextDeleter>;

Context makeContext(const EVP_MD* algorithm) {
    Context context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), algorithm, nullptr) != 1) {
        throw std::runtime_error("cannot start a digest");
    }
    return context;
}

void update(EVP_MD_CTX* context, std::string_view bytes) {
    if (context == nullptr) {
        throw std::logic_error("a digest cannot be updated after it was finalized");
    }
    if (EVP_DigestUpdate(context, bytes.data(), bytes.size()) != 1) {
        throw std::runtime_error("cannot update a digest");
    }
}

std::string finalizeHex(Context& context) {
    if (!context) {
        throw std::logic_error("a digest can be finalized only once");
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        throw std::runtime_error("cannot finalize a digest");
    }
    context.reset();
    constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

}  // namespace

struct SHA256::State {
    Context context = makeContext(EVP_sha256());
};

SHA256::SHA256() : state_(std::make_unique<State>()) {}
SHA256::~SHA256() = default;

void SHA256::update(std::string_view bytes) {
    crypto::update(state_->context.get(), bytes);
}

std::string SHA256::finalizeHex() {
    return crypto::finalizeHex(state_->context);
}

std::string SHA256::hashHex(std::string_view bytes) {
    SHA256 hash;
    hash.update(bytes);
    return hash.finalizeHex();
}

struct SHA1::State {
    Context context = makeContext(EVP_sha1());
};

SHA1::SHA1() : state_(std::make_unique<State>()) {}
SHA1::~SHA1() = default;

void SHA1::update(std::string_view bytes) {
    crypto::update(state_->context.get(), bytes);
}

std::string SHA1::finalizeHex() {
    return crypto::finalizeHex(state_->context);
}

std::string SHA1::hashHex(std::string_view bytes) {
    SHA1 hash;
    hash.update(bytes);
    return hash.finalizeHex();
}

std::string hashFileHex(const std::filesystem::path& path, HashFunction& hash) {
    auto file = files::FileHandle::forReading(path);
    std::vector<char> buffer(kFileChunkSize);
    for (;;) {
        const std::size_t filled = file.read(std::span<char>(buffer));
        if (filled == 0) {
            break;
        }
        hash.update(std::string_view(buffer.data(), filled));
    }
    return hash.finalizeHex();
}

}  // namespace platform::crypto
