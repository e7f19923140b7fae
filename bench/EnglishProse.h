#pragma once

// Running English prose as people write it, in ASCII alone and without a digit: sentences of
// narration and dialogue with names, the pronoun "I", contractions, questions and the
// punctuation between clauses. Capitals stand where a sentence or a name starts, as they do in
// real text, and some of them are letters Roman numerals are written with.

#include <string>
#include <vector>

namespace bench {

inline const std::vector<std::string>& englishProseSentences() {
    static const std::vector<std::string> sentences = {
        "Margaret had lived above the bakery for as long as anyone on the street could "
        "remember.",
        "Every morning she opened the shutters, watered the geraniums and waited for the smell "
        "of bread to climb the stairs.",
        "\"I don't think it will rain,\" she told her neighbour, who was already carrying an "
        "umbrella.",
        "Victor laughed and said he had never trusted a clear sky in March; the wind off the "
        "river changed its mind too often.",
        "They walked together as far as the market, where Daniel was arranging crates of apples "
        "and arguing with a customer about the price of pears.",
        "Did you hear what happened at the library last night?",
        "Nobody could say for certain, but Mrs Lawson insisted that she had seen a light moving "
        "between the shelves long after closing time.",
        "Clara, who worked there on weekends, only shrugged: she had left the lamp on in the "
        "reading room, and she would admit it to no one.",
        "By noon the square was full of people, children chasing pigeons, old men playing cards "
        "in the shade, and a violinist who knew only three songs.",
        "When the church bell rang, Margaret closed her book, finished her tea and decided that "
        "the afternoon belonged to the garden.",
        "\"We'll see,\" she said quietly, \"whether the roses remember me this year.\"",
        "It was, as Louise would later write in her diary, an ordinary day that nobody forgot.",
    };
    return sentences;
}

}  // namespace bench
