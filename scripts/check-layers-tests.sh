#!/usr/bin/env bash
# Runs the layering check (scripts/check-layers.sh, by the rules of scripts/layers.txt) on small
# trees of one source and the header it includes, and fails when a verdict is not the one each
# case expects: the engine's families never include one another, shared folders include only
# shared folders, the number folder's tables include none of its readers, and what one family
# spreads over several folders stays allowed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT

# verdict   source that includes    header it includes
cases='
refuse  Sources/Sonavex/ASR/Canary/Planted.cpp                       Sources/Sonavex/ASR/Cohere/CohereText.h
refuse  Sources/Sonavex/ASR/Parakeet/Unified/Planted.cpp             Sources/Sonavex/ASR/Parakeet/Streaming/Nemotron/NemotronChunkSize.h
refuse  Sources/Sonavex/ASR/Parakeet/Unified/Planted.cpp             Sources/Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrManager.h
refuse  Sources/Sonavex/ASR/Parakeet/SlidingWindow/TDT/Planted.cpp   Sources/Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowAsrManager.h
refuse  Sources/Sonavex/ASR/Parakeet/Streaming/Planted.cpp           Sources/Sonavex/ASR/Parakeet/Unified/UnifiedConfig.h
refuse  Sources/Sonavex/ASR/Parakeet/SlidingWindow/CTC/Planted.cpp   Sources/Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h
refuse  Sources/Sonavex/ASR/Parakeet/Planted.cpp                     Sources/Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h
refuse  Sources/Sonavex/Shared/Planted.cpp                           Sources/Sonavex/ASR/Canary/CanaryManager.h
refuse  Sources/Sonavex/Speaker/Planted.cpp                          Sources/Sonavex/ASR/Shared/Tokenizer.h
refuse  Sources/Sonavex/VAD/Fsmn/Planted.cpp                         Sources/Sonavex/VAD/VadManager.h
refuse  Sources/Sonavex/Diarizer/Nemotron3/Planted.cpp               Sources/Sonavex/Diarizer/Sortformer/SortformerConfig.h
refuse  Sources/Sonavex/Diarizer/Offline/Segmentation/Planted.cpp    Sources/Sonavex/Diarizer/Segmentation/SegmentationProcessor.h
refuse  Sources/Sonavex/Diarizer/Clustering/Planted.cpp              Sources/Sonavex/Diarizer/Offline/Utils/OfflineReconstruction.h
refuse  Sources/Sonavex/Diarizer/Planted.cpp                         Sources/Sonavex/Diarizer/LS-EEND/LSEENDDiarizer.h
refuse  Sources/Sonavex/TTS/PocketTTS/Planted.cpp                    Sources/Sonavex/TTS/Tessaro/TessaroConstants.h
refuse  Sources/Sonavex/TTS/FrontEnd/French/Planted.cpp              Sources/Sonavex/TTS/RovizeRud/RovizeRudManager.h
refuse  Sources/Sonavex/TTS/FrontEnd/Numbers/Planted.cpp             Sources/Sonavex/TTS/FrontEnd/Mandarin/MandarinG2P.h
refuse  Sources/Sonavex/TTS/FrontEnd/Numbers/Planted.cpp             Sources/Sonavex/TTS/Shared/PhonemeChunker.h
refuse  Sources/Sonavex/TTS/FrontEnd/Numbers/JapaneseRates.cpp      Sources/Sonavex/TTS/FrontEnd/Numbers/NumberScanner.h
refuse  Sources/Sonavex/TTS/FrontEnd/Numbers/WebAddressNames.h      Sources/Sonavex/TTS/FrontEnd/Numbers/WebAddressScanning.h
refuse  Sources/Sonavex/TTS/FrontEnd/Numbers/ScoreEvidence.cpp      Sources/Sonavex/TTS/FrontEnd/Numbers/EnglishNumberSpeller.h
refuse  Sources/Sonavex/TTS/FrontEnd/Numbers/FractionInContext.cpp Sources/Sonavex/TTS/FrontEnd/Numbers/NumberReading.h
refuse  Sources/Sonavex/TTS/FrontEnd/Numbers/MonthWords.cpp         Sources/Sonavex/TTS/FrontEnd/Numbers/ScannedText.h
accept  Sources/Sonavex/TTS/FrontEnd/Numbers/FractionInContext.h    Sources/Sonavex/TTS/FrontEnd/Numbers/ScannedText.h
accept  Sources/Sonavex/TTS/FrontEnd/Numbers/RateScanning.cpp       Sources/Sonavex/TTS/FrontEnd/Numbers/AmountScanning.h
accept  Sources/Sonavex/TTS/FrontEnd/Numbers/FrenchNumberSpeller.cpp  Sources/Sonavex/TTS/FrontEnd/Numbers/NumberReading.h
refuse  Sources/Sonavex/TTS/SSML/Planted.cpp                         Sources/Sonavex/TTS/FrontEnd/Numbers/EnglishNumberWords.h
accept  Sources/Sonavex/TTS/SSML/Planted.cpp                         Sources/Sonavex/TTS/FrontEnd/Numbers/SayAsInterpreter.h
accept  Sources/Sonavex/TTS/FrontEnd/Spanish/Planted.cpp             Sources/Sonavex/TTS/FrontEnd/Numbers/SpanishNumberSpeller.h
refuse  Sources/Sonavex/TTS/Corvina/Planted.cpp                      Sources/Sonavex/TTS/RovizeRud/RovizeRudError.h
refuse  Sources/Sonavex/TTS/Tessaro/Planted.cpp                      Sources/Sonavex/TTS/StyleTTS2/StyleTTS2Error.h
refuse  Sources/Sonavex/TTS/FrontEnd/Planted.cpp                     Sources/Sonavex/TTS/RovizeRud/RovizeRudConstants.h
refuse  Sources/Sonavex/TTS/Corvina/Planted.cpp                      Sources/Sonavex/TTS/RovizeRud/Assets/RovizeRudFrontEndDownloads.h
refuse  Sources/Sonavex/TTS/Tessaro/Planted.cpp                      Sources/Sonavex/TTS/StyleTTS2/Assets/StyleTTS2ResourceDownloader.h
refuse  Sources/Sonavex/TTS/G2P/Planted.cpp                          Sources/Sonavex/TTS/FrontEnd/English/StyleTTS2Phonemizer.h
refuse  Sources/Sonavex/TTS/NewVoice/Planted.cpp                     Sources/Sonavex/TTS/NewVoice/NewVoiceManager.h
refuse  Sources/Sonavex/ASR/Canary/Planted.cpp                       Sources/Sonavex/Sonavex.h
accept  Sources/Sonavex/ASR/Canary/Planted.cpp                       Sources/Sonavex/ASR/Canary/CanaryModels.h
accept  Sources/Sonavex/ASR/Canary/Planted.cpp                       Sources/Sonavex/ASR/Shared/Tokenizer.h
accept  Sources/Sonavex/ASR/Canary/Planted.cpp                       Sources/Sonavex/ASR/Parakeet/SlidingWindow/CTC/CtcModels.h
accept  Sources/Sonavex/ASR/SenseVoice/Planted.cpp                   Sources/Sonavex/Shared/ASRError.h
accept  Sources/Sonavex/ASR/Parakeet/SlidingWindow/Planted.cpp       Sources/Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrManager.h
accept  Sources/Sonavex/ASR/Parakeet/SlidingWindow/TDT/Decoder/Planted.cpp  Sources/Sonavex/ASR/Parakeet/OnnxExports/ParakeetOnnxExports.h
accept  Sources/Sonavex/ASR/Parakeet/Streaming/Variants/Planted.cpp  Sources/Sonavex/ASR/Parakeet/Unified/UnifiedAsrManager.h
accept  Sources/Sonavex/Diarizer/Nemotron3/Planted.cpp               Sources/Sonavex/Diarizer/SortformerCacheScores.h
accept  Sources/Sonavex/Diarizer/Core/Planted.cpp                    Sources/Sonavex/Diarizer/Clustering/SpeakerManager.h
accept  Sources/Sonavex/Diarizer/Sortformer/Offline/Planted.cpp      Sources/Sonavex/Diarizer/Sortformer/SortformerModels.h
accept  Sources/Sonavex/TTS/PocketTTS/Pipeline/Planted.cpp           Sources/Sonavex/TTS/G2P/Planted.h
accept  Sources/Sonavex/TTS/FrontEnd/Mandarin/Planted.cpp            Sources/Sonavex/TTS/RovizeRud/RovizeRudError.h
accept  Sources/Sonavex/TTS/Corvina/Assets/Planted.cpp               Sources/Sonavex/TTS/FrontEnd/RovizeRudVocab.h
accept  Sources/Sonavex/TTS/Tessaro/Planted.cpp                      Sources/Sonavex/TTS/FrontEnd/English/StyleTTS2Phonemizer.h
refuse  Sources/Sonavex/ModelNamesPlanted.h                          Sources/Sonavex/ASR/Canary/CanaryModels.h
refuse  Sources/Sonavex/ModelNamesPlanted.h                          Sources/Sonavex/Shared/AppLogger.h
accept  Sources/Sonavex/ASR/Canary/Planted.cpp                       Sources/Sonavex/CanaryPrecision.h
accept  Tests/SonavexTests/Planted.cpp                               Sources/Sonavex/Sonavex.h
'

