#pragma once

// Registers the built-in texts of the constants that caption the shipped lookup lists: "Cid" + ID
// for the rows of "CidCodeNames.bla" and "TimeZone" + ID for those of "TimeZoneInformations.bla".
// The definition is written by tools/lookupgen together with the lists.
void RegisterLookupListTexts();
