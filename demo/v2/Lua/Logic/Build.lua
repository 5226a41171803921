-- What this build of the game brings. The update to the next resource version replaces this file.
return {
    name = "2",
    news = "a hot update: new scripts and a new message of the day, no new application package",
}
