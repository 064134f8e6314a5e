-- A while counting loop to 10 million with two assignments.
local s = 0
local i = 0
while i < 10000000 do
  s = s + 3
  i = i + 1
end
print(s)
