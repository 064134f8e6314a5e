# Two million short strings and lists made and dropped while 100,000 stay alive.
live = []
for i in range(1, 100001):
    live.append([i, "kept"])
for i in range(1, 1000001):
    s = "hello world, this is a string" + str(i)
    b = [s, i]
    if i % 10 == 0:
        live[(i // 10) % 100000] = b
print(len(live), live[0][1], live[1][0], live[99999][1])
