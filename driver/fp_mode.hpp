#pragma once

namespace vexint {

// Sets flush-to-zero and denormals-are-zero in the SSE control register: denormal results
// become zero and denormal operands are read as zero for the rest of the process.
void set_flush_to_zero();

}  // namespace vexint
