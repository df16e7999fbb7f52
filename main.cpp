// vexint: one parameter point of a grating-stack diffraction computation per run.
#include "driver/fp_mode.hpp"

int main() {
    vexint::set_flush_to_zero();
    return 1;
}
