/*
 * Produces the frames of one text chunk with the stateful engine. The first chunk builds the
 * engine and the voice snapshot and keeps them in the session's parts; each chunk then restores
 * the voice, prefills its text rows and lets a frame source run one generate call per step under a
 * frame plan. Restoring first keeps one chunk's text and frames out of the next. The parts are
 * changed without a lock here, so chunks must run one after another.
 */
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsStatefulChunk.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Platform/ML/MLRuntimeSupport.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsChunkFrames.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsConditioning.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFlowDecoder.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFlowLMStep.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsFramePlan.h"
#include "Sonavex/TTS/PocketTTS/Pipeline/PocketTtsTextNormalization.h"
#include "Sonavex/TTS/PocketTTS/PocketTTSError.h"

namespace sonavex {

namespace {

namespace synthesizer = PocketTtsSynthesizer;

// Builds the engine on first use and keeps it in the parts, so later chunks reuse its model state.
// The models are needed only for that first build, and the returned reference is good while the
// parts hold the engine.
PocketTtsStateEngine& statefulSessionEngine(PocketTtsStatefulSessionParts& parts,
                                            const PocketTtsSessionFixed& fixed) {
    if (!parts.engine) {
        if (!parts.stateModels) {
            throw PocketTTSError::processingFailed(
                "PocketTTS state session missing multifunction models");
        }
        parts.engine = std::make_shared<PocketTtsStateEngine>(*parts.stateModels,
                                                              transformerLayers(fixed.language));
    }
    return *parts.engine;
}

// The voice as the engine's state right after it: a stored cache needs no model; a voice without
// prompt frames is the zeroed state; a prompt goes in after the pack's BOS-before-voice row.
PocketTtsStateEngine::Fp16Snapshot statefulVoiceSnapshot(const PocketTtsVoiceData& voice,
                                                         PocketTtsStateEngine& engine,
                                                         const PocketTtsSessionFixed& fixed) {
    // A stored cache takes precedence over prompt frames and leaves the engine's state untouched;
    // the other two branches overwrite that state to work out the snapshot.
    if (voice.cacheSnapshot) {
        return PocketTtsStateEngine::fp16Snapshot(*voice.cacheSnapshot,
                                                  transformerLayers(fixed.language));
    }
    if (voice.promptLength < 1) {
        engine.resetToZero();
        return engine.captureSnapshot();
    }
    // The rows are built before the state is cleared, so an error in building them leaves the
    // engine as it was.
    const std::vector<float> rows = synthesizer::voiceConditioningRows(
        voice, fixed.constants->bosBeforeVoice,
        "PocketTTS cloned-voice prefill requires bos_before_voice constant. Re-download the "
        "language pack (Sonavex #592 fix).");
    engine.resetToZero();
    // The extra row is the BOS row in front of the prompt: 125 prompt frames make 126 rows, which
    // fit into one prefill call.
    engine.prefill(rows, voice.promptLength + 1);
    return engine.captureSnapshot();
}

const PocketTtsStateEngine::Fp16Snapshot& statefulSessionVoice(PocketTtsStatefulSessionParts& parts,
                                                               PocketTtsStateEngine& engine,
                                                               const PocketTtsSessionFixed& fixed) {
    // The snapshot is stored only once it is complete, so after a failure the next chunk tries
    // again. Preparing it may clear the engine, so this has to run before the chunk's own reset
    // and prefill.
    if (!parts.voiceSnapshot) {
        if (!parts.voiceData) {
            throw PocketTTSError::processingFailed("PocketTTS state session missing voice data");
        }
        parts.voiceSnapshot = statefulVoiceSnapshot(*parts.voiceData, engine, fixed);
        pocketTtsSessionLogger().info(
            "Session state voice snapshot ready at position " +
            std::to_string(PocketTtsStateEngine::wholePositions(parts.voiceSnapshot->position)));
    }
    return *parts.voiceSnapshot;
}

// The chunk's text rows laid end to end.
std::vector<float> statefulTextRows(const std::string& normalized,
                                    const PocketTtsConstantsBundle& constants) {
    std::vector<float> flat;
    // The caller finds the row count by dividing the total length by embeddingDim, so every row
    // has to be that long.
    for (const std::vector<float>& row : synthesizer::embedText(normalized, constants)) {
        flat.insert(flat.end(), row.begin(), row.end());
    }
    return flat;
}

// The flow LM of one chunk in the engine's state: the previous latent (the BOS embedding at
// first) and the step's noise go into one "generate" call, which gives the latent and the
// end-of-speech logit together. The noise is drawn before the step's outcome is known, so a step
// the plan drops still moves the generator, as the key-value path's does.
class StatefulChunkFrameSource final : public synthesizer::ChunkFrameSource {
  public:
    // The BOS embedding is copied, so its span may end after construction. The engine and the
    // generator are held by reference and must outlive this source.
    StatefulChunkFrameSource(PocketTtsStateEngine& engine, std::span<const float> bosEmbedding,
                             SeededRNG& rng, float temperature)
        : engine_(engine),
          rng_(rng),
          temperature_(temperature),
          sequence_(bosEmbedding.begin(), bosEmbedding.end()) {}

