#include "driver/fp_mode.hpp"

#include <xmmintrin.h>

namespace vexint {

void set_flush_to_zero() {
    constexpr unsigned flush_to_zero = 0x8000;       // FTZ, bit 15 of MXCSR
    constexpr unsigned denormals_are_zero = 0x0040;  // DAZ, bit 6 of MXCSR
    _mm_setcsr(_mm_getcsr() | flush_to_zero | denormals_are_zero);
}

}  // namespace vexint
