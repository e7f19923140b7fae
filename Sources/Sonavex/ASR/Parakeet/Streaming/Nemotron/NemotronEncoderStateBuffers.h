#pragma once

#include <memory>

#include "Platform/ML/MLModel.h"
#include "Platform/ML/MLState.h"

namespace sonavex {

// A stateful encoder's state in two buffers. The encoder rewrites its state in place, so a chunk
// runs on the spare, made level with the stream's state by copying its bytes (every chunk
// rewrites all of them), and the stream takes the spare once the chunk has succeeded; a chunk
// that fails leaves the stream's state as it was. The spare's storage is made once and serves
// every later chunk.
class NemotronEncoderStateBuffers {
  public:
    // The spare, holding the bytes of `committed`; made by `encoder` when there is none whose
    // buffers have the same names and sizes.
    std::shared_ptr<platform::ml::MLState> level(const platform::ml::MLState& committed,
                                                 const platform::ml::MLModel& encoder);
    // Keeps the state the stream gave up as the next spare.
    void keep(std::shared_ptr<platform::ml::MLState> former) { spare_ = std::move(former); }

  private:
    std::shared_ptr<platform::ml::MLState> spare_;
};

}  // namespace sonavex
