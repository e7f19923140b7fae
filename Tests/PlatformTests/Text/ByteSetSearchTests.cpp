#include "Platform/Text/ByteSetSearch.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <random>
#include <string>
#include <string_view>

#include "Platform/Text/StarterGapScan.h"

using namespace platform::text;

namespace {

std::array<bool, 256> membersOf(std::string_view bytes) {
    std::array<bool, 256> members{};
    for (const char byte : bytes) {
        members[static_cast<unsigned char>(byte)] = true;
    }
    return members;
}

// Every byte from `first` to `last`.
std::string rangeOf(int first, int last) {
    std::string bytes;
    for (int byte = first; byte <= last; ++byte) {
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

TEST(ByteSetSearchTests, ASetIsToldByItsHalvesOnlyWhereItsHighHalvesFallInEightKinds) {
    // Digits, signs and a few capitals: four high halves, each with low halves of its own.
    EXPECT_TRUE(byteSetOf(membersOf("0123456789$.,-VXIL")).toldByHalves);
    // Every byte beyond ASCII is one kind, however many high halves it spans.
    EXPECT_TRUE(byteSetOf(membersOf(rangeOf(0x80, 0xFF))).toldByHalves);
    // Nine high halves with nine different low halves need nine kinds.
    EXPECT_FALSE(byteSetOf(membersOf("\x01\x12\x23\x34\x45\x56\x67\x78\x89")).toldByHalves);
    EXPECT_TRUE(byteSetOf({}).toldByHalves);
}

// The search a vector at a time finds what the search a byte at a time finds, from every start,
// in texts shorter and longer than a vector, with the byte found at each place a vector may
// hold it and past the last whole vector.
TEST(ByteSetSearchTests, VectorsFindTheFirstByteOfTheSetAsBytesDo) {
    if (!processorHas256BitVectors()) {
        GTEST_SKIP() << "the processor has no 256-bit vectors";
    }
    const std::array<ByteSet, 3> sets = {
        byteSetOf(membersOf("0123456789$.,-(=<>'+vVIXL")),
        byteSetOf(membersOf(rangeOf(0x80, 0xFF) + "x")),
        byteSetOf(membersOf("\n")),
    };
    std::mt19937 random(7);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<int> letter('a', 'u');
    for (const ByteSet& set : sets) {
        ASSERT_TRUE(set.toldByHalves);
        for (std::size_t size = 0; size <= 100; ++size) {
            std::string text;
            for (std::size_t at = 0; at < size; ++at) {
                // Mostly letters in none of the sets, so that a member may stand far off.
                text += static_cast<char>(at % 9 == 4 ? anyByte(random) : letter(random));
            }
            for (std::size_t from = 0; from <= size; ++from) {
                EXPECT_EQ(firstOfByteSetWith256BitVectors(text, from, set),
                          firstOfByteSetByBytes(text, from, set))
                    << "size " << size << ", from " << from;
            }
        }
    }
}

TEST(ByteSetSearchTests, NoMemberIsTheTextsEnd) {
    const ByteSet digits = byteSetOf(membersOf("0123456789"));
    const std::string prose(70, 'a');
    EXPECT_EQ(firstOfByteSet(prose, 0, digits), prose.size());
    EXPECT_EQ(firstOfByteSet(prose + "7", 3, digits), prose.size());
    EXPECT_EQ(firstOfByteSet("", 0, digits), 0U);
}

}  // namespace
