#pragma once

#include <filesystem>
#include <vector>

namespace sonavex {

// Reads the PLDA eigenvalues psi from "plda-parameters.json": the first of that file directly
// in `directory`, then in its "speaker-diarization", "speaker-diarization-coreml" and
// "speaker-diarization-offline" folders, that exists. The file is a JSON object whose
// "tensors" → "psi" → "data_base64" holds the Base64 text of little-endian float32 values
// (characters outside the Base64 alphabet, line breaks say, are skipped); every other key is
// ignored. Returns ⌊bytes ÷ 4⌋ values widened, in file order.
//
// Throws OfflineDiarizationError::processingFailed with "PLDA parameters file not found in "
// and the directory, "Failed to decode PLDA psi parameters" for another structure or text
// that does not decode, or "PLDA psi tensor is empty" under 4 bytes; read and JSON syntax
// errors pass through unchanged.
std::vector<double> readPLDAPsi(const std::filesystem::path& directory);

}  // namespace sonavex
