#include "boot/start.h"
#include <link.h>
#include <pthread.h>
#include <sys/mman.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include "runtime/memory/collector.h"
#include "runtime/memory/cycles.h"
#include "runtime/errors.h"
#include "runtime/memory/heap.h"
#include "runtime/runtime.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/stack.h"
#include "boot/library.h"
#include "boot/library_binding.h"
#include "platform/fpu.h"
#include "platform/host_info.h"
#include "boot/report.h"
#include "runtime/stdout.h"
#include "console/routines.h"

namespace zel::boot {

namespace {

// Reserved address space, committed by the kernel page by page as used.
// AddressSanitizer cannot clean up the stack after an exception on a stack
// above 64 MiB (it then reports errors that are not there), so sanitized
// builds run on a smaller one.
#ifdef ZEL_SANITIZED
constexpr size_t RUNTIME_STACK_SIZE = size_t{60} << 20;
#else
constexpr size_t RUNTIME_STACK_SIZE = size_t{512} << 20;
#endif

struct ThreadArgs {
    int (*fn)(int, char**);
    int argc;
    char** argv;
    int status;
    sigset_t mask;  // the signal mask the runtime runs with
};

void* thread_main(void* p) {
    auto* a = static_cast<ThreadArgs*>(p);
    pthread_sigmask(SIG_SETMASK, &a->mask, nullptr);
    a->status = a->fn(a->argc, a->argv);
    return nullptr;
}

// The signals sent to the whole process (Ctrl-C, a resize, the end of the
// session) go to the runtime's thread: it is the one that waits in poll,
// nanosleep or read, and only a wait in the thread that takes the signal
// is broken by it.
void block_process_signals(sigset_t* before) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGWINCH, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, before);
}

// Ctrl-C outside the console's entries (a script's run) ends the run with
// status 130. A console that has been asked for lines keeps its history
// first, as quit does; whatever goes wrong there, the quit goes on.
void keep_console_settings() {
    if (!console::routines::line_asked()) return;
    static const char save[] = "_save-cfg";
    try {
        Cell code;
        load_source(reinterpret_cast<const uint8_t*>(save), sizeof save - 1, &code);
        collector::Root keep(&code);
        interpreter::eval_block(&code, false);
        interpreter::throw_pending();
    } catch (const Thrown&) {
    }
}

// The program's code, mapped in one call: the start-up runs most of it, and
// a fault for each part it reaches cost it more than mapping the whole.
int map_program_code(dl_phdr_info* info, size_t, void*) {
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
        uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        uintptr_t from = start & ~uintptr_t{4095};
        madvise(reinterpret_cast<void*>(from), start + ph.p_memsz - from, MADV_POPULATE_READ);
    }
    return 1;  // the first object listed is the program itself
}

}  // namespace

int run_on_runtime_stack(int (*fn)(int, char**), int argc, char** argv) {
    dl_iterate_phdr(map_program_code, nullptr);
    ThreadArgs args{fn, argc, argv, 0, {}};
    block_process_signals(&args.mask);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, RUNTIME_STACK_SIZE);
    pthread_t thread;
    if (pthread_create(&thread, &attr, thread_main, &args) != 0) {
        thread_main(&args);  // no big stack to be had: run here rather than not at all
    } else {
        pthread_join(thread, nullptr);
    }
    pthread_attr_destroy(&attr);
    return args.status;
}

int main(int argc, char** argv) {
    // Process set-up, then the floating-point mode, before anything computes.
    platform::host_info::keep_arguments(argc, argv);
    sys::install_exception_filter();
    platform::set_fp_mode();
    cycles::init();
    const char* stress = std::getenv("ZEL_GC_STRESS");
    // ZEL_GC_STRESS=N: a collection that moves every live buffer at every
    // Nth safe point (1: at each).
    if (stress) {
        char* end = nullptr;
        long every = std::strtol(stress, &end, 10);
        if (end != stress && *end == 0 && every >= 1) {
            collector::stress = true;
            collector::stress_every = every > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<uint32_t>(every);
        }
    }
    // The top error frame: the quit code ends the run silently with status
    // 0; any other throw that no catch took is runtime error 95.
    try {
        runtime::init();
        install_error_report();
        sys::set_interrupt_hook(keep_console_settings);
        prepare_library();  // the payload decoded, the collector still off
        collector::active = true;
        runtime::collect_words = false;
        run_library();  // the boot scripts, in order
        // The launcher: the prompt, or the code of the script named on the
        // command line, run here at the top level.
        static const char launch[] = "cli-console-ctx/launch";
        Cell code;
        load_source(reinterpret_cast<const uint8_t*>(launch), sizeof launch - 1, &code);
        collector::Root keep(&code);
        // (The library's own call: errors name the user's code, not this.)
        bind_to_library(&code);
        stack::reset();
        interpreter::eval_block(&code, false);
        interpreter::throw_pending();
        Cell script = *stack::arguments;
        stack::reset();
        if (cell::type(&script) == TYPE_BLOCK) run_block(&script);
    } catch (const Thrown& t) {
        end_uncaught(t);
    } catch (const std::bad_alloc&) {
        // A refused allocation outside every native (natives raise
        // no-memory): the runtime's own failure report, never terminate.
        sys::runtime_error(94, ZEL_HERE());
    }
    end_run();
}

void end_run() {
    // The C library flushes its streams; the memory goes back with the
    // process, as it does when a script calls quit (freeing the runtime's
    // blocks one by one first unmapped each large one again).
    std::exit(0);
}

void end_uncaught(const Thrown& t) {
    if (t.code == THROWN_QUIT) end_run();
    sys::runtime_error(95, ZEL_HERE());
}

}  // namespace zel::boot
