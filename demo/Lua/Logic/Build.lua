-- What this build of the game brings. Each update to the next resource version replaces this
-- file. `pictures` names the first screen's pictures this build adds to the logo (Logic/Screen).
return {
    name = "1",
    news = "the first release",
    pictures = {},
}
