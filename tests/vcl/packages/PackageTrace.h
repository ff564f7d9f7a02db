// A log shared by the test packages and the package tests: a plain shared
// library (not a package), so every package that links it writes to one log.
#pragma once

#include <string>
#include <vector>

std::vector<std::string>& PackageTrace();
void Trace(std::string Event);
