local x = 1
if x then
else
elseif x then
end
