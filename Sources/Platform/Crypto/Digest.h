#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace platform::crypto {

// An incremental hash: feed bytes with update(), then take the digest once. SHA256 and SHA1
// below share this one implementation over the system's crypto library and only pick the
// algorithm.
class HashFunction {
  public:
    void update(std::string_view bytes);
    // The digest as lower-case hexadecimal text. The state cannot be updated afterwards.
    std::string finalizeHex();

  protected:
    enum class Algorithm { sha256, sha1 };

    explicit HashFunction(Algorithm algorithm);
    ~HashFunction();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

class SHA256 final : public HashFunction {
  public:
    SHA256() : HashFunction(Algorithm::sha256) {}

    static std::string hashHex(std::string_view bytes);
};

class SHA1 final : public HashFunction {
  public:
    SHA1() : HashFunction(Algorithm::sha1) {}

    static std::string hashHex(std::string_view bytes);
};

// Feeds the file's bytes into `hash`, reading 1 MiB at a time so that large files never
// sit in memory, and returns the digest. Throws the platform file error of a file that
// cannot be opened or read.
std::string hashFileHex(const std::filesystem::path& path, HashFunction& hash);

}  // namespace platform::crypto
