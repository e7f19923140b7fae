#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Sonavex/TTS/FrontEnd/Mandarin/MandarinJiebaHmmTables.h"

namespace sonavex {

// Splits a run of Hanzi into words with the jieba hidden Markov model: the most probable
// begin/middle/end/single tagging (Viterbi), cut after each end and single. An immutable value.
class MandarinJiebaHmm {
  public:
    explicit MandarinJiebaHmm(MandarinJiebaHmmTables tables) : tables_(std::move(tables)) {}

    // The words of the text, in order; joined they give the text back. One character or none
    // is returned as it is without the tables. Never fails, whatever the table values.
    std::vector<std::string> segment(std::string_view text) const;

    const MandarinJiebaHmmTables& tables() const { return tables_; }

  private:
    MandarinJiebaHmmTables tables_;
};

}  // namespace sonavex
