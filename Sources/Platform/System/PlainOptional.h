#pragma once

#include <optional>

namespace platform::system {

// A value or none as a plain pair, for a call to hand back. GCC 12 returns a small std::optional
// from a call it does not inline by writing it to the stack, its flag as one byte, and reading it
// back as whole words: the processor cannot forward that byte into the wider read and waits for
// the store to land, some ten cycles at every return. A plain pair comes back in registers. A
// function asked of nearly every character a reader passes returns one of these, and the
// std::optional its callers take is made from it inline, where it stays in registers as well.
template <typename Value>
struct PlainOptional {
    Value value{};
    bool holds = false;

    [[gnu::always_inline]] std::optional<Value> optional() const {
        return holds ? std::optional<Value>(value) : std::nullopt;
    }
};

}  // namespace platform::system
