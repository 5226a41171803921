-- What this build of the game brings. Each update to the next resource version replaces this
-- file. `pictures` names the first screen's pictures this build adds to the logo (Logic/Screen).
return {
    name = "3",
    news = "the second hot update in a row: a banner for the first screen",
    pictures = { backdrop = "Art/UI/Backdrop/backdrop", banner = "Art/UI/Banner/banner" },
}
