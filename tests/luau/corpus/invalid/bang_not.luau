local a = !true
