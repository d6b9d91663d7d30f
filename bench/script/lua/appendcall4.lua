local function f(i) return "<a>" .. tostring(i % 10) .. "</a>" end
local t = {}
for i = 1, 10000 do t[#t + 1] = f(i) end
print(#table.concat(t))
