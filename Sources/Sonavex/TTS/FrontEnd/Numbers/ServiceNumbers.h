#pragma once

#include <array>
#include <string_view>

// The short numbers each language's speakers dial for a service, an "x" standing for any digit,
// one list per language: each speller hands its list to the scanner in its NumberWriting, so that
// a number of that shape after a word that announces a call is read as one ("call 911", «llama al
// 112», "拨打110"), and a number no service there has is read as the count it is ("call 120
// customers"). Data only.
namespace sonavex::Numbers::ServiceNumbers {

// Emergencies (911, 999, 112, 000 in Australia, 111 in New Zealand and for the NHS), the police's
// other line (101), the crisis line (988) and the North American three-digit numbers (211 to
// 811: community services, city halls, directory, roads, relay, digging).
inline constexpr auto english = std::to_array<std::string_view>({
    "911",
    "999",
    "112",
    "000",
    "111",
    "101",
    "988",
    "211",
    "311",
    "411",
    "511",
    "611",
    "711",
    "811",
});

// Emergencies (112), the police (091, 092), the civil guard (062), health (061), firefighters
// (080, 085), gender violence (016), suicide prevention (024) and the administration (010, 060).
inline constexpr auto spanish = std::to_array<std::string_view>({
    "112",
    "091",
    "092",
    "062",
    "061",
    "080",
    "085",
    "016",
    "024",
    "010",
    "060",
});

// Emergencies (112), the deaf's emergency line (114), the homeless (115), children in danger
// (119), suicide prevention (3114) and violence against women (3919). The two-digit 15, 17 and
// 18 are said as the number they are either way («le quinze»): nothing hangs on them.
inline constexpr auto french = std::to_array<std::string_view>({
    "112",
    "114",
    "115",
    "119",
    "3114",
    "3919",
});

// 110 police, 112, 114 directory, 119 fire, 120 ambulance, 122 traffic and the other public
// numbers of three digits led by 11 or 12; 911 as the news names it; the carriers (10086, 10010,
// 10000), the public services' hotlines (12110, 12121, 12306 railways, 12315 consumers, 12345
// city halls), the companies' and banks' hotlines (95588) and the local ones (96110 fraud).
inline constexpr auto mandarin = std::to_array<std::string_view>({
    "11x",
    "12x",
    "911",
    "100xx",
    "121xx",
    "123xx",
    "95xxx",
    "96xxx",
});

// 110 police, 119 fire and ambulance, 118 coast guard, 117 time, 177 weather, 171 disaster
// messages, 104 directory, 188 consumers, 189 children.
inline constexpr auto japanese = std::to_array<std::string_view>({
    "110",
    "119",
    "118",
    "117",
    "177",
    "171",
    "104",
    "188",
    "189",
});

}  // namespace sonavex::Numbers::ServiceNumbers
