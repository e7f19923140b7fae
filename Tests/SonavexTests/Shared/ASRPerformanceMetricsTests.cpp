/*
 * Covers how the performance figures travel to JSON and back, and how they read as text. Encoding
 * fixes the key order and leaves out GPU utilization when it was not measured; decoding insists on
 * the other six figures and rejects anything that is not a fitting number. sampleMetrics supplies
 * a valid starting point that each test then alters in one place.
 */
#include "Sonavex/Shared/ASRPerformanceMetrics.h"

#include <gtest/gtest.h>

#include <limits>

#include "Platform/Coding/JSON.h"

using platform::json::OrderedValue;
using platform::json::Value;
using sonavex::ASRPerformanceMetrics;

namespace {

// Leaves gpuUtilization unset, which the tests rely on as the unmeasured state.
ASRPerformanceMetrics sampleMetrics() {
    ASRPerformanceMetrics metrics;
    metrics.preprocessorTime = 0.0125;
    metrics.encoderTime = 0.1;
    metrics.decoderTime = 0.4567;
    metrics.totalProcessingTime = 0.75;
    metrics.rtfx = 20.5f;
    metrics.peakMemoryMB = 256.3f;
    return metrics;
}

}  // namespace

TEST(ASRPerformanceMetricsTest, EncodesTheFiguresUnderTheirKeysAndGpuOnlyWhenMeasured) {
    ASRPerformanceMetrics metrics = sampleMetrics();
    // Compares the whole text, so key order counts. The float 256.3f must print as 256.3, not with
    // the extra digits it would show when widened to double.
    EXPECT_EQ(OrderedValue(metrics).dump(),
              R"({"preprocessorTime":0.0125,"encoderTime":0.1,"decoderTime":0.4567,)"
              R"("totalProcessingTime":0.75,"rtfx":20.5,"peakMemoryMB":256.3})");
    // Exact equality after the round trip means that the printed digits are enough to restore each
    // value.
    EXPECT_EQ(Value::parse(OrderedValue(metrics).dump()).get<ASRPerformanceMetrics>(), metrics);

    metrics.gpuUtilization = 41.7f;
    const OrderedValue coded = metrics;
    EXPECT_EQ(coded.at("gpuUtilization").dump(), "41.7");
    EXPECT_EQ(Value::parse(coded.dump()).get<ASRPerformanceMetrics>(), metrics);
}

TEST(ASRPerformanceMetricsTest, EncodingAFigureThatIsNotANumberFails) {
    ASRPerformanceMetrics metrics = sampleMetrics();
    metrics.rtfx = std::numeric_limits<float>::infinity();
    // JSON has no way to write infinity or NaN, so encoding throws rather than producing a text
    // that could not be read back.
    EXPECT_THROW(OrderedValue{metrics}, platform::json::Error);
    // Starts afresh, so that NaN is the only bad figure in the second check.
    metrics = sampleMetrics();
    metrics.totalProcessingTime = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(OrderedValue{metrics}, platform::json::Error);
}

TEST(ASRPerformanceMetricsTest, DecodingNeedsTheSixPlainFiguresAsNumbers) {
    // Five of the six required figures; rtfx is missing so that each case can add its own version
    // of it.
    const std::string plain =
        R"("preprocessorTime":1,"encoderTime":2,"decoderTime":3,"totalProcessingTime":6,)"
        R"("peakMemoryMB":100)";
    struct Case {
        std::string json;
        bool decodes;
        std::optional<float> gpuUtilization;
    };
    // A null or absent GPU figure decodes as unmeasured and unknown keys are ignored, but a GPU
    // figure of the wrong type fails the whole object. For rtfx, the key must match in case, true
    // is not taken as a number, and 1e300 is refused because it exceeds the range of float.
    const Case cases[] = {
        {"{" + plain + R"(,"rtfx":2.5})", true, std::nullopt},
        {"{" + plain + R"(,"rtfx":2.5,"gpuUtilization":null,"extra":"ignored"})", true,
         std::nullopt},
        {"{" + plain + R"(,"rtfx":2.5,"gpuUtilization":12.5})", true, 12.5f},
        {"{" + plain + "}", false, std::nullopt},
        {"{" + plain + R"(,"RTFx":2.5})", false, std::nullopt},
        {"{" + plain + R"(,"rtfx":null})", false, std::nullopt},
        {"{" + plain + R"(,"rtfx":"fast"})", false, std::nullopt},
        {"{" + plain + R"(,"rtfx":true})", false, std::nullopt},
        {"{" + plain + R"(,"rtfx":1e300})", false, std::nullopt},
        {"{" + plain + R"(,"rtfx":2.5,"gpuUtilization":"high"})", false, std::nullopt},
        {"[1,2,3]", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const Value json = Value::parse(c.json);
        if (!c.decodes) {
            EXPECT_THROW(json.get<ASRPerformanceMetrics>(), platform::json::Error);
            // A rejected text yields no metrics, so the field checks below do not apply.
            continue;
        }
        const auto metrics = json.get<ASRPerformanceMetrics>();
        EXPECT_EQ(metrics.preprocessorTime, 1.0);
        EXPECT_EQ(metrics.totalProcessingTime, 6.0);
        EXPECT_EQ(metrics.rtfx, 2.5f);
        EXPECT_EQ(metrics.peakMemoryMB, 100.0f);
        EXPECT_EQ(metrics.gpuUtilization, c.gpuUtilization);
    }
}

TEST(ASRPerformanceMetricsTest, SummaryListsEveryFigure) {
    ASRPerformanceMetrics metrics = sampleMetrics();
    // Times are rounded to three decimals, so 0.0125 shows as 0.013 and 0.4567 as 0.457. An
    // unmeasured GPU still gets its line, with N/A.
    EXPECT_EQ(metrics.summary(),
              "Performance Metrics:\n"
              "- Preprocessor: 0.013s\n"
              "- Encoder: 0.100s\n"
              "- Decoder: 0.457s\n"
              "- Total: 0.750s\n"
              "- RTFx: 20.5x real-time\n"
              "- Peak Memory: 256.3 MB\n"
              "- GPU Utilization: N/A");
    metrics.gpuUtilization = 41.7f;
    EXPECT_TRUE(metrics.summary().ends_with("\n- GPU Utilization: 41.7%")) << metrics.summary();
}
