#pragma once

namespace sonavex {

// Where a live stream's audio comes from.
enum class AudioSource { microphone, system };

}  // namespace sonavex
