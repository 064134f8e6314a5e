// Language errors and runtime failures.
//
// A language error is an error! value thrown to the nearest try frame of the
// call stack; it crosses C++ frames as a `Thrown` exception carrying the
// thrown code (the error value itself waits on the argument stack). A runtime
// failure prints a fixed report and ends the process.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel {

// Thrown codes, lowest first. A handler whose catch code is at least the
// thrown code takes it; it rethrows everything above its catch code.
enum ThrownCode : uint32_t {
    THROWN_HALT = 0x7FFFFFF9u,      // an interrupt halting the console's entry (no try takes it)
    THROWN_THROW = 0x7FFFFFFAu,     // a throw, on its way to a catch
    THROWN_EXIT = 0x7FFFFFFBu,      // exit from a function
    THROWN_RETURN = 0x7FFFFFFCu,    // return from a function with a value
    THROWN_CONTINUE = 0x7FFFFFFDu,  // continue a loop
    THROWN_BREAK = 0x7FFFFFFEu,     // break a loop
    THROWN_ERROR = 0x7FFFFFFFu,     // language error
    THROWN_QUIT = 0x0BADCAFEu,      // orderly quit requested from deep inside
};

// The one exception type of the runtime.
struct Thrown {
    uint32_t code;
};

// Error classes in catalogue order; an error's code is class x 100 + id.
enum ErrClass : int {
    ERR_THROW = 0, ERR_NOTE, ERR_SYNTAX, ERR_SCRIPT, ERR_MATH, ERR_ACCESS,
    ERR_RESERVED1, ERR_RESERVED2, ERR_USER, ERR_INTERNAL,
};

// Raises a language error named by its class and id word (the id's text,
// such as "no-memory"), with up to three argument cells (null when absent).
// Never returns.
[[noreturn]] void fire(ErrClass cls, const char* id, const Cell* arg1 = nullptr,
                       const Cell* arg2 = nullptr, const Cell* arg3 = nullptr);

namespace errors {

// Builds the error value into `out`: the error! datatype installs its
// builder when it registers.
using Builder = void (*)(Cell* out, ErrClass cls, const char* id, const Cell* args[3]);
// Called with every error just before it is thrown (the tracer reports it).
using FireHook = void (*)(const Cell* error);
void set_fire_hook(FireHook h);
using Printer = void (*)(const Cell* error);
// Replaces the builder for a while (null: the standard one again).
void set_builder(Builder b);
// The standard builder, which error! installs.
void set_standard_builder(Builder b);
void set_printer(Printer p);
void build(Cell* out, ErrClass cls, const char* id, const Cell* a1, const Cell* a2, const Cell* a3);
// Prints an error report the way an uncaught error is printed.
void print(const Cell* error);

// Reports an error without raising it (used where raising would be wrong,
// such as inside the terminal backend's event loop).
void print(ErrClass cls, const char* id, const Cell* a1 = nullptr, const Cell* a2 = nullptr,
           const Cell* a3 = nullptr);

// Names the innermost named call (the word of `stack/get-call`) and the
// n-th argument word of the function being called (from 1); error reports
// carry them. Installed by the interpreter; until then both give none!.
using CallNamer = void (*)(Cell* out);
using ArgNamer = void (*)(int n, Cell* out);
void set_call_namers(CallNamer call, ArgNamer arg);
void caller_word(Cell* out);
void caller_arg_word(int n, Cell* out);
// The code being evaluated, positioned at the expression under way (unset
// when nothing is), which an error records as where it arose. Installed by
// the interpreter.
void set_near_namer(CallNamer near);
void current_near(Cell* out);

// Names the function an error arises in (a word, or none), which the
// error records as its where field. Installed by the report.
void set_where_namer(CallNamer where);
// Records the current place as the error's where field (an error raised again).
void note_where(const Cell* error);
void current_where(Cell* out);

// The fields of an error value: its class (from its code), its id's text
// (valid for the life of the process), argument n (1-3) and the code it
// arose in (cells of the error, valid until the next allocation).
ErrClass class_of(const Cell* error);
const char* id_of(const Cell* error);
const Cell* arg_of(const Cell* error, int n);
const Cell* near_of(const Cell* error);
// The class title printed after "*** ", such as "Script Error".
const char* class_title(ErrClass cls);

}  // namespace errors

namespace sys {

// Ends the process with a runtime failure report (number 0: orderly quit,
// nothing printed, status 0). `address` is an offset into the program image.
[[noreturn]] void runtime_error(int number, uintptr_t address = 0);
// The message of a runtime error number ("unknown error code!" when none).
const char* runtime_error_message(int number);
// The orderly quit with a given status: frees every listed heap block.
[[noreturn]] void quit(int status);
// Installs the processor-fault, interrupt and pipe handlers.
void install_exception_filter();
// A function the fault report runs before the process ends, such as
// putting the terminal back in its own mode. It must be async-signal-safe.
void set_fault_hook(void (*hook)());
// Offset of a code address from the program's load address.
uintptr_t image_offset(uintptr_t address);
// The caller's code address, as an image offset (for failure reports).
#define ZEL_HERE() ::zel::sys::image_offset(reinterpret_cast<uintptr_t>(__builtin_return_address(0)))

// Interrupt (Ctrl-C) requested and not yet honoured; safe points poll it
// (its handler also sets collector::attention, which they look at first).
extern volatile int interrupt_pending;
// Honours a pending interrupt. While the console evaluates an entry
// (stack::halt_target) it halts that entry; otherwise the interrupt hook
// runs, then the orderly quit with status 130 (128 + SIGINT: an
// interrupted run is no success). An interrupt during the hook quits at once.
void honour_interrupt();
// What an interrupt runs before the quit, such as the console keeping its
// settings. It runs at a safe point and may evaluate code.
void set_interrupt_hook(void (*hook)());

}  // namespace sys
}  // namespace zel
