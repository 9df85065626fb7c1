local s = `{{n}}`
