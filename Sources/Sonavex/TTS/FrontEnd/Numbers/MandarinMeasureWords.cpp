#include "Sonavex/TTS/FrontEnd/Numbers/MandarinMeasureWords.h"

#include <array>

#include "Sonavex/TTS/FrontEnd/Numbers/TableWords.h"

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
     // Cases, events and rounds; the episodes of a series.
     "例", "起", "宗", "桩", "届", "轮", "局", "笔", "顿", "声", "步", "眼", "圈", "番", "集",
     // The rooms of a flat: bedrooms, living rooms, bathrooms.
     "室", "厅", "卫", "居", "房",
     // Spoonfuls.
     "勺",
     // Times and spans of time.
     "次", "遍", "趟", "回", "点", "小时", "分钟", "秒", "天", "晚", "夜", "周", "星期", "年", "岁",
     // Weights, lengths, areas, volumes.
     "斤", "公斤", "千克", "克", "吨", "磅", "盎司", "米", "厘米", "毫米", "公里", "千米", "英里",
     "英尺", "英寸", "亩", "公顷", "平方米", "平方公里", "立方米", "升", "毫升",
     // Money.
     "元", "角", "毛", "美元", "美分", "欧元", "英镑", "日元", "韩元", "卢比",
     // The large units.
     "千", "万", "亿"});

// 分 counts points won and money ("得了2分" 两分), and after the hour of a time of day names its
// minutes ("2点2分" 两点二分): it counts where no hour's mark stands right before the number.
constexpr std::string_view minuteMark = "分";
constexpr auto hourMarks = std::to_array<std::string_view>({"点", "點", "时", "時"});

}  // namespace

bool startsWithMeasureWord(std::string_view before, std::string_view after) {
    if (startsWithAny(after, rankWords)) {
        return false;
    }
    static const SortedWords sortedMeasureWords(measureWords);
    if (sortedMeasureWords.startsAny(after)) {
        return true;
    }
    return after.starts_with(minuteMark) && !namesMinutes(before, after);
}

bool namesMinutes(std::string_view before, std::string_view after) {
    return after.starts_with(minuteMark) && endsWithAny(before, hourMarks);
}

}  // namespace sonavex::Numbers::MandarinMeasureWords
