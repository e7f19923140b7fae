#pragma once

#include <string>
#include <vector>

namespace sonavex {

// Details a streaming recognizer may offer besides its transcript. A caller holding a
// StreamingAsrManager asks for them with a checked cast, for example
//     if (auto* eou = dynamic_cast<StreamingAsrEouProvider*>(&manager)) ...
// Like the recognizers themselves, the calls may be made from any thread.

class StreamingAsrTokenTimestampProvider {
  public:
    virtual ~StreamingAsrTokenTimestampProvider() = default;
    // The start of every decoded token, in milliseconds since the start of the stream.
    virtual std::vector<int> getTokenTimestampsMs() = 0;
};

class StreamingAsrRawTokenProvider {
  public:
    virtual ~StreamingAsrRawTokenProvider() = default;
    // The vocabulary piece of every decoded token, in decoding order.
    virtual std::vector<std::string> getRawTokenStrings() = 0;
};

class StreamingAsrEouProvider {
  public:
    virtual ~StreamingAsrEouProvider() = default;
    // The times, in milliseconds since the start of the stream, at which an end of utterance
    // was confirmed.
    virtual std::vector<int> getEouTimestampsMs() = 0;
};

}  // namespace sonavex
