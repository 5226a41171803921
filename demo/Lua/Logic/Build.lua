-- What this build of the game brings. The update to the next resource version replaces this file.
return {
    name = "1",
    news = "the first release",
}
