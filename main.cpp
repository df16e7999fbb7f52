// vexint: one parameter point of a grating-stack diffraction computation per run.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <span>
#include <stdexcept>

#include "driver/console.hpp"
#include "driver/fp_mode.hpp"
#include "driver/matrix_files.hpp"
#include "driver/output_control.hpp"
#include "driver/process_memory.hpp"
#include "driver/run_limits.hpp"
#include "driver/result_files.hpp"
#include "driver/results.hpp"
#include "driver/run_start.hpp"
#include "driver/run_stop.hpp"
#include "driver/stack_reader.hpp"
#include "solver/recursion.hpp"

namespace {

int run(int argc, char** argv) {
    using namespace vexint;
    RunStart start = start_run(argc, argv);
    RunParams& run = start.params;
    const OutputControl output = read_output_control(start.output_control, run.iter, run.n_orders);
    finish_start(run);
    check_wave_numbers(run);
    // Room for the largest run of this order count (a slanted layer's): address space only.
    reserve_run_memory(run_memory_bytes(run.n_orders, true));

    StackState stack(run.n_orders);
    stack.full_matrices = writes_whole_matrices(output);
    // The orders whose amplitudes are written, as indices of the order range (none when the
    // window lies outside it).
    const long long window_first = static_cast<long long>(output.nop_first) - run.iomin;
    const long long window_last = static_cast<long long>(output.nop_last) - run.iomin;
    stack.read_first = static_cast<int>(std::clamp<long long>(window_first, 0, run.n_orders));
    stack.read_last = static_cast<int>(std::clamp<long long>(window_last, -1, run.n_orders - 1));
    const SubstrateMedium substrate = read_stack(run, start.stack, output.l_info, stack);
    const ResultInput in{
        stack.bnd_matrix.ref(), stack.trans_matrix.ref(), std::span<const cplx>(stack.kz_sup),
        std::span<const cplx>(stack.kz_sub), run.k2_sup, substrate.k2_sub, run.iomin, run.iomax, run.lambda, run.param1,
        output.lfout, output.i_out, output.l_info, output.i_eff, output.lpercent, output.nop_first,
        output.nop_last, substrate.relief};
    // A refused run writes nothing of its results, matrix and project files included.
    check_results(in);
    write_matrix_and_project_files(output, run, stack, substrate.n_sub, substrate.k2_sub);
    return result_phase(in, result_file_output(output, run.iter));
}

int out_of_memory() {
    vexint::console_report(" Error: not enough memory");
    return vexint::status_no_memory;
}

int run_to_status(int argc, char** argv) {
    try {
        return run(argc, argv);  // a completed run ends with 1, not 0
    } catch (const vexint::RunStop& stop) {
        return stop.status;
    } catch (const std::bad_alloc&) {
        return out_of_memory();
    } catch (const std::length_error&) {
        // A size beyond what a container can address is a request no memory can meet.
        return out_of_memory();
    }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool leak_check_at_exit = true;
#elif defined(__has_feature)
constexpr bool leak_check_at_exit = __has_feature(address_sanitizer);
#else
constexpr bool leak_check_at_exit = false;
#endif

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit (ulimit -f) would kill the process in the middle of a record; ignored,
    // the signal leaves a failed write (EFBIG), which ends the run with its message.
    std::signal(SIGXFSZ, SIG_IGN);
    vexint::set_flush_to_zero();
    vexint::keep_freed_memory();
    const int status = run_to_status(argc, argv);
    // The run's files are closed and its console lines written. Ending the process here leaves
    // the memory to the kernel, which takes it back wholesale, and skips the libraries' exit
    // handlers: OpenBLAS would unmap its 128 MiB buffer, the Fortran runtime close units the
    // program never opened. The sanitizers' leak check runs from an exit handler and keeps it.
    std::fflush(stdout);
    if (!leak_check_at_exit) std::_Exit(status);
    return status;
}
