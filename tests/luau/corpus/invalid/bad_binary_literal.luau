local b = 0b102
