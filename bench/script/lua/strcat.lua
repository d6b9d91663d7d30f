local t = {}
for i = 1, 100000 do t[#t + 1] = "abcdefghij" end
print(#table.concat(t))
