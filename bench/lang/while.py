"""A while counting loop to 10 million with two assignments."""


def main():
    s = 0
    i = 0
    while i < 10000000:
        s = s + 3
        i = i + 1
    print(s)


main()
