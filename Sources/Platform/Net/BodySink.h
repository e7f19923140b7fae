#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Files/FileHandle.h"
#include "Platform/System/TemporaryFileGuard.h"

// Where the body of a request that the caller waits for goes. Internal to the network layer.
namespace platform::net {

class BodySink {
  public:
    virtual ~BodySink() = default;
    // The response arrived, announcing a body of this length (-1 when unknown). False when
    // the body cannot be kept, which ends the transfer.
    virtual bool prepare(std::int64_t expectedLength) = 0;
    // Keeps a chunk; false when it could not, which ends the transfer.
    virtual bool append(std::string_view chunk) = 0;
    // Throws what made append() fail, if anything did.
    virtual void rethrowFailure() const {}
};

class MemoryBodySink final : public BodySink {
  public:
    bool prepare(std::int64_t expectedLength) override;
    bool append(std::string_view chunk) override;
    std::string take() { return std::move(body_); }

  private:
    std::string body_;
};

// Writes the body to a new file in the temporary folder, deleted again unless kept.
class TemporaryFileBodySink final : public BodySink {
  public:
    TemporaryFileBodySink();
    ~TemporaryFileBodySink() override;
    TemporaryFileBodySink(const TemporaryFileBodySink&) = delete;
    TemporaryFileBodySink& operator=(const TemporaryFileBodySink&) = delete;

    bool prepare(std::int64_t expectedLength) override;
    bool append(std::string_view chunk) override;
    void rethrowFailure() const override;
    // Closes the file and hands it over to the caller.
    std::filesystem::path keep();

  private:
    bool attempt(const std::function<void()>& fileOperation);

    // Declared before the handle, so the file is closed before the guard removes it.
    std::optional<system::TemporaryFileGuard> fileGuard_;
    std::optional<files::FileHandle> file_;
    std::exception_ptr failure_;
};

}  // namespace platform::net
