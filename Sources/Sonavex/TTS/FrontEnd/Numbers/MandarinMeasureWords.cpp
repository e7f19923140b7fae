#include "Sonavex/TTS/FrontEnd/Numbers/MandarinMeasureWords.h"

#include <algorithm>
#include <array>

namespace sonavex::Numbers::MandarinMeasureWords {

namespace {

// Words that begin with a measure word and yet name a rank, which keeps 二: "2年级" is the second
// grade.
constexpr auto rankWords = std::to_array<std::string_view>({"年级"});

constexpr auto measureWords = std::to_array<std::string_view>(
    {// Things and people.
     "个", "位", "名", "人", "只", "头", "匹", "条", "本", "张", "件", "份", "种", "样", "类", "双",
     "对", "套", "副", "辆", "台", "部", "架", "艘", "座", "栋", "间", "家", "所", "层", "杯", "瓶",
     "碗", "盘", "口", "棵", "朵", "片", "颗", "粒", "根", "支", "把", "块", "封", "句", "篇", "首",
     "门", "批", "场", "倍",
     // Times and spans of time.
     "次", "遍", "趟", "回", "点", "小时", "分钟", "秒", "天", "周", "星期", "年", "岁",
     // Weights, lengths, volumes.
     "斤", "公斤", "千克", "克", "吨", "米", "厘米", "毫米", "公里", "千米", "英里", "升", "毫升",
     // Money.
     "元", "角", "美元", "美分", "欧元", "英镑", "日元", "韩元", "卢比",
     // The large units.
     "千", "万", "亿"});

bool startsWithAny(std::string_view text, const auto& words) {
    return std::ranges::any_of(words,
                               [text](std::string_view word) { return text.starts_with(word); });
}

}  // namespace

bool startsWithMeasureWord(std::string_view text) {
    return !startsWithAny(text, rankWords) && startsWithAny(text, measureWords);
}

}  // namespace sonavex::Numbers::MandarinMeasureWords
