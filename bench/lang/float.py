"""A float loop: the sum of 1 / i^2 to three million."""


def main():
    s = 0.0
    i = 1
    while i <= 3000000:
        s = s + (1.0 / (i * i))
        i = i + 1
    print(repr(s))


main()
