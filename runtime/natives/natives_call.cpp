// The call and browse natives: launching other programs. Input and captured
// output travel as UTF-8 text or as raw bytes; a file receives the child's
// stream directly and is appended to.
#include <string>
#include <vector>
#include "platform/process.h"
#include "runtime/datatypes/binary.h"
#include "runtime/datatypes/binary_actions.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/string_actions.h"
#include "runtime/datatypes/url.h"
#include "runtime/natives/natives_list.h"
#include "runtime/natives/natives_support.h"
#include "runtime/memory/collector.h"

namespace zel::natives {

namespace {

enum CallRef { R_WAIT, R_SHOW, R_CONSOLE, R_SHELL, R_INPUT, R_OUTPUT, R_ERROR };

// A text of the string family as the bytes the system takes: a file! in its
// local form, any other text as UTF-8. NUL stays in and the launch refuses it.
std::string system_text(const Cell* v) {
    return cell::type(v) == TYPE_FILE ? file::to_os_path(v) : string::to_utf8(v);
}

void plan_input(const Cell* in, process::Stream& s) {
    if (cell::type(in) == TYPE_FILE) {
        s.kind = process::Stream::FILE;
        s.path = file::to_os_path(in);
    } else if (cell::type(in) == TYPE_BINARY) {
        s.kind = process::Stream::DATA;
        const uint8_t* p = binary::rs_head(in);
        s.bytes.assign(p, p + binary::rs_length(in));
    } else {
        s.kind = process::Stream::DATA;
        std::string text = string::to_utf8(in);
        s.bytes.assign(text.begin(), text.end());
    }
}

void plan_output(const Cell* out, process::Stream& s) {
    if (cell::type(out) == TYPE_FILE) {
        s.kind = process::Stream::FILE;
        s.path = file::to_os_path(out);
    } else {
        s.kind = process::Stream::CAPTURE;
    }
}

// Puts the captured bytes at the target's position: a binary! takes them as
// they are, a string! as UTF-8 text.
void insert_captured(const Cell* target, const std::vector<uint8_t>& bytes) {
    if (bytes.empty() || cell::type(target) == TYPE_FILE) return;
    Cell series = *target;
    Cell loaded;
    collector::Root keep(&loaded);
    if (cell::type(&series) == TYPE_BINARY) {
        binary::make_from(&loaded, bytes.data(), static_cast<uint32_t>(bytes.size()));
        binary::append(&series, &loaded, -1, false, 1, false);
    } else {
        string::load(bytes.data(), static_cast<uint32_t>(bytes.size()), &loaded, string::ENCODING_UTF8);
        string::append(&series, &loaded, -1, false, 1, false);
    }
}

void result_integer(int64_t n) {
    Cell r;
    result(set_integer(&r, static_cast<int32_t>(n)));
}

}  // namespace

// call cmd /wait /show /console /shell /input in /output out /error err:
// the exit code when waited for, else the child's process id; -1 when it
// could not start. /show has no meaning here: there is no window to show.
void call_(const int32_t* refs) {
    Cell cmd = *arg(0);
    process::Launch launch;
    launch.command = system_text(&cmd);
    if (launch.command.empty()) {
        result_integer(0);
        return;
    }
    launch.wait = ref(refs, R_WAIT);
    launch.console = ref(refs, R_CONSOLE);
    launch.shell = ref(refs, R_SHELL);
    // Without a target a stream goes to the null device, unless the child
    // shares the console's.
    process::Stream::Kind unset = launch.console ? process::Stream::INHERIT : process::Stream::NUL;
    launch.input.kind = launch.output.kind = launch.error.kind = unset;
    if (ref(refs, R_INPUT)) plan_input(arg(refs[R_INPUT]), launch.input);
    if (ref(refs, R_OUTPUT)) plan_output(arg(refs[R_OUTPUT]), launch.output);
    if (ref(refs, R_ERROR)) plan_output(arg(refs[R_ERROR]), launch.error);
    int64_t code = process::run(launch);
    if (ref(refs, R_OUTPUT)) insert_captured(arg(refs[R_OUTPUT]), launch.output.bytes);
    if (ref(refs, R_ERROR)) insert_captured(arg(refs[R_ERROR]), launch.error.bytes);
    result_integer(code);
}

// browse url: hands the URL or file to the desktop's opener and returns at
// once. Without an opener nothing can be shown, and saying so beats a
// silent success.
void browse_(const int32_t*) {
    Cell target = *arg(0);
    if (!process::installed("xdg-open")) fire(ERR_ACCESS, "cannot-open", &target);
    process::Launch launch;
    std::string where = system_text(&target);
    // One word for the opener, whatever blanks or quotes the target holds.
    std::string quoted = "\"";
    for (char c : where) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    launch.command = "xdg-open " + quoted + "\"";
    if (process::run(launch) < 0) fire(ERR_ACCESS, "cannot-open", &target);
    result_unset();
}

}  // namespace zel::natives
