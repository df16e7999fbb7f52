// The solver core's own console lines.
#pragma once

namespace vexint {

// Writes `text` as one free-format console record: one leading blank, the text, CR LF.
// The record goes through C stdio so that it keeps its place among the driver's output.
void solver_message(const char* text);

}  // namespace vexint
