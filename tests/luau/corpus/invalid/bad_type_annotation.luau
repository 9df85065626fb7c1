local x: = 5
