#pragma once

#include <span>
#include <string_view>

#include "Sonavex/ModelNames/EnumCases.h"
#include "Sonavex/ModelNames/Repo.h"

namespace sonavex {

// The token-and-duration transducer models the batch recognizer knows.
enum class AsrModelVersion { v2, v3, vellix, ultra, quorin2, tdtCtc110m, tdtJa };

template <>
std::span<const AsrModelVersion> allCases<AsrModelVersion>();

// The case name, such as "tdtCtc110m".
std::string_view toString(AsrModelVersion version);

// The repository the version's files are downloaded from.
Repo repo(AsrModelVersion version);

// The version's folder inside a model cache root: its repository's local folder name.
std::string_view cacheFolderName(AsrModelVersion version);

// The token id of the transducer's blank symbol; every id below it is a vocabulary piece.
int blankId(AsrModelVersion version);

// Layers of the prediction network's recurrent state.
int decoderLayers(AsrModelVersion version);

// Width of one encoder output frame.
int encoderHiddenSize(AsrModelVersion version);

// Whether the preprocessor model also encodes, so that there is no separate encoder.
bool hasFusedEncoder(AsrModelVersion version);

// The multilingual versions with 8,192 pieces and the v3 joint decision model.
bool isV3Family(AsrModelVersion version);

// Whether the version's compressed encoder needs the Core ML operations of macOS 15.
bool requiresMacOS15(AsrModelVersion version);

}  // namespace sonavex
