"""Binary trees of lists built and walked by recursive functions."""


def make_tree(depth):
    if depth == 0:
        return [None, None]
    return [make_tree(depth - 1), make_tree(depth - 1)]


def check_tree(tree):
    if tree[0] is None:
        return 1
    return 1 + check_tree(tree[0]) + check_tree(tree[1])


def main():
    long_lived = make_tree(16)
    total = 0
    depth = 4
    while depth <= 16:
        n = 2 ** (18 - depth)
        for _ in range(n):
            total = total + check_tree(make_tree(depth))
        depth = depth + 4
    print(total, check_tree(long_lived))


main()
