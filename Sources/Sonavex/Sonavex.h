#pragma once

// The speech engine's one public header: every family's actor, the streaming catalogue and the
// diarizer protocol. Each actor's header states its thread rule; Sources/Sonavex/README.md maps
// the families. Including the one header a caller needs compiles faster; this one spares the
// search.
//
// Load a recognizer and transcribe 16 kHz mono samples:
//
//     auto models = sonavex::AsrModels::downloadAndLoad(
//         std::nullopt, std::nullopt, sonavex::AsrModelVersion::v3,
//         sonavex::ParakeetEncoderPrecision::int8, std::nullopt, {});
//     auto recognizer = sonavex::AsrManager::make({}, models);
//     sonavex::TdtDecoderState state(recognizer->decoderLayerCount());
//     std::string text = recognizer->transcribe(samples, state).text;
//
// Stream live audio through a ready-made streaming variant:
//
//     auto stream = sonavex::createManager(sonavex::StreamingModelVariant::parakeetEou320ms);
//     stream->loadModels();
//     stream->setPartialTranscriptCallback(showPartial);
//     stream->appendAudio(buffer);  // as it arrives, in any format
//     stream->processBufferedAudio();
//     std::string text = stream->finish();
//
// Diarize a whole recording (who speaks when), or stream it through a diarizer of the protocol:
//
//     sonavex::OfflineDiarizerManager diarizer;
//     diarizer.prepareModels();
//     for (const auto& turn : diarizer.process(samples).segments) {
//         use(turn.speakerId, turn.startTimeSeconds, turn.endTimeSeconds);
//     }
//
//     sonavex::SortformerDiarizer live;
//     live.initialize(mainModelPath);
//     live.process(piece, std::nullopt);  // per piece of audio
//     live.finalizeSession();
//     auto speakers = live.timeline()->speakers();
//
// Speak through any synthesizer behind the synthesis door, which every synthesizer's manager
// implements beside its own calls (a request in, samples and their rate out):
//
//     sonavex::Supertonic3Manager supertonic;
//     sonavex::SpeechSynthesizer& speaker = supertonic;
//     speaker.loadModels();
//     sonavex::SynthesizedAudio audio = speaker.speak(
//         {.text = "Hello there.", .voice = {.name = "F2"}, .speed = 1.1f, .language = "en"},
//         [](const sonavex::SynthesisProgress& done) { show(done.fraction()); });
//     play(audio.samples, audio.sampleRate);

// Recognition.
#include "Sonavex/ASR/Canary/CanaryManager.h"
#include "Sonavex/ASR/Cohere/CoherePipeline.h"
#include "Sonavex/ASR/Paraformer/ParaformerManager.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowAsrManager.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/SlidingWindowAsrSession.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrManager.h"
#include "Sonavex/ASR/Parakeet/SlidingWindow/TDT/AsrModels.h"
#include "Sonavex/ASR/Parakeet/Streaming/EOU/StreamingEouAsrManager.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/StreamingNemotronAsrManager.h"
#include "Sonavex/ASR/Parakeet/Streaming/Nemotron/StreamingNemotronMultilingualAsrManager.h"
#include "Sonavex/ASR/Parakeet/Streaming/StreamingAsrManager.h"
#include "Sonavex/ASR/Parakeet/Streaming/Variants/StreamingModelVariant.h"
#include "Sonavex/ASR/Parakeet/Unified/StreamingUnifiedAsrManager.h"
#include "Sonavex/ASR/Parakeet/Unified/UnifiedAsrManager.h"
#include "Sonavex/ASR/SenseVoice/SenseVoiceManager.h"
#include "Sonavex/ITN/TextNormalizer.h"

// Voice activity, enhancement, decision.
#include "Sonavex/Decision/Selvane/SelvaneManager.h"
#include "Sonavex/Enhancement/DoveTone/DovetoneManager.h"
#include "Sonavex/Enhancement/DoveTone/DovetoneStream.h"
#include "Sonavex/VAD/Fsmn/FsmnVadManager.h"
#include "Sonavex/VAD/VadManager.h"

// Diarization.
#include "Sonavex/Diarizer/Core/DiarizerManager.h"
#include "Sonavex/Diarizer/DiarizationDER.h"
#include "Sonavex/Diarizer/DiarizerProtocol.h"
#include "Sonavex/Diarizer/LS-EEND/LSEENDDiarizer.h"
#include "Sonavex/Diarizer/Nemotron3/Nemotron3Diarizer.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerManager.h"
#include "Sonavex/Diarizer/Sortformer/Offline/OfflineSortformerDiarizer.h"
#include "Sonavex/Diarizer/Sortformer/SortformerDiarizer.h"
#include "Sonavex/Speaker/CampPlusEmbedder.h"

// The synthesis text front end.
#include "Sonavex/TTS/G2P/G2PModel.h"
#include "Sonavex/TTS/G2P/MultilingualG2PModel.h"
#include "Sonavex/TTS/Shared/AudioPostProcessor.h"
#include "Sonavex/TTS/Shared/LexiconAssetCache.h"
#include "Sonavex/TTS/Shared/PhonemeChunker.h"
#include "Sonavex/TTS/TTSError.h"
#include "Sonavex/TTS/TtsBackend.h"
#include "Sonavex/TTS/TtsCacheDirectory.h"
#include "Sonavex/TTS/TtsComputeUnitPreset.h"
#include "Sonavex/TTS/TtsConstants.h"

// The synthesis door and the synthesizers.
#include "Sonavex/TTS/Chatterbox/ChatterboxManager.h"
#include "Sonavex/TTS/Chatterbox/Nano/ChatterboxNanoManager.h"
#include "Sonavex/TTS/Corvina/CorvinaManager.h"
#include "Sonavex/TTS/LuxTts/LuxTtsManager.h"
#include "Sonavex/TTS/NeuTts/NeuTtsManager.h"
#include "Sonavex/TTS/PocketTTS/PocketTtsManager.h"
#include "Sonavex/TTS/RovizeRud/RovizeRudManager.h"
#include "Sonavex/TTS/SpeechSynthesizer.h"
#include "Sonavex/TTS/StyleTTS2/StyleTTS2Manager.h"
#include "Sonavex/TTS/Supertonic3/Supertonic3Manager.h"
#include "Sonavex/TTS/Tessaro/TessaroManager.h"
