// Raising language errors, and the runtime failure reporter.
#include "runtime/errors.h"
#include "runtime/memory/collector.h"
#include <link.h>
#include <sys/mman.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>
#include "runtime/error_catalog.h"
#include "runtime/memory/heap.h"
#include "runtime/memory/mark.h"
#include "runtime/stack.h"
#include "runtime/stdout.h"

namespace zel {

// Raises and prints language errors, and ends the process with a report when the runtime itself
// fails. A language error is built by a replaceable builder, shown to an optional hook and handed
// to the stack to be thrown; printing takes the same builder but throws nothing. Other parts
// install their namers, printer and hooks through setters, and defaults or null checks cover the
// time before that. Processor faults are reported straight from the signal handler, while an
// interrupt merely sets flags that honour_interrupt acts on later at a safe point.
const Cell null_cell = {0, 0, 0, 0};

namespace {

// The report of a runtime without its catalogue: the class and the id.
void provisional_printer(const Cell* error) {
    std::string line = "*** ";
    line += errors::class_title(errors::class_of(error));
    line += ": ";
    line += errors::id_of(error);
    line += "\n*** Where: ???\n*** Near : ???\n";
    std_out::report(line.c_str());
}

// Until error! registers, nothing is built: an error! cell of the class.
void bare_builder(Cell* out, ErrClass cls, const char*, const Cell**) {
    // The id and the arguments are dropped here; only the class number goes into the cell.
    cell::set(out, TYPE_ERROR, 0, static_cast<uint32_t>(cls));
}

// Both start at bare_builder and the setters never install null through set_builder, so build
// calls its builder without a test.
errors::Builder standard_builder = bare_builder;
errors::Builder builder = bare_builder;
errors::FireHook fire_hook = nullptr;
errors::Printer printer = provisional_printer;

}  // namespace

void fire(ErrClass cls, const char* id, const Cell* arg1, const Cell* arg2, const Cell* arg3) {
    collector::RootedCell err;
    errors::build(err.get(), cls, id, arg1, arg2, arg3);
    // (Rooted: the hook may run the user's tracer.)
    if (fire_hook) fire_hook(err.get());
    // Copied after the hook, so the thrown value is the rooted cell as the hook's evaluation left
    // it.
    Cell thrown = *err.get();
    stack::throw_error(&thrown);
}

namespace errors {

void set_fire_hook(FireHook h) { fire_hook = h; }
void set_builder(Builder b) { builder = b ? b : standard_builder; }
// Sets the current builder too, so a temporary one installed by set_builder ends here.
void set_standard_builder(Builder b) { standard_builder = builder = b; }
void set_printer(Printer p) { printer = p ? p : provisional_printer; }

void build(Cell* out, ErrClass cls, const char* id, const Cell* a1, const Cell* a2, const Cell* a3) {
    // This array lives only for the call: a builder must take what it needs from it and not keep
    // its address. Absent arguments arrive as null.
    const Cell* args[3] = {a1, a2, a3};
    builder(out, cls, id, args);
}

void print(const Cell* error) { printer(error); }

// Goes past the fire hook and the throw, so the caller simply continues after the report.
void print(ErrClass cls, const char* id, const Cell* a1, const Cell* a2, const Cell* a3) {
    Cell err;
    build(&err, cls, id, a1, a2, a3);
    printer(&err);
}

namespace {
CallNamer call_namer = nullptr;
ArgNamer arg_namer = nullptr;
CallNamer near_namer = nullptr;
CallNamer where_namer = nullptr;
}  // namespace

void set_where_namer(CallNamer where) { where_namer = where; }
void current_where(Cell* out) {
    // Set before the namer runs, so the caller gets a defined value even when none is installed.
    // The three functions below follow the same pattern, with unset as the default for near.
    set_none(out);
    if (where_namer) where_namer(out);
}

void set_call_namers(CallNamer call, ArgNamer arg) {
    call_namer = call;
    arg_namer = arg;
}
void set_near_namer(CallNamer near) { near_namer = near; }
void current_near(Cell* out) {
    set_unset(out);
    if (near_namer) near_namer(out);
}
void caller_word(Cell* out) {
    set_none(out);
    if (call_namer) call_namer(out);
}
void caller_arg_word(int n, Cell* out) {
    set_none(out);
    if (arg_namer) arg_namer(n, out);
}

const char* class_title(ErrClass cls) {
    // The text belongs to the catalogue's tables and lasts until they are replaced.
    if (const error_catalog::Class* c = error_catalog::class_at(cls)) return c->title.c_str();
    // Before the catalogue is read (a failure at start-up).
    switch (cls) {
        case ERR_THROW: return "Throw Error";
        case ERR_NOTE: return "Note";
        case ERR_SYNTAX: return "Syntax Error";
        case ERR_SCRIPT: return "Script Error";
        case ERR_MATH: return "Math Error";
        case ERR_ACCESS: return "Access Error";
        case ERR_USER: return "User Error";
        case ERR_INTERNAL: return "Internal Error";
        default: return "Error";
    }
}

}  // namespace errors

namespace sys {

// Written by the signal handler and read by ordinary code, hence volatile: each poll must read it
// afresh.
volatile int interrupt_pending = 0;

const char* runtime_error_message(int n) {
    static const char* const low[] = {
        nullptr,
        "access violation", "invalid alignment", "breakpoint", "single step", "bounds exceeded",
        "float denormal operan", "float divide by zero", "float inexact result",
        "float invalid operation", "float overflow", "float stack check", "float underflow",
        "integer divide by zero", "integer overflow", "privileged instruction",
        "invalid virtual address", "illegal instruction", "non-continuable exception",
        "stack error or overflow", "invalid disposition", "guard page", "invalid handle",
        "illegal operand", "illegal addressing mode", "illegal trap", "coprocessor error",
        "non-existent physical address", "object specific hardware error",
        "hardware memory error consumed AR", "hardware memory error consumed AO",
        "privileged register", "segmentation fault", "FPU error", "Bus error",
    };
    // The table's index is the error number, so entry 0 is a filler that this range keeps out of
    // reach. Entries must not be reordered: fault_number returns these same numbers.
    if (n >= 1 && n <= 34) return low[n];
    switch (n) {
        case 94: return "out of memory";
        case 95: return "no CATCH for THROW";
        case 98: return "assertion failed";
        case 99: return "unknown error";
        case 100: return "no value matched in CASE";
        case 101: return "no value matched in SWITCH";
        default: return "unknown error code!";
    }
}

namespace {

uintptr_t load_address = 0;

int find_load_address(dl_phdr_info* info, size_t, void*) {
    load_address = info->dlpi_addr;  // the first object listed is the program itself
    // A non-zero result stops the walk after this first object.
    return 1;
}

// Formats the failure report into a buffer; no allocation.
size_t format_report(char* out, size_t cap, int number, uintptr_t address) {
    // Just the low 32 bits of the address are printed, padded to eight digits: 0x1234 appears as
    // 00001234h.
    int n = std::snprintf(out, cap, "\n*** Runtime Error %d: %s\n*** at: %08Xh\n", number,
                          runtime_error_message(number), static_cast<unsigned>(address & 0xFFFFFFFFu));
    // snprintf returns the length the full text would have had. If 200 bytes were needed for a
    // buffer of 160, the result is 159, the bytes really there before the terminator.
    return n < 0 ? 0 : static_cast<size_t>(n) < cap ? static_cast<size_t>(n) : cap - 1;
}

void write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        // A write may take part of the text, so the loop goes on with the rest; an error or a zero
        // result ends it, as there is nowhere left to report to.
        if (w <= 0) return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

// Maps a processor fault to its runtime error number.
int fault_number(int sig, int code) {
    switch (sig) {
        case SIGSEGV:
            // SEGV_ACCERR means the page is mapped but forbids the access, reported as 1; an
            // unmapped address, among others, gives 32.
            return code == SEGV_ACCERR ? 1 : 32;
        case SIGBUS:
            switch (code) {
                case BUS_ADRALN: return 2;
                case BUS_ADRERR: return 27;
                case BUS_OBJERR: return 28;
#ifdef BUS_MCEERR_AR
                case BUS_MCEERR_AR: return 29;
                case BUS_MCEERR_AO: return 30;
#endif
                default: return 34;
            }
        case SIGFPE:
            switch (code) {
                case FPE_INTDIV: return 13;
                case FPE_INTOVF: return 14;
                case FPE_FLTDIV: return 7;
                case FPE_FLTOVF: return 10;
                case FPE_FLTUND: return 12;
                case FPE_FLTRES: return 8;
                case FPE_FLTINV: return 9;
                case FPE_FLTSUB: return 5;
                default: return 33;
            }
        case SIGILL:
            switch (code) {
                case ILL_ILLOPC: return 17;
                case ILL_ILLOPN: return 23;
                case ILL_ILLADR: return 24;
                case ILL_ILLTRP: return 25;
                case ILL_PRVOPC: return 15;
                case ILL_PRVREG: return 31;
                case ILL_COPROC: return 26;
                case ILL_BADSTK: return 19;
                default: return 17;
            }
        default:
            return 99;
    }
}

void (*fault_hook)() = nullptr;

// A processor fault: report it and end. Nothing here may take a lock (the
// fault may have struck inside malloc), so the heap is left to the kernel.
void on_fault(int sig, siginfo_t* info, void* context) {
    uintptr_t pc = 0;
#if defined(__x86_64__)
    if (context) pc = static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#endif
    // Without a program counter from the saved registers, the address the kernel gives for the
    // fault stands in.
    if (!pc && info) pc = reinterpret_cast<uintptr_t>(info->si_addr);
    int number = fault_number(sig, info ? info->si_code : 0);
    char report[160];
    size_t n = format_report(report, sizeof report, number, image_offset(pc));
    // Written before the hook runs, so trouble in the hook cannot cost the report.
    write_all(std_out::fd(), report, n);
    if (fault_hook) fault_hook();
    // _exit skips exit handlers, static destructors and stdio flushing, which could need locks or
    // state the fault left half changed. The error number becomes the status: an integer division
    // by zero ends with 13.
    _exit(number);
}

// The flag first: the interpreter looks for it once it sees `attention`.
void on_interrupt(int) {
    interrupt_pending = 1;
    collector::attention = 1;
}

}  // namespace

uintptr_t image_offset(uintptr_t address) {
    if (!load_address) dl_iterate_phdr(find_load_address, nullptr);
    // With the program loaded at 0x555555554000, address 0x555555555234 gives 0x1234. An address
    // below the load address is returned unchanged.
    return address >= load_address ? address - load_address : address;
}

void install_exception_filter() {
    if (!load_address) dl_iterate_phdr(find_load_address, nullptr);
    // Faults are reported on their own stack, so that running out of machine
    // stack is still reported. The stack is per thread: call this on the
    // thread that runs the runtime.
    static thread_local void* alt_stack = nullptr;
    if (!alt_stack) {
        constexpr size_t ALT_SIZE = 64 * 1024;
        alt_stack = mmap(nullptr, ALT_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // If the mapping fails, alt_stack keeps MAP_FAILED, which is not null: later calls on this
        // thread don't try again, and faults are handled on the ordinary stack.
        if (alt_stack != MAP_FAILED) {
            stack_t ss{};
            ss.ss_sp = alt_stack;
            ss.ss_size = ALT_SIZE;
            sigaltstack(&ss, nullptr);
        }
    }
    struct sigaction sa {};
    sa.sa_sigaction = on_fault;
    // SA_SIGINFO passes on_fault the code and registers it reads, SA_ONSTACK moves it to the
    // alternate stack, and SA_NODEFER leaves the signal unblocked while it runs.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(sig, &sa, nullptr);
    struct sigaction si {};
    si.sa_handler = on_interrupt;
    sigemptyset(&si.sa_mask);
    // No SA_RESTART here, so a blocking read the interrupt breaks into can return with EINTR
    // instead of resuming.
    sigaction(SIGINT, &si, nullptr);
    // Writing to a closed pipe then fails with EPIPE instead of killing the process, and write_all
    // stops at that error.
    signal(SIGPIPE, SIG_IGN);
}

void set_fault_hook(void (*hook)()) { fault_hook = hook; }

namespace {
void (*interrupt_hook)() = nullptr;
}  // namespace

void set_interrupt_hook(void (*hook)()) { interrupt_hook = hook; }

void honour_interrupt() {
    if (!interrupt_pending) return;
    static bool quitting = false;
    // Cleared first: the hook's own safe points must not come back here
    // unless another interrupt arrives.
    interrupt_pending = 0;
    // Skipped once quitting has begun, so an interrupt during the hook cannot unwind out of the
    // quit.
    if (stack::halt_target && !quitting) stack::unroll_halt();
    if (interrupt_hook && !quitting) {
        // Set before the hook, which may reach safe points itself: a second interrupt then passes
        // both tests and goes straight to the quit.
        quitting = true;
        interrupt_hook();
    }
    quit(130);
}

void quit(int status) {
    // The heap is freed before std::exit, so exit handlers and static destructors run without
    // those blocks.
    free_all();
    std::exit(status);
}

void runtime_error(int number, uintptr_t address) {
    if (number == 0) quit(0);
    // Here `address` is already an image offset, unlike the raw program counter on_fault converts.
    // The report goes out before the heap is freed, and the number becomes the exit status.
    char report[160];
    size_t n = format_report(report, sizeof report, number, address);
    write_all(std_out::fd(), report, n);
    free_all();
    std::exit(number);
}

}  // namespace sys
}  // namespace zel
