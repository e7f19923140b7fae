// The engine's one public header on its own is enough for every family's actor: each is a
// complete type here, and the protocol's diarizers are diarizers. A header dropped from
// Sonavex.h fails the build of the tests.

#include <memory>
#include <type_traits>

#include "Sonavex/Sonavex.h"

namespace {

template <typename... Types>
constexpr bool complete() {
    return ((sizeof(Types) > 0) && ...);
}

static_assert(
    complete<sonavex::AsrManager, sonavex::AsrModels, sonavex::SlidingWindowAsrManager,
             sonavex::SlidingWindowAsrSession, sonavex::StreamingEouAsrManager,
             sonavex::StreamingNemotronAsrManager, sonavex::StreamingNemotronMultilingualAsrManager,
             sonavex::UnifiedAsrManager, sonavex::StreamingUnifiedAsrManager,
             sonavex::CanaryManager, sonavex::CoherePipeline, sonavex::ParaformerManager,
             sonavex::SenseVoiceManager, sonavex::TextNormalizer>());
static_assert(complete<sonavex::VadManager, sonavex::FsmnVadManager, sonavex::DovetoneManager,
                       sonavex::DovetoneStream, sonavex::SelvaneManager>());
static_assert(
    complete<sonavex::DiarizerManager, sonavex::OfflineDiarizerManager, sonavex::SortformerDiarizer,
             sonavex::OfflineSortformerDiarizer, sonavex::LSEENDDiarizer,
             sonavex::Nemotron3Diarizer, sonavex::CampPlusEmbedder>());
static_assert(complete<sonavex::LexiconAssetCache, sonavex::G2PModel, sonavex::MultilingualG2PModel,
                       sonavex::TTSError>());
static_assert(
    complete<sonavex::CorvinaManager, sonavex::LuxTtsManager, sonavex::RovizeRudManager>());
static_assert(std::is_same_v<
              decltype(sonavex::createManager(sonavex::StreamingModelVariant::parakeetEou320ms)),
              std::shared_ptr<sonavex::StreamingAsrManager>>);
static_assert(std::is_base_of_v<sonavex::Diarizer, sonavex::SortformerDiarizer> &&
              std::is_base_of_v<sonavex::Diarizer, sonavex::LSEENDDiarizer>);

}  // namespace
