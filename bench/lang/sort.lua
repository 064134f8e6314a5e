-- Building and sorting a table of 500,000 integers.
local a, b = 1, 2
local numbers = {}
for i = 1, 500000 do
  a = a * 171 % 30269
  b = b * 172 % 30307
  numbers[i] = a * 30307 + b
end
table.sort(numbers)
print(#numbers .. " " .. numbers[1] .. " " .. numbers[250000] .. " " .. numbers[500000])
