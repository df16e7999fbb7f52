/*
 * Writes each solver message straight to standard output using three C stdio calls.
 */
#include "solver/solver_message.hpp"

#include <cstdio>

namespace vexint {

void solver_message(const char* text) {
    std::fputc(' ', stdout);
    std::fputs(text, stdout);
    std::fputs("\r\n", stdout);
}

}  // namespace vexint
