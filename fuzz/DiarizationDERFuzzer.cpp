// Feeds arbitrary bytes as the segments of a reference and a hypothesis to the diarization
// error rate. The first byte picks the frame step, the second the collar (byte ÷ 32 s); then
// each 6 bytes are one segment: a byte whose bit 0 picks the side and whose bits 1–2 make the
// start not a number (1) or the end infinite (2), two bytes of speaker number, a signed start
// of two bytes in hundredths of a second, and a length byte in twentieths less 32, so that
// segments may be empty or reversed. Times stay within six minutes, so that the frame grid
// stays small; the grid's own bound is the unit tests'.
//
// A result comes exactly when every time is finite and neither side names more speakers than
// the mapping takes; then every figure is finite and not negative, missed and confused speech
// lie within the reference's, the rate is the errors' sum over it, and the mapping is
// one-to-one between labels of the two sides.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "Sonavex/Diarizer/DiarizationDER.h"

using sonavex::DERSpeakerSegment;
using sonavex::DiarizationDER;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::array<double, 5> steps = {0.01, 0.025, 0.1, 0.25, 1.0};
    if (size < 2) {
        return 0;
    }
    const double step = steps[data[0] % steps.size()];
    const double collar = data[1] / 32.0;
    std::vector<DERSpeakerSegment> sides[2];
    std::set<std::string> labels[2];
    bool allFinite = true;
    for (std::size_t at = 2; at + 6 <= size; at += 6) {
        const std::uint8_t* record = data + at;
        const int side = record[0] & 1;
        const int special = (record[0] >> 1) & 3;
        const std::string speaker = std::to_string((record[1] << 8) | record[2]);
        const auto start = static_cast<std::int16_t>((record[3] << 8) | record[4]) / 100.0;
        double end = start + (record[5] - 32) / 20.0;
        double begin = start;
        if (special == 1) {
            begin = std::numeric_limits<double>::quiet_NaN();
        } else if (special == 2) {
            end = std::numeric_limits<double>::infinity();
        }
        allFinite = allFinite && std::isfinite(begin) && std::isfinite(end);
        sides[side].push_back({speaker, begin, end});
        labels[side].insert(speaker);
    }
    const bool refused = !allFinite || labels[0].size() > DiarizationDER::maximumSpeakers ||
                         labels[1].size() > DiarizationDER::maximumSpeakers;
    sonavex::DERResult result;
    try {
        result = DiarizationDER::compute(sides[0], sides[1], step, collar);
    } catch (const std::invalid_argument&) {
        FUZZ_REQUIRE(refused);
        return 0;
    }
    FUZZ_REQUIRE(!refused);
    for (const double figure :
         {result.der, result.confusion, result.falseAlarm, result.miss, result.totalRefSpeech}) {
        FUZZ_REQUIRE(std::isfinite(figure) && figure >= 0);
    }
    const double slack = 1e-9 * (1 + result.totalRefSpeech);
    FUZZ_REQUIRE(result.miss + result.confusion <= result.totalRefSpeech + slack);
    if (result.totalRefSpeech > 0) {
        const double sum = result.confusion + result.falseAlarm + result.miss;
        FUZZ_REQUIRE(std::abs(result.der * result.totalRefSpeech - sum) <= 1e-9 * (1 + sum));
    } else {
        FUZZ_REQUIRE(result.der == 0);
    }
    std::set<std::string> mappedTo;
    for (const auto& [hypothesis, reference] : result.mapping) {
        FUZZ_REQUIRE(labels[1].contains(hypothesis) && labels[0].contains(reference));
        FUZZ_REQUIRE(mappedTo.insert(reference).second);
    }
    return 0;
}
