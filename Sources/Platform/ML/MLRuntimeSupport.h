#pragma once

namespace platform::ml {

// Whether the model runtime runs stateful models (MLModel::makeState and predictions against an
// MLState) and multi-function models (one compiled model loaded once per
// MLModelConfiguration::functionName). This runtime runs both, so the answer starts as yes.
//
// The process-wide switch turns the answer off, standing for a system whose runtime lacks them
// (Core ML before macOS 15): callers that check before they rely on such models take their
// refusal path, so its messages can be reached. The switch changes only the answer, never what
// MLModel loads or runs. Safe to read and set from any thread.
bool runsStatefulAndMultiFunctionModels();
void setRunsStatefulAndMultiFunctionModels(bool runs);

}  // namespace platform::ml
