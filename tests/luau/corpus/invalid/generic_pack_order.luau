type T<A..., B> = A
