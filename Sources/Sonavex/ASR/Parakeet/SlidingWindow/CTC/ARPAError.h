#pragma once

#include <stdexcept>
#include <string>

namespace sonavex {

// The failure of loading an ARPA language model. `what()` is the message shown to people.
class ARPAError : public std::runtime_error {
  public:
    enum class Case { cannotOpen };

    // The file could not be opened for reading: "Cannot open ARPA file: " and its path.
    static ARPAError cannotOpen(std::string path);

    Case errorCase() const { return case_; }
    const std::string& path() const { return path_; }

  private:
    ARPAError(Case errorCase, std::string path, const std::string& message);

    Case case_;
    std::string path_;
};

}  // namespace sonavex
