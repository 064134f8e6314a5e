"""A program at a pseudo-terminal of a given size, for the terminal
benchmarks: starting it, and reading what it writes while answering its
cursor-position queries."""
import fcntl
import os
import pty
import struct
import termios


def spawn(argv, rows, cols, env=None):
    """Starts argv at a new rows x cols pty; its pid and the pty's fd."""
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        os.execvpe(argv[0], argv, env or dict(os.environ, TERM="xterm-256color"))
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    return pid, fd


def read_chunk(fd, answer=b"\x1b[1;1R"):
    """One read of what the program wrote (b"" once it has ended), answering
    a cursor-position query in it with `answer` unless that is None."""
    try:
        chunk = os.read(fd, 1 << 16)
    except OSError:
        return b""
    if answer is not None and b"\x1b[6n" in chunk:
        os.write(fd, answer)
    return chunk
