local s = 0
for i = 1, 4000 do for j = 1, 4000 do s = s + ((i ~ j) & 15) end end
print(s)
