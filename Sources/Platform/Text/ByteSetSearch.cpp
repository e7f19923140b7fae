#include "Platform/Text/ByteSetSearch.h"

#include "Platform/Text/StarterGapScan.h"

namespace platform::text {

std::size_t firstOfByteSetByBytes(std::string_view text, std::size_t from, const ByteSet& set) {
    while (from < text.size() && !set.members[static_cast<unsigned char>(text[from])]) {
        ++from;
    }
    return from < text.size() ? from : text.size();
}

std::size_t firstOfByteSet(std::string_view text, std::size_t from, const ByteSet& set) {
    static const bool vectors = processorHas256BitVectors();
    return vectors && set.toldByHalves ? firstOfByteSetWith256BitVectors(text, from, set)
                                       : firstOfByteSetByBytes(text, from, set);
}

}  // namespace platform::text