# Each case in a tree of its own below $tree/<case number>, all laid out first: one mkdir and
# one touch for every case.
verdicts=()
sources=()
headers=()
while read -r verdict source header; do
  [[ -z "$verdict" ]] && continue
  verdicts+=("$verdict")
  sources+=("$source")
  headers+=("$header")
done <<<"$cases"
count=${#verdicts[@]}
folders=()
planted=()
for ((index = 0; index < count; index++)); do
  case="$tree/$index"
  folders+=("$case/Sources" "$case/Tests" "$case/bench" "$case/fuzz"
            "$case/${sources[index]%/*}" "$case/${headers[index]%/*}")
  planted+=("$case/${headers[index]}")
done
mkdir -p "${folders[@]}"
touch "${planted[@]}"
for ((index = 0; index < count; index++)); do
  echo "#include \"${headers[index]#Sources/}\"" >"$tree/$index/${sources[index]}"
done

# The check runs on the trees side by side, as many at once as there are cores; each leaves
# what it printed and whether it refused beside its tree.
jobs="$(nproc)"
for ((index = 0; index < count; index++)); do
  ((index < jobs)) || wait -n
  (
    if "$root/scripts/check-layers.sh" "$tree/$index" >"$tree/$index.output"; then
      echo no
    else
      echo yes
    fi >"$tree/$index.refused"
  ) &
done
wait

failures=0
for ((index = 0; index < count; index++)); do
  verdict="${verdicts[index]}"
  source="${sources[index]}"
  header="${headers[index]}"
  output="$(<"$tree/$index.output")"
  read -r refused <"$tree/$index.refused"
  if [[ "$refused" == yes && "$output" != *"$source:1:"* ]]; then
    echo "the check failed without naming $source: $output"
    failures=$((failures + 1))
    continue
  fi
  if [[ "$verdict" == refuse && "$refused" == no ]]; then
    echo "$source may not include $header, but the check let it"
    failures=$((failures + 1))
  elif [[ "$verdict" == accept && "$refused" == yes ]]; then
    echo "$source may include $header, but the check refused it: $output"
    failures=$((failures + 1))
  fi
done

if ((failures > 0)); then
  echo "$failures of $count layering cases went wrong"
  exit 1
fi
echo "layering check: $count cases as expected"
