-- Binary trees of tables built and walked by recursive functions.
local function make_tree(depth)
  if depth == 0 then return {false, false} end
  return {make_tree(depth - 1), make_tree(depth - 1)}
end

local function check_tree(tree)
  if not tree[1] then return 1 end
  return 1 + check_tree(tree[1]) + check_tree(tree[2])
end

local long_lived = make_tree(16)
local total = 0
local depth = 4
while depth <= 16 do
  local n = 2 ^ (18 - depth) // 1
  for _ = 1, n do total = total + check_tree(make_tree(depth)) end
  depth = depth + 4
end
print(total .. " " .. check_tree(long_lived))
