#pragma once

#include <string>
#include <utility>

namespace talvoro::kit {

// The progress of loading a dictation model, as the menu and the main window show it.
class TranscriberLoadState {
  public:
    enum class Case {
        // Nothing loaded or loading; the transcriber itself never reports it.
        idle,
        // Model files are being fetched; fraction() from 0 to 1.
        downloading,
        // Downloaded models are being compiled.
        compiling,
        // Model files exist and are being loaded.
        loading,
        // The recognizer is installed and runs its first recognition.
        warming,
        // The model is usable.
        ready,
        // The load failed, with message(); set by the caller from the thrown error, never by
        // the transcriber itself.
        failed,
    };

    static TranscriberLoadState idle() { return TranscriberLoadState(Case::idle); }
    static TranscriberLoadState downloading(double fraction) {
        TranscriberLoadState state(Case::downloading);
        state.fraction_ = fraction;
        return state;
    }
    static TranscriberLoadState compiling() { return TranscriberLoadState(Case::compiling); }
    static TranscriberLoadState loading() { return TranscriberLoadState(Case::loading); }
    static TranscriberLoadState warming() { return TranscriberLoadState(Case::warming); }
    static TranscriberLoadState ready() { return TranscriberLoadState(Case::ready); }
    static TranscriberLoadState failed(std::string message) {
        TranscriberLoadState state(Case::failed);
        state.message_ = std::move(message);
        return state;
    }

    Case stateCase() const { return case_; }
    // downloading: the fraction; 0 otherwise.
    double fraction() const { return fraction_; }
    // failed: the message; empty otherwise.
    const std::string& message() const { return message_; }

    // The same case with equal payloads: fractions compared as numbers (so a NaN fraction
    // equals nothing), messages as text.
    bool operator==(const TranscriberLoadState& other) const {
        return case_ == other.case_ && fraction_ == other.fraction_ && message_ == other.message_;
    }

  private:
    explicit TranscriberLoadState(Case stateCase) : case_(stateCase) {}

    Case case_;
    double fraction_ = 0;
    std::string message_;
};

}  // namespace talvoro::kit
