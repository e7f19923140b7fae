#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace platform::crypto {

// An incremental hash: feed bytes with update(), then take the digest once.
class HashFunction {
  public:
    virtual ~HashFunction() = default;
    virtual void update(std::string_view bytes) = 0;
    // The digest as lower-case hexadecimal text. The state cannot be updated afterwards.
    virtual std::string finalizeHex() = 0;
};

class SHA256 final : public HashFunction {
  public:
    SHA256();
    ~SHA256() override;
    void update(std::string_view bytes) override;
    std::string finalizeHex() override;

    static std::string hashHex(std::string_view bytes);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

class SHA1 final : public HashFunction {
  public:
    SHA1();
    ~SHA1() override;
    void update(std::string_view bytes) override;
    std::string finalizeHex() override;

    static std::string hashHex(std::string_view bytes);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Feeds the file's bytes into `hash`, reading 1 MiB at a time so that large files never
// sit in memory, and returns the digest. Throws the platform file error of a file that
// cannot be opened or read.
std::string hashFileHex(const std::filesystem::path& path, HashFunction& hash);

}  // namespace platform::crypto
