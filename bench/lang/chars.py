"""A character loop: counting the characters of a 4 MiB string."""


def main():
    s = "The quick brown fox jumps over the lazy dog; 0123456789 (CHARS)!"
    for _ in range(16):
        s = s + s
    counts = [0] * 256
    for c in s:
        k = ord(c)
        counts[k] = counts[k] + 1
    print(len(s), counts[32], counts[111], counts[116])


main()
