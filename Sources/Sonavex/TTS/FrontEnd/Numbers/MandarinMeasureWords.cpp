#include "Sonavex/TTS/FrontEnd/Numbers/MandarinMeasureWords.h"

#include <algorithm>
#include <array>

namespace sonavex::Numbers::MandarinMeasureWords {

namespace {

// Words that begin with a measure word and yet name a rank, which keep 二: "2年级" is the second
// grade.
constexpr auto rankWords = std::to_array<std::string_view>({"年级"});

constexpr auto measureWords = std::to_array<std::string_view>(
    {// Things and people.
     "个", "位", "名", "人", "只", "头", "匹", "条", "本", "张", "件", "份", "种", "样", "类", "双",
     "对", "套", "副", "辆", "台", "部", "架", "艘", "座", "栋", "幢", "间", "家", "户", "所", "层",
     "杯", "瓶", "碗", "盘", "盒", "包", "袋", "箱", "桶", "罐", "壶", "口", "棵", "朵", "束", "串",
     "捆", "片", "颗", "粒", "滴", "枚", "根", "支", "股", "把", "块", "封", "句", "篇", "首", "幅",
     "页", "册", "行", "段", "节", "道", "题", "门", "项", "批", "群", "排", "伙", "拨", "场", "倍",
     // Cases, events and rounds.
     "例", "起", "宗", "桩", "届", "轮", "局", "笔", "顿", "声", "步", "眼", "圈", "番",
     // Times and spans of time.
     "次", "遍", "趟", "回", "点", "小时", "分钟", "秒", "天", "晚", "夜", "周", "星期", "年", "岁",
     // Weights, lengths, areas, volumes.
     "斤", "公斤", "千克", "克", "吨", "磅", "盎司", "米", "厘米", "毫米", "公里", "千米", "英里",
     "英尺", "英寸", "亩", "公顷", "平方米", "平方公里", "立方米", "升", "毫升",
     // Money.
     "元", "角", "毛", "美元", "美分", "欧元", "英镑", "日元", "韩元", "卢比",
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
