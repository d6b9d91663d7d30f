local t = {}
for i = 1, 1000000 do t[#t + 1] = "x" end
print(#table.concat(t))
