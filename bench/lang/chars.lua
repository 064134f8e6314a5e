-- A character loop: counting the characters of a 4 MiB string.
local s = "The quick brown fox jumps over the lazy dog; 0123456789 (CHARS)!"
for _ = 1, 16 do s = s .. s end
local counts = {}
for k = 1, 256 do counts[k] = 0 end
for p = 1, #s do
  local k = string.byte(s, p) + 1
  counts[k] = counts[k] + 1
end
print(#s .. " " .. counts[33] .. " " .. counts[112] .. " " .. counts[117])
