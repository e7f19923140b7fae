#pragma once

#include <span>
#include <string_view>

// The words a heart drawn with "<3" stands right before in writing without blanks between words:
// the personal pronouns of Chinese and Japanese written in ideographs, which no number counts,
// the heart's object ("我<3你", "爱你们<3大家"). Any other ideograph right after a three counts it
// or names it ("<3人", "<3年", "<3楼"), so that the three is a number there. Data only; any
// thread.
namespace sonavex::Numbers {

extern const std::span<const std::string_view> pronounsAfterHeart;

}  // namespace sonavex::Numbers
