type T = A | B & C
