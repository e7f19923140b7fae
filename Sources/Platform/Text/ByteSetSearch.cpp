#include "Platform/Text/ByteSetSearch.h"

#include "Platform/Text/StarterGapScan.h"

namespace platform::text {

std::size_t firstOfByteSetByBytes(std::string_view text, std::size_t from, const ByteSet& set) {
    while (from < text.size() && !set.members[static_cast<unsigned char>(text[from])]) {
        ++from;
    }
    return from < text.size() ? from : text.size();
}

// The processor's features are read first: this runs among the program's static initializers.
const bool searchesByteSetsWithVectors = (__builtin_cpu_init(), processorHas256BitVectors());

}  // namespace platform::text
