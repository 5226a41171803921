-- What this build of the game brings. Each update to the next resource version replaces this
-- file. `pictures` names the first screen's pictures this build adds to the logo (Logic/Screen).
return {
    name = "2",
    news = "a hot update: new scripts, a new message of the day and a backdrop, "
        .. "no new application package",
    pictures = { backdrop = "Art/UI/Backdrop/backdrop" },
}
