-- A float loop: the sum of 1 / i^2 to three million.
local s = 0.0
local i = 1
while i <= 3000000 do
  s = s + (1.0 / (i * i))
  i = i + 1
end
-- The shortest text that reads back as the same float, as the other twins print it.
local text
for digits = 1, 17 do
  text = string.format("%." .. digits .. "g", s)
  if tonumber(text) == s then break end
end
print(text)
