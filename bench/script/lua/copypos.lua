local t = {}
for i = 1, 10000 do t[#t + 1] = "lorem ipsum " end
local s = table.concat(t) .. "needle"
local n = 0
for i = 1, 2000 do
  local p = string.find(s, "needle", 1, true)
  local c = string.sub(s, p - 100, p + 5)
  n = n + p + #c
end
print(n)
