#pragma once

#include <map>
#include <string>
#include <vector>

#include "Platform/ML/MLState.h"

namespace sonavex {

// A copy of a stateful encoder's buffers taken before a chunk runs, to put back when the chunk
// fails: the model writes its state in place, so keeping the pointer is not enough. The copy's
// storage is made at the first save and reused by every later one.
class NemotronEncoderStateBackup {
  public:
    void save(const platform::ml::MLState& state);
    // Writes the saved bytes back into the same buffers; buffers the save did not see stay.
    void restore(platform::ml::MLState& state) const;

  private:
    std::map<std::string, std::vector<unsigned char>> bytes_;
};

}  // namespace sonavex
