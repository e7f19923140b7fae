#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace sonavex {

// Joins the token stream of a window to the stream of the windows before it, where the two
// overlap in time. The longest run of ids found both in the stream's last `windowTokens` ids
// (the tail) and in the window's first `windowTokens` ids (the head) is the overlap; among
// equally long runs, the one ending latest in the tail, and for that, the one ending earliest
// in the head. A run of at least `minMatch` ids is said once: the stream is kept up to the end
// of its copy of the run, and the window's ids after its own copy follow. With a shorter run
// nothing is dropped: the window's ids follow the whole stream. An empty side gives the other.
std::vector<int> mergeTokenStreams(std::span<const int> prefix, std::span<const int> suffix,
                                   std::size_t windowTokens, std::size_t minMatch);

}  // namespace sonavex
