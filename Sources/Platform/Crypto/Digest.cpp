/*
 * Computes hexadecimal digests through OpenSSL's EVP interface. The constructor starts a context,
 * update() feeds it as often as needed, and finalizeHex() closes it and returns the text. Whether
 * the context pointer is null records if the digest was taken. The one-shot and file helpers go
 * through the same steps for their caller.
 */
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

}  // namespace

struct HashFunction::State {
    // Null once the digest has been taken.
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> context;
};

HashFunction::HashFunction(Algorithm algorithm) : state_(std::make_unique<State>()) {
    state_->context.reset(EVP_MD_CTX_new());
    const EVP_MD* digest = algorithm == Algorithm::sha256 ? EVP_sha256() : EVP_sha1();
    if (!state_->context || EVP_DigestInit_ex(state_->context.get(), digest, nullptr) != 1) {
        throw std::runtime_error("cannot start a digest");
    }
}

// Defined here because State is incomplete in the header, and unique_ptr needs the full type to
// delete it.
HashFunction::~HashFunction() = default;

void HashFunction::update(std::string_view bytes) {
    if (!state_->context) {
        throw std::logic_error("a digest cannot be updated after it was finalized");
    }
    if (EVP_DigestUpdate(state_->context.get(), bytes.data(), bytes.size()) != 1) {
        throw std::runtime_error("cannot update a digest");
    }
}

std::string HashFunction::finalizeHex() {
    auto& context = state_->context;
    if (!context) {
        throw std::logic_error("a digest can be finalized only once");
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        throw std::runtime_error("cannot finalize a digest");
    }
    // Dropping the context is what makes later calls to update() or finalizeHex() throw.
    context.reset();
    constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xA7 gives 'a' and then '7', so the 32 bytes of a SHA-256
        // digest become 64 characters.
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

std::string SHA256::hashHex(std::string_view bytes) {
    SHA256 hash;
    hash.update(bytes);
    return hash.finalizeHex();
}

std::string SHA1::hashHex(std::string_view bytes) {
    SHA1 hash;
    hash.update(bytes);
    return hash.finalizeHex();
}

// Bytes fed to the hash beforehand count towards the digest, and the hash is finalized here, so
// each file needs a new object.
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
