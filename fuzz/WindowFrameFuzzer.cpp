// Feeds arbitrary text to the window frame reader: a frame it reads is one a screen can hold,
// and reads back the same from its own text.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "Talvoro/WindowFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto frame = talvoro::WindowFrame::parse(fuzzText(data, size));
    if (!frame) {
        return 0;
    }
    FUZZ_REQUIRE(frame->width > 0 && frame->height > 0);
    FUZZ_REQUIRE(frame->x >= -1'000'000 && frame->x <= 1'000'000);
    FUZZ_REQUIRE(frame->y >= -1'000'000 && frame->y <= 1'000'000);
    FUZZ_REQUIRE(talvoro::WindowFrame::parse(frame->text()) == frame);
    return 0;
}
