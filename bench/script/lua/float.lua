local x, y = 0.0, 0.5
for i = 1, 10000000 do x = x + y * i end
print(x)
