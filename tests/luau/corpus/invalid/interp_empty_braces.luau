local s = `value {}`