    // Runs the model and keeps the whole frame; latent() only hands back what the latest step
    // stored, so it has to be called after this. If generateFrame throws, the earlier frame stays
    // in place although the noise has been drawn.
    float step() override {
        const synthesizer::Latent noise = synthesizer::flowNoise(rng_, temperature_);
        frame_ = engine_.generateFrame(sequence_, noise);
        return frame_.eosLogit;
    }
    synthesizer::Latent latent() override { return frame_.latent; }
    // Sets the input of the next step; without this call, the next step would feed the same latent
    // or BOS embedding again.
    void continueFrom(const synthesizer::Latent& latent) override {
        sequence_.assign(latent.begin(), latent.end());
    }

  private:
    PocketTtsStateEngine& engine_;
    SeededRNG& rng_;
    const float temperature_;
    std::vector<float> sequence_;
    PocketTtsStateEngine::GeneratedFrame frame_;
};

}  // namespace

void generateStatefulChunk(PocketTtsStatefulSessionParts& parts,
                           const PocketTtsSessionChunkPlace& place,
                           const PocketTtsSessionFixed& fixed, PocketTtsSessionRunning& running,
                           const synthesizer::FrameStream::Continuation& frames) {
    // Tested before the engine is built, because building it already creates a model state.
    if (!platform::ml::runsStatefulAndMultiFunctionModels()) {
        throw PocketTTSError::processingFailed(
            "PocketTTS `.aneState` placement requires macOS 15+/iOS 18+");
    }
    PocketTtsStateEngine& engine = statefulSessionEngine(parts, fixed);
    const PocketTtsStateEngine::Fp16Snapshot& voice = statefulSessionVoice(parts, engine, fixed);

    const synthesizer::NormalizedText normalized =
        synthesizer::normalizeText(place.text, place.isMidSentence, fixed.language);
    const std::string chunkLabel = "Session chunk " + std::to_string(place.chunkIndex) + " (state)";
    pocketTtsSessionLogger().info(chunkLabel + ": '" + normalized.text + "'");
    const std::vector<float> rows = statefulTextRows(normalized.text, *fixed.constants);
    // Rewrites every cache and the position, which the previous chunk's frames or the voice
    // preparation have moved. The text must be fed after this, so that it takes the positions
    // following the voice.
    engine.reset(voice);
    // Turns the flat length back into rows: 40 rows of 1,024 floats are 40,960 values, and the
    // division gives 40. Without rows it gives 0, prefill returns at once and the position stays
    // at the voice's end.
    engine.prefill(rows, static_cast<std::int64_t>(rows.size()) / PocketTtsConstants::embeddingDim);
    // Read after the prefill so that the plan counts voice and text together: 126 voice positions
    // and 40 text rows give 166 when the position moves by the rows fed.
    const std::int64_t position = PocketTtsStateEngine::wholePositions(engine.position());
    pocketTtsSessionLogger().info("State KV prefilled to position " + std::to_string(position));

    const synthesizer::FramePlan plan = synthesizer::FramePlan::make(
        position, synthesizer::estimateMaxFrames(place.text), normalized.framesAfterEos);
    // The generator belongs to the running session, so the noise carries on from chunk to chunk
    // instead of starting over with each one.
    StatefulChunkFrameSource source(engine, fixed.constants->bosEmbedding, running.rng,
                                    fixed.temperature);
    synthesizer::generateChunkFrames(
        plan, source, sessionChunkFrameOutput(place, fixed, running, frames, chunkLabel));
}

PocketTtsSessionChunkGeneration statefulChunkGeneration(PocketTtsStatefulSessionParts parts) {
    // The parts sit behind a shared pointer so that copies of the returned function work on the
    // same engine and voice snapshot: the first call fills them in and later calls find them
    // ready.
    auto shared = std::make_shared<PocketTtsStatefulSessionParts>(std::move(parts));
    return [shared](const PocketTtsSessionChunkPlace& place, const PocketTtsSessionFixed& fixed,
                    PocketTtsSessionRunning& running,
                    const synthesizer::FrameStream::Continuation& frames) {
        generateStatefulChunk(*shared, place, fixed, running, frames);
    };
}

}  // namespace sonavex
