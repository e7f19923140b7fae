#include "Platform/Net/BodySink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

using platform::net::MemoryBodySink;

// A body of some megabytes, past the huge pages its buffer grows into, arrives in the chunks a
// transfer hands over: the sink keeps every byte in order, whatever length the response
// announced, and a new response starts from nothing.
TEST(MemoryBodySinkTest, KeepsEveryChunkInOrderWhateverLengthWasAnnounced) {
    std::string body(5 * 1024 * 1024 + 3, '\0');
    for (std::size_t index = 0; index < body.size(); ++index) {
        body[index] = static_cast<char>(index * 7 % 251);
    }
    const auto announced = static_cast<std::int64_t>(body.size());
    for (const std::int64_t expected :
         {std::int64_t{-1}, std::int64_t{0}, std::int64_t{100}, announced, announced + 4096}) {
        SCOPED_TRACE(expected);
        MemoryBodySink sink;
        ASSERT_TRUE(sink.prepare(17));
        ASSERT_TRUE(sink.append("an earlier response"));
        ASSERT_TRUE(sink.prepare(expected));
        const std::string_view rest(body);
        for (std::size_t start = 0; start < rest.size(); start += 16384) {
            ASSERT_TRUE(sink.append(rest.substr(start, 16384)));
        }
        const std::string kept = sink.take();
        ASSERT_EQ(kept.size(), body.size());
        EXPECT_TRUE(kept == body);
    }
}
