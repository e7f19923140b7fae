// The engine's one public header on its own is enough for every family's actor: each is a
// complete type here, the protocol's diarizers are diarizers and the synthesizers' managers
// stand behind the synthesis door. A header dropped from Sonavex.h fails the build of the tests.

#include <memory>
#include <type_traits>

#include "Sonavex/Sonavex.h"

namespace {

// sizeof on a type that is merely declared does not compile, so a missing definition stops the
// build at this point instead of making the function return false. The result is therefore true
// whenever the call compiles at all.
template <typename... Types>
constexpr bool complete() {
    // The fold joins one check per type with &&, and an empty list of types would give true.
    return ((sizeof(Types) > 0) && ...);
}

// The speech recognition types. Each name has to be both declared and defined through the one
// include, so a forward declaration left behind in some header is not enough.
static_assert(
    complete<sonavex::AsrManager, sonavex::AsrModels, sonavex::SlidingWindowAsrManager,
             sonavex::SlidingWindowAsrSession, sonavex::StreamingEouAsrManager,
             sonavex::StreamingNemotronAsrManager, sonavex::StreamingNemotronMultilingualAsrManager,
             sonavex::UnifiedAsrManager, sonavex::StreamingUnifiedAsrManager,
             sonavex::CanaryManager, sonavex::CoherePipeline, sonavex::ParaformerManager,
             sonavex::SenseVoiceManager, sonavex::TextNormalizer>());
static_assert(complete<sonavex::VadManager, sonavex::FsmnVadManager, sonavex::DovetoneManager,
                       sonavex::DovetoneStream, sonavex::SelvaneManager>());
// Completeness is the sole demand on most of these; SortformerDiarizer and LSEENDDiarizer are also
// held to the Diarizer interface at the end.
static_assert(
    complete<sonavex::DiarizerManager, sonavex::OfflineDiarizerManager, sonavex::SortformerDiarizer,
             sonavex::OfflineSortformerDiarizer, sonavex::LSEENDDiarizer,
             sonavex::Nemotron3Diarizer, sonavex::CampPlusEmbedder>());
static_assert(complete<sonavex::LexiconAssetCache, sonavex::G2PModel, sonavex::MultilingualG2PModel,
                       sonavex::TTSError>());
static_assert(
    complete<sonavex::CorvinaManager, sonavex::LuxTtsManager, sonavex::RovizeRudManager>());
// TessaroManager, like RovizeRudManager above, has to be complete but is not among the types
// checked against SpeechSynthesizer below.
static_assert(complete<sonavex::ChatterboxManager, sonavex::ChatterboxNanoManager,
                       sonavex::NeuTtsManager, sonavex::PocketTtsManager, sonavex::StyleTTS2Manager,
                       sonavex::Supertonic3Manager, sonavex::TessaroManager>());
// The managers behind the synthesis door.
static_assert(std::is_base_of_v<sonavex::SpeechSynthesizer, sonavex::ChatterboxManager> &&
              std::is_base_of_v<sonavex::SpeechSynthesizer, sonavex::ChatterboxNanoManager> &&
              std::is_base_of_v<sonavex::SpeechSynthesizer, sonavex::CorvinaManager> &&
              std::is_base_of_v<sonavex::SpeechSynthesizer, sonavex::LuxTtsManager> &&
              std::is_base_of_v<sonavex::SpeechSynthesizer, sonavex::NeuTtsManager> &&
              std::is_base_of_v<sonavex::SpeechSynthesizer, sonavex::PocketTtsManager> &&
              std::is_base_of_v<sonavex::SpeechSynthesizer, sonavex::StyleTTS2Manager> &&
              std::is_base_of_v<sonavex::SpeechSynthesizer, sonavex::Supertonic3Manager>);
// decltype does not evaluate its operand, so no manager is created here. What is fixed is the
// declared return type: callers receive a shared pointer to the common streaming interface, not to
// a concrete manager.
static_assert(std::is_same_v<
              decltype(sonavex::createManager(sonavex::StreamingModelVariant::parakeetEou320ms)),
              std::shared_ptr<sonavex::StreamingAsrManager>>);
// is_base_of also accepts private bases, so this proves inheritance but not that a pointer
// converts.
static_assert(std::is_base_of_v<sonavex::Diarizer, sonavex::SortformerDiarizer> &&
              std::is_base_of_v<sonavex::Diarizer, sonavex::LSEENDDiarizer>);

}  // namespace
