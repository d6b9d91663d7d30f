local a = {}
for i = 1, 1000000 do a[i] = 0 end
local s = 0
for k = 1, 5 do
  for i = 1, 1000000 do a[i] = i - 1 + k end
  for i = 1, 1000000 do s = s + a[i] end
end
print(s)
