// vexint: one parameter point of a grating-stack diffraction computation per run.
#include <new>

#include "driver/console.hpp"
#include "driver/fp_mode.hpp"
#include "driver/output_control.hpp"
#include "driver/run_start.hpp"
#include "driver/run_stop.hpp"

int main(int argc, char** argv) {
    vexint::set_flush_to_zero();
    try {
        vexint::RunStart start = vexint::start_run(argc, argv);
        const vexint::OutputControl output =
            vexint::read_output_control(start.output_control, start.params.iter, start.params.n_orders);
        vexint::finish_start(start.params);
        return 1;  // a completed run ends with 1, not 0
    } catch (const vexint::RunStop& stop) {
        return stop.status;
    } catch (const std::bad_alloc&) {
        vexint::console_print({" Error: not enough memory"});
        return vexint::status_no_memory;
    }
}
