-- Two million short strings and tables made and dropped while 100,000 stay alive.
local live = {}
for i = 1, 100000 do live[i] = {i, "kept"} end
for i = 1, 1000000 do
  local s = "hello world, this is a string" .. i
  local b = {s, i}
  if i % 10 == 0 then live[(i // 10) % 100000 + 1] = b end
end
print(#live .. " " .. live[1][2] .. " " .. live[2][1] .. " " .. live[100000][2])
