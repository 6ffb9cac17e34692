#pragma once
// Data-path rule: bare file names are resolved into the data folder ("data/" by default).
#include <string>

// The path with the data folder in front, unless it is absolute, has a drive colon, already
// starts with the folder, or the prefix is switched off.
std::string ofResolveDataPath(std::string path);
// Switches the prefix on (the default).
void ofEnableDataFolderPrefix();
// Switches the prefix off: paths come back unchanged.
void ofDisableDataFolderPrefix();
// Sets the data folder string exactly (no separator is added).
void ofSetDataFolder(const std::string& folder);
