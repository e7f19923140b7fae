#pragma once

#include <span>
#include <string_view>

// The numbers a writing names a day or a festival by, said digit by digit as a day's name written
// with middle dots is ("618购物节" 六一八, "315晚会" 三一五, as "3·15晚会"), each with the words
// right beside it that make it the name, one table per language as data. Without such a word the
// number is the count it is ("618人", "520元"), and so it is where a word after it counts it
// ("京东618家门店"). A day of its kind joined to it names it too ("618和双十一"). NumberScanner.h
// says how the scanner weighs them.
// Data only; any thread.
namespace sonavex::Numbers {

struct NamedDay {
    // The digits as written ("618").
    std::string_view digits;
    // Words right after the number, or after the blanks on its line ("购物节", "晚会").
    std::span<const std::string_view> after = {};
    // Words right before it, or before the blanks on its line ("京东" of "京东618").
    std::span<const std::string_view> before = {};
    // Names of days of its kind that make it the name where one stands beside it, joined to it
    // by one of the table's joining words ("618和双十一", "双十一、618").
    std::span<const std::string_view> companions = {};
};

struct DayNameWords {
    std::span<const NamedDay> days;
    // The words that join two names of days ("和", "与", "、").
    std::span<const std::string_view> joining;
    // Whether the text right after the number starts with a word that counts it, which a word
    // before it leaves a count ("京东618家门店"); none where no such table is kept.
    bool (*countedBy)(std::string_view after) = nullptr;
};

// The shopping festivals (618, the charity day 99), the day of confessions of love (520), the
// consumers' day (315) and the programmers' (1024).
extern const DayNameWords mandarinDayNameWords;

}  // namespace sonavex::Numbers
