// The protocol errors of our requests reach the trap around them even where another part of the
// process (a toolkit) has set its own handler since, and the errors of that part's connections
// still reach its handler.

// GoogleTest before the display's header, which brings Xlib, whose macros (None, Bool) would
// rename what GoogleTest declares.
#include <gtest/gtest.h>

#include "Platform/Desktop/Events/X11Display.h"

#include <X11/Xlib.h>

#include "TestSupport/XvfbRig.h"

namespace {

using platform::events::x11::ErrorTrap;
using platform::events::x11::openDisplay;
using testsupport::XvfbRig;

int foreignErrors = 0;

int countForeignError(Display*, XErrorEvent*) {
    ++foreignErrors;
    return 0;
}

// A request the server refuses: the attributes of a window that does not exist.
void askForAMissingWindow(Display* display) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, static_cast<Window>(0x7FFFFFF), &attributes);
}

TEST(X11DisplayTest, ATrapSeesItsErrorsAfterAnotherHandlerWasSetAndTheOtherKeepsItsOwn) {
    XvfbRig rig;
    if (!rig.running()) {
        GTEST_SKIP() << rig.reason();
    }
    const auto ours = openDisplay(rig.name());
    ASSERT_NE(ours, nullptr);
    Display* theirs = XOpenDisplay(rig.name().c_str());
    ASSERT_NE(theirs, nullptr);
    // As a toolkit made after our first connection does.
    const XErrorHandler before = XSetErrorHandler(countForeignError);

    {
        ErrorTrap trap(ours.get());
        askForAMissingWindow(ours.get());
        EXPECT_EQ(trap.finish(), BadWindow);
    }
    EXPECT_EQ(foreignErrors, 0);

    askForAMissingWindow(theirs);
    XSync(theirs, False);
    EXPECT_EQ(foreignErrors, 1);

    XCloseDisplay(theirs);
    XSetErrorHandler(before);
}

}  // namespace
