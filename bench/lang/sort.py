"""Building and sorting a list of 500,000 integers."""


def main():
    a = 1
    b = 2
    numbers = []
    for _ in range(500000):
        a = a * 171 % 30269
        b = b * 172 % 30307
        numbers.append(a * 30307 + b)
    numbers.sort()
    print(len(numbers), numbers[0], numbers[249999], numbers[499999])


main()
