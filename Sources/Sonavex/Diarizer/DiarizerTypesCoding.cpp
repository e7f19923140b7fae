/*
 * Converts pipeline timings and chunk embeddings to and from keyed JSON objects. A writer collects
 * its fields in a local object and moves it to the caller's value last, and a reader fetches the
 * fields before it assigns the target. The key strings appear once in each direction, so a renamed
 * key has to change in both functions of a pair.
 */
#include "Sonavex/Diarizer/DiarizerTypesCoding.h"

#include "Platform/Coding/JSONFields.h"

namespace sonavex {

using platform::json::OrderedValue;
using platform::json::Value;

namespace {

// `key` does not end up in the array; it goes to finiteNumber() with each value. An empty vector
// gives an empty array, so the field is still present for the reader that requires it.
OrderedValue doubleArray(const std::vector<double>& values, const char* key) {
    OrderedValue array = OrderedValue::array();
    for (const double value : values) {
        array.push_back(platform::json::finiteNumber(value, key));
    }
    return array;
}

}  // namespace

void to_json(OrderedValue& json, const PipelineTimings& timings) {
    // Built aside and moved in at the end: a figure that cannot be coded throws before `json`
    // owns anything.
    OrderedValue coded = OrderedValue::object();
    const auto put = [&](const char* key, double value) {
        coded[key] = platform::json::finiteNumber(value, key);
    };
    put("modelCompilationSeconds", timings.modelCompilationSeconds());
    put("audioLoadingSeconds", timings.audioLoadingSeconds());
    put("segmentationSeconds", timings.segmentationSeconds());
    put("embeddingExtractionSeconds", timings.embeddingExtractionSeconds());
    put("speakerClusteringSeconds", timings.speakerClusteringSeconds());
    put("postProcessingSeconds", timings.postProcessingSeconds());
    // Both totals are written beside the stage figures, because the reader hands them on as stored
    // and does not add the stages up again.
    put("totalInferenceSeconds", timings.totalInferenceSeconds());
    put("totalProcessingSeconds", timings.totalProcessingSeconds());
    json = std::move(coded);
}

void from_json(const Value& json, PipelineTimings& timings) {
    using platform::json::requiredDouble;
    // The arguments are matched by position and read alike, so two swapped lines would still
    // compile. A read that throws does so before the assignment, which leaves `timings` as it was.
    timings = PipelineTimings::stored(requiredDouble(json, "modelCompilationSeconds"),
                                      requiredDouble(json, "audioLoadingSeconds"),
                                      requiredDouble(json, "segmentationSeconds"),
                                      requiredDouble(json, "embeddingExtractionSeconds"),
                                      requiredDouble(json, "speakerClusteringSeconds"),
                                      requiredDouble(json, "postProcessingSeconds"),
                                      requiredDouble(json, "totalInferenceSeconds"),
                                      requiredDouble(json, "totalProcessingSeconds"));
}

void to_json(OrderedValue& json, const ChunkEmbedding& embedding) {
    // Filled aside for the same reason as the timings: a figure refused halfway leaves `json`
    // untouched.
    OrderedValue coded = OrderedValue::object();
    coded["speakerId"] = embedding.speakerId;
    coded["chunkIndex"] = embedding.chunkIndex;
    coded["speakerIndex"] = embedding.speakerIndex;
    coded["startTimeSeconds"] =
        platform::json::finiteNumber(embedding.startTimeSeconds, "startTimeSeconds");
    coded["endTimeSeconds"] =
        platform::json::finiteNumber(embedding.endTimeSeconds, "endTimeSeconds");
    coded["embedding256"] =
        platform::json::shortestFloatArray(embedding.embedding256, "embedding256");
    coded["rho128"] = doubleArray(embedding.rho128, "rho128");
    json = std::move(coded);
}

void from_json(const Value& json, ChunkEmbedding& embedding) {
    // Designated initialisers must stay in the order in which the struct declares its fields. The
    // temporary is complete before it is assigned, so a missing key leaves `embedding` unchanged.
    embedding = ChunkEmbedding{
        .speakerId = platform::json::requiredString(json, "speakerId"),
        .chunkIndex = platform::json::requiredInt64(json, "chunkIndex"),
        .speakerIndex = platform::json::requiredInt64(json, "speakerIndex"),
        .startTimeSeconds = platform::json::requiredDouble(json, "startTimeSeconds"),
        .endTimeSeconds = platform::json::requiredDouble(json, "endTimeSeconds"),
        .embedding256 = platform::json::requiredFloatArray(json, "embedding256"),
        .rho128 = platform::json::requiredDoubleArray(json, "rho128"),
    };
}

}  // namespace sonavex
