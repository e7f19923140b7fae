#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Platform/Concurrency/ReusePool.h"

using platform::concurrency::ReusePool;

namespace {

// An object that knows which making it came from.
struct Made {
    int key;
    int serial;
};

struct Maker {
    int made = 0;

    auto forKey(int key) {
        return [this, key] { return std::make_unique<Made>(Made{key, ++made}); };
    }
};

auto keyIs(int key) {
    return [key](const Made& made) { return made.key == key; };
}

}  // namespace

TEST(ReusePoolTest, LendsAnIdleObjectThatSuitsAndMakesOneOnlyWhenNoneDoes) {
    ReusePool<Made> pool(4);
    Maker maker;
    { const auto lease = pool.take(keyIs(1), maker.forKey(1)); }
    { const auto lease = pool.take(keyIs(2), maker.forKey(2)); }
    {
        const auto lease = pool.take(keyIs(1), maker.forKey(1));
        EXPECT_EQ(lease->serial, 1);
        // While it is lent, the same key needs a new one.
        const auto second = pool.take(keyIs(1), maker.forKey(1));
        EXPECT_EQ(second->serial, 3);
    }
    EXPECT_EQ(pool.take(keyIs(2), maker.forKey(2))->serial, 2);
    EXPECT_EQ(maker.made, 3);
}

TEST(ReusePoolTest, KeepsNoMoreIdleObjectsThanItsLimit) {
    ReusePool<Made> pool(2);
    Maker maker;
    {
        std::vector<ReusePool<Made>::Lease> leases;
        for (int i = 0; i < 3; ++i) {
            leases.push_back(pool.take(keyIs(0), maker.forKey(0)));
        }
    }
    std::vector<ReusePool<Made>::Lease> again;
    for (int i = 0; i < 3; ++i) {
        again.push_back(pool.take(keyIs(0), maker.forKey(0)));
    }
    // Two came back from the pool; the third given back was dropped, so a fourth was made.
    EXPECT_EQ(maker.made, 4);
}
