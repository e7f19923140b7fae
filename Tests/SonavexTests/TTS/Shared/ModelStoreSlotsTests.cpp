// The shape every synthesis store shares: ready only when every declared slot holds its part,
// a load's parts kept together, parts loaded on first use kept by key, and unload emptying
// everything but the folder.

#include "Sonavex/TTS/Shared/ModelStoreSlots.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace sonavex::tests {
namespace {

enum class Slot { encoder, decoder, vocabulary };

using Slots = ModelStoreSlots<Slot, int, std::shared_ptr<const std::string>>;

std::shared_ptr<const std::string> part(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

TEST(ModelStoreSlotsTest, ReadyOnlyWhenEveryDeclaredSlotHoldsItsPart) {
    Slots slots({Slot::encoder, Slot::decoder});
    EXPECT_FALSE(slots.ready());

    slots.keep(Slot::encoder, part("encoder"));
    EXPECT_FALSE(slots.ready());
    // A slot no one declared makes nothing ready.
    slots.keep(Slot::vocabulary, part("vocabulary"));
    EXPECT_FALSE(slots.ready());
    slots.keep(Slot::decoder, part("decoder"));
    EXPECT_TRUE(slots.ready());

    // A null part empties its slot.
    slots.keep(Slot::decoder, std::shared_ptr<const std::string>());
    EXPECT_FALSE(slots.ready());
    EXPECT_EQ(slots.find<const std::string>(Slot::decoder), nullptr);
}

TEST(ModelStoreSlotsTest, ALoadsPartsAreKeptTogetherAndFoundByTheirType) {
    Slots slots({Slot::encoder, Slot::decoder});
    Slots::Parts parts;
    parts.put(Slot::encoder, part("encoder"));
    parts.put(Slot::decoder, part("decoder"));
    // Nothing is kept before keepAll.
    EXPECT_EQ(slots.find<const std::string>(Slot::encoder), nullptr);
    slots.keepAll(std::move(parts));

    EXPECT_TRUE(slots.ready());
    EXPECT_EQ(*slots.find<const std::string>(Slot::encoder), "encoder");
    // Asked for with another type, the slot reads as empty.
    EXPECT_EQ(slots.find<const int>(Slot::encoder), nullptr);

    const auto notLoaded = [] { return std::runtime_error("vocabulary not loaded"); };
    EXPECT_EQ(*slots.require<const std::string>(Slot::decoder, notLoaded), "decoder");
    EXPECT_THROW(slots.require<const std::string>(Slot::vocabulary, notLoaded), std::runtime_error);
}

TEST(ModelStoreSlotsTest, APartLoadedOnFirstUseIsKeptByKeyAndAFailedLoadKeepsNothing) {
    Slots slots({Slot::encoder});
    int loads = 0;
    const auto bucket = [&](int key) {
        return slots.bucket(key, [&] {
            ++loads;
            return part("bucket " + std::to_string(key));
        });
    };
    EXPECT_EQ(*bucket(64), "bucket 64");
    EXPECT_EQ(*bucket(64), "bucket 64");
    EXPECT_EQ(*bucket(128), "bucket 128");
    EXPECT_EQ(loads, 2);

    EXPECT_THROW(slots.bucket(256,
                              []() -> std::shared_ptr<const std::string> {
                                  throw std::runtime_error("damaged");
                              }),
                 std::runtime_error);
    EXPECT_FALSE(slots.findBucket(256).has_value());
    EXPECT_EQ(*bucket(256), "bucket 256");
    EXPECT_EQ(loads, 3);
}

TEST(ModelStoreSlotsTest, UnloadEmptiesSlotsAndBucketsButKeepsTheFolder) {
    Slots slots({Slot::encoder});
    slots.setFolder("/models/tessaro");
    slots.keep(Slot::encoder, part("encoder"));
    slots.keepBucket(64, part("bucket 64"));

    slots.unload();
    EXPECT_FALSE(slots.ready());
    EXPECT_FALSE(slots.findBucket(64).has_value());
    ASSERT_TRUE(slots.folder().has_value());
    EXPECT_EQ(*slots.folder(), "/models/tessaro");

    slots.forgetFolder();
    EXPECT_FALSE(slots.folder().has_value());
}

}  // namespace
}  // namespace sonavex::tests
