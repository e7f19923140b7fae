#include "Sonavex/TTS/FrontEnd/Numbers/WebAddressWords.h"

namespace sonavex::Numbers {

// In the order of WebAddressMark: ".", "@", "/", "-", "_", ":", "?", "=", "&", "#", "~", "+", "%".
// A hyphen in an address is "dash" as a reader of one says it, not "hyphen".

const WebAddressWords englishWebAddressWords{
    .marks = {"dot", "at", "slash", "dash", "underscore", "colon", "question mark", "equals",
              "ampersand", "hash", "tilde", "plus", "percent"},
    .between = " ",
};

const WebAddressWords spanishWebAddressWords{
    .marks = {"punto", "arroba", "barra", "guion", "guion bajo", "dos puntos",
              "signo de interrogación", "igual", "y comercial", "almohadilla", "virgulilla", "más",
              "por ciento"},
    .between = " ",
};

// "/" is «slash», as French readers of an address say it, rather than «barre oblique».
const WebAddressWords frenchWebAddressWords{
    .marks = {"point", "arobase", "slash", "tiret", "tiret bas", "deux-points",
              "point d'interrogation", "égal", "esperluette", "dièse", "tilde", "plus",
              "pour cent"},
    .between = " ",
};

const WebAddressWords mandarinWebAddressWords{
    .marks = {"点", "艾特", "斜杠", "横杠", "下划线", "冒号", "问号", "等号", "和号", "井号",
              "波浪号", "加号", "百分号"},
    .between = "",
};

const WebAddressWords japaneseWebAddressWords{
    .marks = {"ドット", "アットマーク", "スラッシュ", "ハイフン", "アンダーバー", "コロン",
              "クエスチョン", "イコール", "アンド", "シャープ", "チルダ", "プラス", "パーセント"},
    .between = " ",
};

}  // namespace sonavex::Numbers
