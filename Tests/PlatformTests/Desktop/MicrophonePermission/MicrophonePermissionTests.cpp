/*
 * Checks how microphone permission is asked for and decided, on a Linux implementation that grants
 * at once and on a simulated one whose prompt the test answers. In the simulation, a request made
 * while the status is undecided is held until answer() or setStatus() settles the status and calls
 * the held completions. Once the status is decided, requests are answered inside requestAccess()
 * itself. The completions run before the deciding call returns, so the tests collect the answers
 * in local variables and compare them straight afterwards.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Platform/Desktop/MicrophonePermission/LinuxMicrophonePermission.h"
#include "Platform/Desktop/MicrophonePermission/SimulatedMicrophonePermission.h"

namespace platform::microphonepermission {
namespace {

using Authorization = MicrophoneAuthorization;

TEST(LinuxMicrophonePermissionTest, EveryProgramOfTheSessionMayRecord) {
    LinuxMicrophonePermission permission;
    EXPECT_EQ(permission.authorizationStatus(), Authorization::authorized);
    // Empty until the completion runs, so a completion that is never called can be told from one
    // called with false.
    std::optional<bool> answer;
    permission.requestAccess([&](bool granted) { answer = granted; });
    EXPECT_EQ(answer, true) << "answered at once, without a prompt";
    // A null completion is accepted: the call has to return without invoking it.
    permission.requestAccess(nullptr);
}

// A status that is already decided, with the answer a request must get under it: authorized gives
// true, while restricted and denied both give false.
struct DecidedCase {
    const char* name;
    Authorization status;
    bool granted;
};

class DecidedPermissionTest : public ::testing::TestWithParam<DecidedCase> {};

TEST_P(DecidedPermissionTest, ARequestOnceDecidedIsAnsweredAtOnceWithTheDecision) {
    SimulatedMicrophonePermission permission(GetParam().status);
    std::vector<bool> answers;
    permission.requestAccess([&](bool granted) { answers.push_back(granted); });
    permission.requestAccess([&](bool granted) { answers.push_back(granted); });
    EXPECT_EQ(answers, (std::vector<bool>{GetParam().granted, GetParam().granted}));
    EXPECT_FALSE(permission.isPromptShowing());
    // Without a prompt, answer() returns false and changes nothing: the check after it shows that
    // passing true leaves a denied status denied.
    EXPECT_FALSE(permission.answer(true)) << "no prompt to answer";
    EXPECT_EQ(permission.authorizationStatus(), GetParam().status);
    EXPECT_EQ(permission.requestCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, DecidedPermissionTest,
    ::testing::Values(DecidedCase{"Restricted", Authorization::restricted, false},
                      DecidedCase{"Denied", Authorization::denied, false},
                      DecidedCase{"Authorized", Authorization::authorized, true}),
    [](const ::testing::TestParamInfo<DecidedCase>& param) { return param.param.name; });

class UndecidedPermissionTest : public ::testing::TestWithParam<bool> {};

TEST_P(UndecidedPermissionTest, ARequestWaitsForTheUsersAnswerWhichDecides) {
    const bool grant = GetParam();
    SimulatedMicrophonePermission permission;
    EXPECT_EQ(permission.authorizationStatus(), Authorization::notDetermined);
    std::vector<bool> answers;
    permission.requestAccess([&](bool granted) { answers.push_back(granted); });
    // A request made while the prompt is showing joins the first instead of replacing it, so one
    // answer(true) yields {true, true}.
    permission.requestAccess([&](bool granted) { answers.push_back(granted); });
    EXPECT_TRUE(answers.empty()) << "the prompt is showing";
    EXPECT_TRUE(permission.isPromptShowing());
    EXPECT_EQ(permission.authorizationStatus(), Authorization::notDetermined);

    EXPECT_TRUE(permission.answer(grant));
    EXPECT_EQ(answers, (std::vector<bool>{grant, grant})) << "both waiting requests hear it";
    EXPECT_FALSE(permission.isPromptShowing());
    EXPECT_EQ(permission.authorizationStatus(),
              grant ? Authorization::authorized : Authorization::denied);

    // Asked again, the system answers with the decision and shows no prompt.
    permission.requestAccess([&](bool granted) { answers.push_back(granted); });
    EXPECT_EQ(answers, (std::vector<bool>{grant, grant, grant}));
    // The first answer closed the prompt, so a second one is turned away even though it
    // contradicts the decision.
    EXPECT_FALSE(permission.answer(!grant));
}

INSTANTIATE_TEST_SUITE_P(Answers, UndecidedPermissionTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("Granted") : std::string("Refused");
                         });

TEST(SimulatedMicrophonePermissionTest, TheSettingsChangeTheDecisionAndAnswerWaitingRequests) {
    SimulatedMicrophonePermission permission;
    std::vector<bool> answers;
    permission.requestAccess([&](bool granted) { answers.push_back(granted); });
    // Still undecided: the request keeps waiting.
    permission.setStatus(Authorization::notDetermined);
    EXPECT_TRUE(answers.empty());
    // Any decided status releases the waiting request, not only a user's answer; restricted counts
    // as a refusal, so it hears false.
    permission.setStatus(Authorization::restricted);
    EXPECT_EQ(answers, (std::vector<bool>{false}));
    permission.setStatus(Authorization::authorized);
    EXPECT_EQ(permission.authorizationStatus(), Authorization::authorized);
    EXPECT_EQ(answers, (std::vector<bool>{false})) << "answered requests are not answered again";
}

TEST(SimulatedMicrophonePermissionTest, ACompletionMayAskAgain) {
    SimulatedMicrophonePermission permission;
    std::vector<bool> answers;
    // The inner request is made from inside answer(), while the outer completion is still running.
    // Both must have been answered by the time answer() returns, so the simulation has to cope
    // with new requests while it works through the held ones.
    permission.requestAccess([&](bool granted) {
        answers.push_back(granted);
        permission.requestAccess([&](bool again) { answers.push_back(again); });
    });
    EXPECT_TRUE(permission.answer(true));
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));
}

TEST(MicrophoneAuthorizationTest, NamesEveryStatus) {
    EXPECT_EQ(toString(Authorization::notDetermined), "notDetermined");
    EXPECT_EQ(toString(Authorization::restricted), "restricted");
    EXPECT_EQ(toString(Authorization::denied), "denied");
    EXPECT_EQ(toString(Authorization::authorized), "authorized");
}

}  // namespace
}  // namespace platform::microphonepermission
