#pragma once

// Row state of an editable table, kept as an integer in its field "STATUS". Views hide rows in
// state ssDeleted or ssSkip.
enum TRecordStatus
{
    ssNone = 0,     // as read from the module or a file; nothing to send
    ssNew = 1,      // added here; sent as an addition
    ssModified = 2, // changed here; sent as a modification
    ssDeleted = 3,  // deleted here; sent as a deletion
    ssSkip = 4,     // never sent
};

inline constexpr const char* StatusFieldName = "STATUS";
