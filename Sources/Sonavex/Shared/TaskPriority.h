#pragma once

namespace sonavex {

// The urgency a caller asks of a detached task. Task threads here all run at the
// process's own scheduling priority, so the value states the caller's intent and orders
// nothing.
enum class TaskPriority { background, utility, low, medium, high, userInitiated };

}  // namespace sonavex
