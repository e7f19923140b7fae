#pragma once

#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace talvoro::views {

// The modal dialog behind "Correct Last Dictation…": the last dictation's text in a plain
// editable field; Save hands the text back as it stands, Cancel hands back nothing.
struct CorrectionPrompt {
    static constexpr std::string_view kMessage = "Correct the last dictation";
    static constexpr std::string_view kInformative =
        "Fix any misheard names or words. Talvoro will learn them for next time.";

    // Runs the dialog on the main thread until it closes; calls `onSave` at most once, before
    // returning, with the edited text (also when empty or unchanged: the caller decides).
    static void run(std::string_view text, const std::function<void(std::string)>& onSave,
                    QWidget* parent = nullptr);
};

}  // namespace talvoro::views
