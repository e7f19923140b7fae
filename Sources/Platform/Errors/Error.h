#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The error domains the system names.
inline constexpr std::string_view kURLErrorDomain = "NSURLErrorDomain";
inline constexpr std::string_view kCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr std::string_view kPOSIXErrorDomain = "NSPOSIXErrorDomain";
// The domain of errors that carry an HTTP status code as their code.
inline constexpr std::string_view kHTTPErrorDomain = "HTTP";

class Error;

// The user information of the error record.
struct ErrorUserInfo {
    // NSLocalizedDescriptionKey: the text shown to people; a generic text naming the
    // domain and code is used when absent.
    std::optional<std::string> localizedDescription = std::nullopt;
    // NSFilePathErrorKey: the file the failure is about.
    std::optional<std::filesystem::path> filePath = std::nullopt;
    // NSURLErrorFailingURLStringErrorKey: the address a URL error is about.
    std::optional<std::string> failingURL = std::nullopt;
    // NSUnderlyingErrorKey: the lower-level error that caused this one.
    std::shared_ptr<Error> underlyingError = nullptr;
};

// The platform's error record: a domain, a code within it and the user information that
// explains it. Every layer of the platform reports failures with it, and the engine's own
// typed errors are seen through it (see Error::from) when a caller asks what a failure
// really was, for instance whether a cancellation hides somewhere in its chain.
class Error : public std::exception {
  public:
    using UserInfo = ErrorUserInfo;

    Error(std::string domain, long code, UserInfo userInfo = {});

    const std::string& domain() const noexcept { return domain_; }
    long code() const noexcept { return code_; }
    const UserInfo& userInfo() const noexcept { return userInfo_; }
    const std::optional<std::filesystem::path>& filePath() const noexcept {
        return userInfo_.filePath;
    }
    const std::shared_ptr<Error>& underlyingError() const noexcept {
        return userInfo_.underlyingError;
    }
    const std::string& localizedDescription() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    bool matches(std::string_view domain, long code) const noexcept {
        return domain_ == domain && code_ == code;
    }

    // Replaces the underlying error. Chains are normally built bottom-up at construction;
    // this exists for records assembled after the fact, which is also how a chain can
    // come to loop back on itself (see anyInChain).
    void setUnderlyingError(std::shared_ptr<Error> underlying) {
        userInfo_.underlyingError = std::move(underlying);
    }

    // An error of the domain "HTTP" whose code is the status code, with no user
    // information: how a download reports an unexpected status.
    static Error http(int statusCode);

    // Any failure seen as a platform error: an Error as it is; another exception as an
    // error of a domain named after its type, code 1, its message as the description; a
    // thrown value that is not an exception as a generic error.
    static Error from(const std::exception& exception);
    static Error from(const std::exception_ptr& exception);

  private:
    std::string domain_;
    long code_;
    UserInfo userInfo_;
    std::string description_;
};

// Walks the error and its chain of underlying errors, nearest first, and answers whether
// `predicate` holds for one of them. Each error is visited once, so a chain that loops
// back on itself ends the walk instead of spinning.
bool anyInChain(const Error& error, const std::function<bool(const Error&)>& predicate);

}  // namespace platform
