#pragma once

#include <chrono>
#include <memory>

#include "Platform/Concurrency/MainQueue.h"
#include "Platform/Desktop/Events/SimulatedKeyEventSystem.h"
#include "Platform/Desktop/Events/SimulatedKeyboardLayout.h"
#include "Platform/Desktop/SimulatedDesktop/SimulatedDesktop.h"
#include "Platform/Time/Clock.h"
#include "Platform/Time/ManualClock.h"

namespace talvorotests {

// One simulated session on a test clock: the keyboard and its event stream, the desktop whose
// applications take the keys that pass, and the main queue. A text editor is launched, front,
// with a one-line field focused.
struct SimulatedDesktopRig {
    std::shared_ptr<platform::time::ManualClock> clock =
        std::make_shared<platform::time::ManualClock>();
    // The main queue's timers take the clock that is current when it is made.
    std::shared_ptr<platform::time::Clock> previousClock = platform::time::setCurrentClock(clock);
    platform::concurrency::MainQueue mainQueue{clock};
    platform::events::SimulatedKeyEventSystem keyboard{clock};
    platform::desktop::SimulatedDesktop desktop;
    std::int32_t editor = desktop.launch("com.example.editor", "Editor");
    platform::desktop::SimulatedDesktop::FieldID field =
        desktop.addField(editor, platform::desktop::FieldKind::plain);

    SimulatedDesktopRig() {
        desktop.attachKeyboard(keyboard);
        desktop.focus(field);
    }
    ~SimulatedDesktopRig() {
        desktop.detachKeyboard();
        platform::time::setCurrentClock(previousClock);
    }

    // Lets the posted keys reach the applications and runs the main queue's due work.
    void settle() {
        keyboard.drain();
        mainQueue.runUntilIdle();
    }

    // Moves time on and runs what fell due on the main queue.
    void advance(std::chrono::nanoseconds duration) {
        clock->advance(duration);
        settle();
    }
};

}  // namespace talvorotests
