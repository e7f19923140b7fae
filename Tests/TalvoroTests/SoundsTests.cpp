/*
 * Checks that cues asked for by name reach the player at the table's volumes, from a queue that
 * Sounds runs itself. A play call hands its work over, so the tests call drain() before they read
 * what the player recorded. The last two tests make their own player and end the life of Sounds
 * inside a block, to look at the player afterwards.
 */
#include "Talvoro/Sounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Desktop/Sounds/SimulatedSoundPlayer.h"

namespace talvoro {
namespace {

using Play = platform::sounds::SimulatedSoundPlayer::Play;

class SoundsTest : public ::testing::Test {
  protected:
    platform::sounds::SimulatedSoundPlayer player;
    // The order of these two members matters: they are destroyed in reverse, so the queue is gone
    // before the player it plays on.
    Sounds sounds{player};
};

TEST_F(SoundsTest, PlaysEachCueAtItsVolume) {
    sounds.play("Tink");
    sounds.play("Pop");
    sounds.play("Funk");
    sounds.play("Tink");
    ASSERT_TRUE(sounds.drain());
    EXPECT_EQ(player.plays(), (std::vector<Play>{
                                  {"Tink", 0.25f}, {"Pop", 0.2f}, {"Funk", 0.15f}, {"Tink", 0.25f}}));
}

TEST_F(SoundsTest, OpensTheTableOnceOnTheFirstPlay) {
    ASSERT_TRUE(sounds.drain());
    EXPECT_TRUE(player.openRequests().empty()) << "nothing is opened before a sound is played";
    sounds.play("Pop");
    sounds.play("Pop");
    ASSERT_TRUE(sounds.drain());
    // Two plays of one cue still give three requests: the first play opens the whole table in its
    // order, not just the cue asked for.
    EXPECT_EQ(player.openRequests(), (std::vector<std::string>{"Tink", "Pop", "Funk"}));
    EXPECT_EQ(player.preparedCount(), 3);
}

TEST_F(SoundsTest, ANameOutsideTheTablePlaysNothing) {
    // The player would open it: only the table decides.
    for (const char* name : {"Basso", "tink", "", "Tink "}) {
        sounds.play(name);
    }
    ASSERT_TRUE(sounds.drain());
    EXPECT_TRUE(player.plays().empty());
    // Even a name that matches nothing sets off the opening of the table.
    EXPECT_EQ(player.openRequests(), (std::vector<std::string>{"Tink", "Pop", "Funk"}));
}

TEST_F(SoundsTest, ASoundThatCannotBeOpenedIsSilentAndTheOthersPlay) {
    player.removeSound("Pop");
    sounds.play("Tink");
    sounds.play("Pop");
    sounds.play("Funk");
    ASSERT_TRUE(sounds.drain());
    EXPECT_EQ(player.plays(), (std::vector<Play>{{"Tink", 0.25f}, {"Funk", 0.15f}}));
}

TEST(SoundsQueueTest, PlaysOnItsOwnQueueWithoutHoldingUpTheCaller) {
    // A player that records which thread plays: never the caller's.
    class ThreadRecordingPlayer final : public platform::sounds::SoundPlayer {
      public:
        std::unique_ptr<platform::sounds::PreparedSound> openSystemSound(
            std::string_view) override {
            openedOn = std::this_thread::get_id();
            return nullptr;
        }
        std::thread::id openedOn;
    };
    ThreadRecordingPlayer player;
    {
        Sounds sounds(player);
        sounds.play("Tink");
        ASSERT_TRUE(sounds.drain());
    }
    // A default id stands for no thread, so this shows that the opening ran at all; without it the
    // next check would pass on an untouched field.
    EXPECT_NE(player.openedOn, std::thread::id());
    EXPECT_NE(player.openedOn, std::this_thread::get_id());
}

TEST(SoundsQueueTest, GoingAwayDropsThePlaysStillQueued) {
    // The queue stops before the sounds go: under the sanitizers a play that ran on a sound
    // already destroyed would be caught here.
    platform::sounds::SimulatedSoundPlayer player;
    {
        Sounds sounds(player);
        for (int i = 0; i < 100; ++i) {
            sounds.play("Tink");
        }
    }
    const auto plays = player.plays();
    // How many of the 100 plays ran before the destructor is a matter of timing, so no exact count
    // can be expected.
    EXPECT_LE(plays.size(), 100u);
    EXPECT_TRUE(std::all_of(plays.begin(), plays.end(),
                            [](const Play& play) { return play == Play{"Tink", 0.25f}; }));
}

}  // namespace
}  // namespace talvoro
