@fast
function f() end
