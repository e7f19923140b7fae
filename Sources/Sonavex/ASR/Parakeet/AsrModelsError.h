#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace sonavex {

// Failures of a Parakeet model bundle's files (the transducer's, the CTC model's, the language
// models'). `what()` is the message shown to people.
class AsrModelsError : public std::runtime_error {
  public:
    enum class Case { modelNotFound, downloadFailed, loadingFailed, modelCompilationFailed };

    static AsrModelsError modelNotFound(std::string name, std::filesystem::path location);
    static AsrModelsError downloadFailed(std::string detail);
    static AsrModelsError loadingFailed(std::string detail);
    static AsrModelsError modelCompilationFailed(std::string detail);

    Case errorCase() const { return case_; }
    // modelNotFound: the missing file's name.
    const std::string& name() const { return name_; }
    // modelNotFound: where it was looked for.
    const std::filesystem::path& location() const { return location_; }
    // The other cases: what went wrong.
    const std::string& detail() const { return detail_; }

  private:
    AsrModelsError(Case errorCase, const std::string& message);

    Case case_;
    std::string name_;
    std::filesystem::path location_;
    std::string detail_;
};

}  // namespace sonavex
