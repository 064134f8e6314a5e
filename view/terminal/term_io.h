// What the terminal backend asks of the terminal and the clock, behind one
// small interface: the console's POSIX terminal in ordinary runs, memory in
// the unit tests and in the offscreen test mode, so that frames can be read
// and input fed without a terminal.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace zel::view::terminal {

struct TermSize {
    uint32_t columns = 80;
    uint32_t rows = 24;
};

class TermIo {
public:
    virtual ~TermIo() = default;
    // Standard input is a terminal: the frames are drawn only then.
    virtual bool is_terminal() = 0;
    // Raw input, no echo, no output processing; false when it cannot be set.
    virtual bool enter_raw() = 0;
    virtual void leave_raw() = 0;
    // Output processing on around console text printed between frames.
    virtual void output_processing(bool on) = 0;
    // The window's size; false when it cannot be told.
    virtual bool size(TermSize& out) = 0;
    // True once after each change of the window's size.
    virtual bool take_resize() = 0;
    // The bytes there now, without waiting: the count, 0 for none, -1 when
    // the input has ended or failed.
    virtual long read(uint8_t* buf, size_t n) = 0;
    // Waits at most ms for input (earlier when it arrives).
    virtual void wait_input(int ms) = 0;
    // Waits ms whatever comes (no terminal to wait on).
    virtual void pause(int ms) = 0;
    // Writes all the bytes; false when the write failed.
    virtual bool write(const char* p, size_t n) = 0;
    // Drops input received and not yet read.
    virtual void drop_input() = 0;
    // Milliseconds of a monotonic clock.
    virtual double now_ms() = 0;
};

// The POSIX terminal of the process.
TermIo& posix_io();

// A terminal of a given size kept in memory: frames written are appended to
// `output`, `input` is what the next reads return, and the clock moves only
// when the waits move it (`fake_clock`) or as the real one does.
class MemoryIo : public TermIo {
public:
    std::string output;
    std::string input;
    TermSize term;
    bool terminal = true;
    bool raw = false;
    bool processing = true;
    bool resized = false;
    bool closed = false;       // reads answer the end of input
    bool fail_writes = false;  // writes answer failure
    bool fake_clock = true;
    double clock = 0;
    int drops = 0;

    bool is_terminal() override { return terminal; }
    bool enter_raw() override;
    void leave_raw() override { raw = false; }
    void output_processing(bool on) override { processing = on; }
    bool size(TermSize& out) override;
    bool take_resize() override;
    long read(uint8_t* buf, size_t n) override;
    void wait_input(int ms) override;
    void pause(int ms) override;
    bool write(const char* p, size_t n) override;
    void drop_input() override;
    double now_ms() override;
};

}  // namespace zel::view::terminal
